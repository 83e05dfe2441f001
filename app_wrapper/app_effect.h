#pragma once

// The effect the program hosts and its editor (app_main.cpp); null before
// start-up and after shut-down.

class Harshbloom;
class HarshbloomEditor;

Harshbloom* AppEffect();
HarshbloomEditor* AppEditor();

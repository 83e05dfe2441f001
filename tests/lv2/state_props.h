#pragma once

// A plug-in's state as the properties its state interface stores, taken and
// given back directly, so that a test or the fuzz target can hand it any
// value: cut, oversized, of a wrong type, or garbage.

#include <lv2/state/state.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lv2_host.h"

struct StateProp {
  uint32_t key = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  std::string value;
};

// What save() stores (empty when the plug-in has no state interface or
// refuses).
std::vector<StateProp> savedProps(lv2host::Instance& plug);
// The index of the largest property, the effect's whole state (0 for
// none).
size_t largestProp(const std::vector<StateProp>& props);
// restore() with exactly these properties; its status.
LV2_State_Status restoreProps(lv2host::Instance& plug, const std::vector<StateProp>& props);
// The 8-byte words where two saved values differ, read as doubles (the
// state chunk is made of them): "@offset:first/second".
std::string doublesThatDiffer(const std::string& a, const std::string& b);
// The plug-in's state chunk in a session's state.ttl (the folder a host
// saved it in), decoded; empty for none.
std::string chunkInSession(const std::string& folder);

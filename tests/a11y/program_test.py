#!/usr/bin/python3
"""The program as a screen reader meets it, through AT-SPI (pyatspi): the
editor's controls with their names, roles, values with units, states,
descriptions and actions; the events that keys and actions send, and the
time from a key to its event; the menus as the user moves in them;
Preferences' labelled lists and its buttons; the program's own file panel.

Each case is a CTest test of its own, run as
  hb_with_display -- /usr/bin/python3 program_test.py PROGRAM Case.test_name
on its own X server, with its own session bus, accessibility bus and
registry (atspi_harness.Buses) and a program of its own.
"""

import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_harness as h  # noqa: E402
import orca_harness  # noqa: E402

PROGRAM = None
LV2_PATH = None
# One set of buses for the process: libatspi keeps its first connection.
BUSES = None
# A key's event is due at once; this only tells a lost or very late one from
# a slow machine. The times are printed, for the record.
EVENT_TIMEOUT = 5.0
# The longest a question to a process may take (a loaded machine included):
# a process that answers no one for longer stalls the reader with it.
SLOW_ANSWER = 2.0


def ask_the_whole_tree(case, reader, top, alive, log, ours=None, limit=5000):
    """Asks every object below top everything (atspi_harness.ask_everything),
    depth first, the process alive after each. Of our objects (ours and
    what is below it; all when None) the index in the parent must be where
    the parent has it. The number of objects asked."""
    seen = 0
    todo = [(top, 0, ours is None)]
    while todo:
        acc, depth, checked = todo.pop()
        checked = checked or acc == ours
        seen += 1
        case.assertLess(seen, limit, "the tree does not end")
        times = {}
        answers = h.ask_everything(reader, acc, times)
        question, took = max(times.items(), key=lambda qt: qt[1])
        case.assertLess(took, SLOW_ANSWER, "%r (%r) took %.1f s to answer %r: the process stalls meanwhile" % (
            answers.get("name"), answers.get("role"), took, question))
        failed = [q for q, a in answers.items() if isinstance(a, str) and a.startswith("error: ")]
        if failed:
            # A process that crashes takes a while to be gone.
            time.sleep(0.5)
        case.assertTrue(alive(), "the process died answering about %r (%r): %s\n%s" % (
            answers.get("name"), answers.get("role"), answers, log()))
        if checked and acc != top:
            case.assertFalse(failed, answers)
            index, parent = answers["index in parent"], answers["parent"]
            case.assertIsInstance(index, int, answers)
            case.assertGreaterEqual(index, 0, answers)
            parent.clear_cache()
            case.assertEqual(parent.get_child_at_index(index), acc, answers)
        kids = answers.get("children")
        if isinstance(kids, list) and depth < 64:
            todo.extend((k, depth + 1, checked) for k in reversed(kids) if k is not None)
    return seen

class ProgramCase(unittest.TestCase):
    """A program on buses of its own; the reader, and the keyboard."""

    @classmethod
    def setUpClass(cls):
        cls.buses = BUSES
        cls.xt = h.XTest()

    @classmethod
    def tearDownClass(cls):
        cls.xt.close()

    def setUp(self):
        # A home of its own: nothing kept from another case's program.
        self.folder = tempfile.mkdtemp(prefix="hb-a11y-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = h.Program([PROGRAM], self.buses, self.folder, {"HB_OWN_PANELS": "1"})
        self.addCleanup(self.program.close)
        self.addCleanup(self.tell_if_the_program_died)
        self.program.ask("ping", "pong", 60)
        self.reader = h.Reader()
        self.addCleanup(self.reader.close)
        self.app = self.reader.app("harshbloom", pid=self.program.proc.pid)
        self.assertIsNotNone(self.app, self.program.text())
        self.editor = self.reader.wait(lambda: self.reader.find(self.app, "Editor", "panel"), 30)
        self.assertIsNotNone(self.editor, self.program.text())
        # A click on the editor's margin gives the program's window the
        # keyboard; the pointer stays there.
        geo = self.program.ask("geometry", "geometry").split()
        x, y = (float(v) for v in geo[2:4])
        self.xt.click(x + 2, y + 2)
        self.reader.turn(0.3)

    def tell_if_the_program_died(self):
        if self.program.proc.poll() is not None:
            print("the program ended (%s):\n%s" % (self.program.proc.returncode, self.program.text()[-6000:]))

    def control(self, name):
        for c in self.reader.children(self.editor):
            if c.name == name:
                return c
        self.fail("no control %r among %r" % (name, [c.name for c in self.reader.children(self.editor)]))

    def key(self, name, modifiers=()):
        mark = self.reader.mark()
        start = time.monotonic()
        self.xt.key(name, modifiers)
        return mark, start

    def expect_event(self, mark, start, kind, source=None, detail1=None, what=""):
        e = self.reader.event_since(mark, kind, source, detail1, EVENT_TIMEOUT)
        def name(acc):
            try:
                return acc.name if acc is not None else None
            except Exception:  # noqa: BLE001 - an object gone since (a list's former item)
                return "(gone)"
        seen = [(x[1], name(x[2])) for x in self.reader.events[mark:]]
        self.assertIsNotNone(e, "no %s %s; events: %s" % (kind, what, seen[:40]))
        print("  %-45s %6.1f ms" % (what or kind, 1000 * (e[0] - start)))
        return e

    def focus_on(self, name, limit=120):
        """Tabs until the control of that name has the focus."""
        for _ in range(limit):
            mark, start = self.key("Tab")
            e = self.expect_event(mark, start, "object:state-changed:focused", detail1=1,
                                  what="Tab to the next control")
            if e[2].name == name:
                return e[2]
        self.fail("Tab never reached %r" % name)


class Editor(ProgramCase):
    def test_every_kind_of_control_reads_as_the_editor_shows_it(self):
        r = self.reader
        controls = r.children(self.editor)
        self.assertGreater(len(controls), 60)
        # role, name, what a reader says for the value, states that must be
        # there, states that must not, actions.
        table = [
            ("page tab", "Plug-In Page", None, {"selected", "selectable", "focusable"}, set(), ["select"]),
            ("page tab", "Scope Page", None, {"selectable"}, {"selected"}, ["select"]),
            ("slider", "Input Volume", "0.00 dB", {"enabled", "focusable"}, set(),
             ["increase", "decrease", "set default"]),
            ("slider", "Bit-Crash Quantization", "64.0 bit", {"enabled"}, set(),
             ["increase", "decrease", "set default"]),
            ("slider", "Filter Cutoff Frequency", "21000.0 Hz", {"enabled"}, set(),
             ["increase", "decrease", "set default"]),
            ("slider", "Noise-Gate Level", "-infinity dB", {"enabled"}, set(),
             ["increase", "decrease", "set default"]),
            # Greyed: there, disabled, out of the keyboard's way.
            ("slider", "Output Limiter Level", "-3.00 dB", set(), {"enabled", "sensitive", "focusable"},
             ["increase", "decrease", "set default"]),
            ("toggle button", "Bypass All Effect Units", "off", {"checkable", "enabled"}, {"checked"},
             ["toggle", "increase", "decrease"]),
            ("toggle button", "Distortion Unit On/Off", "on", {"checkable", "checked"}, set(),
             ["toggle", "increase", "decrease"]),
            # Switches of more positions step through them as sliders do,
            # their position the value; dots say how many.
            ("slider", "Distortion Mode", "Drive", {"enabled"}, {"checkable", "checked"},
             ["toggle", "increase", "decrease"]),
            ("slider", "Distortion Pre-Filter Process", "off", {"enabled"}, {"checkable"},
             ["toggle", "increase", "decrease"]),
            ("slider", "Input Saturation Mode", "2 dots", {"enabled"}, {"checkable"},
             ["toggle", "increase", "decrease"]),
            # So do switches of two positions with names of their own.
            ("slider", "Output Limiter Mode", "off", {"enabled"}, {"checkable", "checked"},
             ["toggle", "increase", "decrease"]),
            ("slider", "Low-Pass/High-Pass Filter Slope", "1 dot", {"enabled"}, {"checkable"},
             ["toggle", "increase", "decrease"]),
            ("toggle button", "Oversampling", "off", {"checkable"}, {"checked"},
             ["toggle", "increase", "decrease"]),
            # A list's choice is its selected item (below), as a toolkit's.
            ("combo box", "Drop-Down Factory Preset Selection", None,
             {"expandable", "enabled"}, set(), ["open menu"]),
            ("push button", "Program Load Button", None, {"enabled"}, set(), ["press"]),
            ("canvas", "Distortion Curve Draw Area", "point 67 of 133, input -0.01, output -0.01",
             {"enabled"}, set(), ["open menu"]),
            ("label", "MAX LEVEL: -infinity dB", None, set(), {"focusable"}, []),
        ]
        by_name = {c.name: c for c in controls}
        for role, name, value, has, lacks, actions in table:
            with self.subTest(name=name):
                self.assertIn(name, by_name)
                row = r.row(by_name[name])
                self.assertEqual(row["role"], role)
                self.assertEqual(row["value"], value)
                self.assertLessEqual(has, row["states"], row["states"])
                self.assertFalse(lacks & row["states"], row["states"])
                self.assertEqual(row["actions"], actions)
        # Every control says what it is; a tool tip is its description.
        for c in controls:
            self.assertTrue(c.name)
        for name, description in (("Input Volume", "Input Volume"),
                                  ("Reset Max Signal Level", "Reset Max Signal Level"),
                                  # Not the state the value says.
                                  ("Input Channel Mode", "Input Channel Mode"),
                                  # What a button leads to is said with it.
                                  ("Next Preset", "01: Initial Preset (Single-Band)"),
                                  ("Distortion Curve Draw Area",
                                   "point 67 of 133, input -0.01, output -0.01")):
            self.assertEqual(by_name[name].description, description)
        # The value's number stays the control's (0..1) for readers that
        # want it; the text is the editor's.
        self.assertAlmostEqual(r.current(by_name["Input Volume"]), 1.0)

    def test_other_pages_show_their_texts_zoom_and_levels(self):
        r = self.reader
        mark = r.mark()
        self.assertTrue(r.do_action(self.control("About Page"), "select"))
        # Another page: readers hear that the editor holds other controls.
        self.assertIsNotNone(r.event_since(mark, "object:children-changed", self.editor,
                                           timeout=EVENT_TIMEOUT))
        about = r.wait(lambda: [c for c in r.children(self.editor) if r.role(c) in ("label", "level bar")])
        roles = {(r.role(c), c.name) for c in about}
        self.assertIn(("label", "Dual-Band Distortion"), roles)
        levels = [c for c in about if r.role(c) == "level bar"]
        self.assertEqual([c.name for c in levels], ["Left Level", "Right Level"])
        for c in levels:
            self.assertEqual(r.value_text(c), "silence")
            self.assertEqual(r.current(c), 0.0)
        self.assertTrue(r.do_action(self.control("Scope Page"), "select"))
        zoom = r.wait(lambda: r.find(self.editor, "Scope Zoom: 100 %", "label"))
        self.assertIsNotNone(zoom, [c.name for c in r.children(self.editor)])
        self.assertTrue(r.do_action(self.control("Zoom In"), "press"))
        self.assertTrue(r.wait(lambda: any(
            c.name.startswith("Scope Zoom: ") and c.name != "Scope Zoom: 100 %"
            for c in r.children(self.editor))))

    def test_keys_are_told_at_once(self):
        r = self.reader
        print()
        # Tab: the focus event of the control the ring goes to (the first
        # Tab may only bring the keyboard to the editor).
        first = None
        for _ in range(3):
            mark, start = self.key("Tab")
            first = self.expect_event(mark, start, "object:state-changed:focused", detail1=1,
                                      what="Tab: focus")
            r.turn(0.1)
            tabs = [e for e in r.events[mark:] if e[1] == "object:state-changed:focused" and e[3] == 1
                    and e[2].getRoleName() == "page tab"]
            if tabs:
                first = tabs[0]
                break
        self.assertEqual(first[2].name, "Plug-In Page")
        self.assertIn("focused", r.states(first[2]))
        # An arrow on a knob: its value, as the editor shows it.
        volume = self.focus_on("Input Volume")
        mark, start = self.key("Down")
        e = self.expect_event(mark, start, "object:property-change:accessible-value", volume,
                              what="Down on a knob: value")
        self.assertEqual(r.value_text(e[2]), "-0.09 dB")
        # Space on a switch: checked, as it happens.
        bypass = self.focus_on("Bypass All Effect Units")
        mark, start = self.key("space")
        self.expect_event(mark, start, "object:state-changed:checked", bypass, 1,
                          what="Space on Bypass: checked")
        self.assertIn("checked", r.states(bypass))
        self.assertEqual(r.value_text(bypass), "on")
        # Told by its state alone: readers say the state again for a value
        # event.
        r.turn(0.3)
        self.assertFalse([e for e in r.events[mark:]
                          if e[1] == "object:property-change:accessible-value" and e[2] == bypass])
        mark, start = self.key("space")
        self.expect_event(mark, start, "object:state-changed:checked", bypass, 0,
                          what="Space again: not checked")
        # What a reader asks next is answered at once too.
        took = h.read_like_a_screen_reader(r, bypass)
        print("  %-45s %6.1f ms" % ("a reader's questions after it", 1000 * took))
        self.assertLess(took, EVENT_TIMEOUT)

    def test_every_object_answers_every_question(self):
        # The program's whole tree, then the editor's menu and a few Tabs:
        # each object asked everything a reader may ask.
        r = self.reader
        alive = lambda: self.program.proc.poll() is None  # noqa: E731
        log = lambda: self.program.text()[-3000:]  # noqa: E731
        n = ask_the_whole_tree(self, r, self.app, alive, log)
        self.assertGreater(n, 60)
        print("  %d objects in the program's tree" % n)
        self.assertTrue(r.do_action(self.control("Drop-Down Factory Preset Selection"), "open menu"))
        menu = r.wait(lambda: next((w for w in r.children(self.app) if r.role(w) == "window"), None))
        self.assertIsNotNone(menu)
        ask_the_whole_tree(self, r, menu, alive, log)
        self.xt.key("Escape")
        for _ in range(4):
            self.assertTrue(alive(), log())
            mark, start = self.key("Tab")
            e = r.event_since(mark, "object:state-changed:focused", detail1=1, timeout=EVENT_TIMEOUT)
            self.assertTrue(alive(), log())
            self.assertIsNotNone(e, "no focus event after Tab")
            h.ask_everything(r, e[2])
        self.assertTrue(alive(), log())
        self.assertEqual(self.program.ask("ping", "pong"), "pong")

    def test_changes_by_action_and_elsewhere_are_told(self):
        r = self.reader
        bypass = self.control("Bypass All Effect Units")
        mark = r.mark()
        # An action (not the focused control): told all the same.
        self.assertTrue(r.do_action(bypass, "toggle"))
        self.assertIsNotNone(r.event_since(mark, "object:state-changed:checked", bypass, 1, EVENT_TIMEOUT))
        # A parameter changed from outside the editor (as a host would).
        volume = self.control("Input Volume")
        mark = r.mark()
        self.program.ask("param 0 0.5", "param 0")
        self.assertIsNotNone(r.event_since(mark, "object:property-change:accessible-value", volume,
                                           timeout=EVENT_TIMEOUT))
        self.assertNotEqual(r.value_text(volume), "0.00 dB")
        # A switch greyed by another: told it is disabled.
        limiter = self.control("Output Limiter Level")
        mark = r.mark()
        self.program.ask("param 60 1", "param 60")
        self.assertIsNotNone(r.event_since(mark, "object:state-changed:enabled", limiter, 1, EVENT_TIMEOUT))
        self.assertIn("enabled", r.states(limiter))


class Speech(ProgramCase):
    """What a reader says as keys change a control: for each kind, the event
    it speaks from and what it then reads. Readers say a slider's value
    when it changes, a combo box's newly selected item, and a new
    description of the object with the focus (buttons and drawing areas
    have no value they read)."""

    def description_event(self, mark, start, acc, what):
        e = self.expect_event(mark, start, "object:property-change:accessible-description", acc,
                              what=what)
        return self.reader.fresh(acc).description

    def test_each_kind_of_control_says_its_new_state(self):
        r = self.reader
        print()
        # A switch of three positions: a slider whose value is the word lit.
        mode = self.focus_on("Distortion Mode")
        self.assertEqual(r.role(mode), "slider")
        self.assertEqual(r.value_text(mode), "Drive")
        for key, want in (("Right", "Sine"), ("Left", "Drive"), ("Left", "Scale")):
            mark, start = self.key(key)
            self.expect_event(mark, start, "object:property-change:accessible-value", mode,
                              what="%s on Distortion Mode" % key)
            self.assertEqual(r.value_text(mode), want)
        # Pre and Post (off, one dot, two) are the same kind.
        self.assertEqual(r.role(self.control("Distortion Post-Filter Process")), "slider")
        # So is a switch of two positions with names: Space or an arrow, its
        # other position.
        limiter = self.focus_on("Output Limiter Mode")
        for key, want in (("space", "limiter"), ("Left", "off"), ("Right", "limiter"), ("space", "off")):
            mark, start = self.key(key)
            self.expect_event(mark, start, "object:property-change:accessible-value", limiter,
                              what="%s on Output Limiter Mode" % key)
            self.assertEqual(r.value_text(limiter), want)
        # A button that steps through presets: what it led to, as its
        # description, told when it changes.
        nxt = self.focus_on("Next Preset")
        self.assertEqual(r.role(nxt), "push button")
        before = nxt.description
        mark, start = self.key("space")
        after = self.description_event(mark, start, nxt, "Space on Next Preset: description")
        self.assertNotEqual(after, before)
        self.assertTrue(after.startswith("02: "), after)
        # The preset list follows with a new item, selected, quietly: the
        # list has no focus (readers would say every list a preset changes).
        presets = self.control("Drop-Down Factory Preset Selection")

        def chosen():
            menu = r.children(presets)[0]
            self.assertEqual(r.role(menu), "menu")
            items = [i.name for i in r.children(menu) if "selected" in r.states(i)]
            sel = menu.get_selection_iface()
            self.assertEqual(r.Atspi.Selection.get_selected_child(sel, 0).name, items[0])
            return items
        self.assertTrue(r.wait(lambda: chosen() == [after]), chosen())
        r.turn(0.2)
        self.assertFalse([e for e in r.events[mark:] if e[1] == "object:selection-changed"])
        # The list with the focus, a row chosen from its menu: told.
        self.focus_on("Drop-Down Factory Preset Selection")
        self.xt.key("space")
        self.assertTrue(r.wait(lambda: any(r.role(w) == "window" for w in r.children(self.app))))
        r.turn(0.3)
        self.xt.key("Down")
        r.turn(0.3)
        # A row chosen: the list has the focus again, its item that row
        # already (readers say the item with the focus, and not the row
        # before it).
        mark, start = self.key("Return")
        e = self.expect_event(mark, start, "object:state-changed:focused", presets, 1,
                              what="a row chosen: the list's focus")
        self.assertRegex(chosen()[0], r"^03: ")
        focus_at = r.events.index(e, mark)
        self.assertFalse([x for x in r.events[mark:focus_at] if x[1] == "object:selection-changed"])
        # The curve area: the point the arrows move to, and its value.
        area = self.focus_on("Distortion Curve Draw Area")
        self.assertEqual(area.description, "point 67 of 133, input -0.01, output -0.01")
        # Column k of 133 stands for input 2k/133 - 1; Up raises the point
        # by 0.02, Home puts it on the middle line.
        def parts(text):
            m = re.fullmatch(r"point (\d+) of 133, input (-?[\d.]+), output (-?[\d.]+)", text)
            self.assertIsNotNone(m, text)
            return int(m.group(1)), float(m.group(2)), float(m.group(3))
        out = None
        for key, mods, point, inp, rise in (("Right", (), 68, 0.01, None),
                                            ("Right", ("Shift_L",), 78, 0.16, None),
                                            ("Up", (), 78, 0.16, 0.02),
                                            ("Home", (), 78, 0.16, "zero")):
            mark, start = self.key(key, mods)
            said = self.description_event(mark, start, area, "%s on the curve: description" % key)
            p, i, o = parts(said)
            self.assertEqual((p, i), (point, inp), said)
            if rise == "zero":
                self.assertEqual(o, 0.0)
            elif rise is not None:
                self.assertAlmostEqual(o - out, rise, delta=0.011)
            out = o

    def test_what_changes_on_the_screen_is_said(self):
        r = self.reader
        print()

        def notification(mark, start, what):
            e = self.expect_event(mark, start, "object:state-changed:showing", detail1=1, what=what)
            self.assertEqual(r.role(e[2]), "notification")
            return e[2].name

        # Another page by its key, the focus elsewhere: said at once.
        for key, page in (("2", "Scope Page"), ("3", "About Page"), ("1", "Plug-In Page")):
            mark, start = self.key(key, ("Control_L",))
            self.assertEqual(notification(mark, start, "Ctrl+%s: the page" % key), page)
        # The scope's zoom changed by an action (as the wheel does it).
        mark, start = self.key("2", ("Control_L",))
        notification(mark, start, "Ctrl+2")
        mark = r.mark()
        start = time.monotonic()
        self.assertTrue(r.do_action(self.control("Zoom In"), "press"))
        said = notification(mark, start, "Zoom In pressed: the zoom")
        self.assertRegex(said, r"^Scope Zoom \d+ %$")
        self.assertNotEqual(said, "Scope Zoom 100 %")
        # On the focused zoom button the zoom is its description instead.
        zoom_in = self.focus_on("Zoom In")
        mark, start = self.key("space")
        after = self.description_event(mark, start, zoom_in, "Space on Zoom In: description")
        self.assertRegex(after, r"^\d+ %")
        self.assertNotEqual(after, said[len("Scope Zoom "):])


    def test_lists_take_type_ahead_home_and_end(self):
        r = self.reader
        print()
        # Ctrl+P from any page: the preset list, focused on the plug-in page.
        self.xt.key("2", ("Control_L",))
        r.turn(0.3)
        mark, start = self.key("p", ("Control_L",))
        e = self.expect_event(mark, start, "object:state-changed:focused", detail1=1, what="Ctrl+P: the list")
        presets = e[2]
        self.assertEqual(presets.name, "Drop-Down Factory Preset Selection")
        self.assertIn("selected", r.states(self.control("Plug-In Page")))

        def chosen():
            menu = r.children(presets)[0]
            return [i.name for i in r.children(menu) if "selected" in r.states(i)]
        # (keys typed together, the row then chosen.) A preset from the
        # focused list takes at most a few keys: its number.
        for keys, want in ((["3", "0"], "30: "), (["Home"], "01: "), (["End"], "90: "),
                           (["Up"], "89: "), (["Down"], "90: "), (["1", "2"], "12: "),
                           (["m"], "26: Mad Cat"), (["Home"], "01: ")):
            mark = r.mark()
            for k in keys:
                start = time.monotonic()
                self.xt.key(k)
            self.expect_event(mark, start, "object:selection-changed", what="%s: selection" % "".join(keys))
            self.assertTrue(r.wait(lambda: chosen() and chosen()[0].startswith(want)), (keys, chosen()))
            # What the list now shows is the effect's preset.
            number = int(want[:2])
            self.assertTrue(self.program.ask("preset", "preset").startswith("preset %d " % (number - 1)))


class Reader(ProgramCase):
    """What Orca says, key by key: a table of steps, each a key (or Tab
    until Orca names a control) and what Orca must say after it."""

    def setUp(self):
        if not orca_harness.available():
            self.skipTest("Orca is not installed")
        super().setUp()
        self.orca = orca_harness.Orca(self.folder)
        self.addCleanup(self.orca.close)
        self.assertTrue(self.orca.wait_ready(60), self.orca.output()[-3000:] + self.orca.text()[-3000:])
        # Orca has taken in the program's window.
        self.orca.said_after(self.orca.mark(), settle=0.5, timeout=5)

    def say(self, key, modifiers=()):
        mark = self.orca.mark()
        start = time.monotonic()
        self.xt.key(key, modifiers)
        said, first = self.orca.said_after(mark)
        return said, (first - start if first else None)

    def tab_to(self, name, limit=150):
        for _ in range(limit):
            mark = self.orca.mark()
            self.xt.key("Tab")
            said, _ = self.orca.said_after(mark, settle=0.1)
            if any(u.startswith(name + " ") for u in said):
                return said
        self.fail("Orca never named %r" % name)

    def test_orca_says_each_kind_of_control_and_its_changes(self):
        print()
        # (Tab to this control, or a key; words Orca says, in order, in
        # what it says; words it must not say.)
        steps = [
            ("tab", "Distortion Mode", ["Distortion Mode slider Drive"], []),
            ("key", "Right", ["Sine"], []),
            ("key", "Left", ["Drive"], []),
            ("tab", "Distortion Unit On/Off", ["Distortion Unit On/Off toggle button pressed"], []),
            ("tab", "Distortion Pre-Filter Process", ["Distortion Pre-Filter Process slider off"], []),
            ("key", "Right", ["1 dot"], []),
            # A list's menu: its rows as they are lit; closed on a row, the
            # list with that row, and not the one it had (nor the window
            # over again: the menu never took its place).
            ("tab", "Drop-Down Distortion Curve Selection",
             ["Drop-Down Distortion Curve Selection combo box", "01: Linear"], []),
            ("key", "space", ["01: Linear check menu item checked"], []),
            ("key", "Down", ["02: Compressor"], []),
            ("key", "Return", ["Drop-Down Distortion Curve Selection combo box", "02: Compressor"],
             ["01: Linear", "frame"]),
            ("tab", "Next Preset", ["Next Preset push button", "01: Initial Preset (Single-Band)"], []),
            # The new preset, and not the lists that follow it.
            ("key", "space", ["02: Soft Compressor"], ["RBJ-LP", "combo box"]),
            ("tab", "Drop-Down Factory Preset Selection",
             ["Drop-Down Factory Preset Selection combo box", "02: Soft Compressor"], []),
            # Type-ahead: the number, then Home and End.
            ("key", "3", ["03: "], []),
            ("key", "0", ["30: Sigmoid Drive 2"], []),
            ("key", "End", ["90: "], []),
            ("key", "Home", ["01: Initial Preset (Single-Band)"], []),
            ("key", "b", ["21: Big Bad Drive"], []),
            ("key", "2", ["02: Soft Compressor"], []),
            ("tab", "Distortion Curve Draw Area",
             ["Distortion Curve Draw Area canvas", "point 67 of 133, input -0.01, output -0.01"], []),
            # The point alone, not the area's name again.
            ("key", "Right", ["point 68 of 133, input 0.01, output 0.01"], ["canvas"]),
            ("key", "Up", ["point 68 of 133, input 0.01, output 0.03"], []),
            ("key", "Home", ["point 68 of 133, input 0.01, output 0.00"], []),
            # A switch that is on or off: its state, once.
            ("tab", "Dynamic Shaper Invert Shape",
             ["Dynamic Shaper Invert Shape toggle button not pressed"], []),
            ("key", "space", ["pressed"], ["not pressed"]),
            ("key", "space", ["not pressed"], []),
            # A tool tip that says the state is not said with it.
            ("tab", "Input Channel Mode", ["Input Channel Mode slider Stereo"], ["Mode: Stereo"]),
            ("key", "Right", ["Inverse Stereo"], ["Mode: Inverse"]),
            # Two positions with names: the name of the one chosen.
            ("tab", "Low-Pass/High-Pass Filter Slope",
             ["Low-Pass/High-Pass Filter Slope slider 1 dot"], ["pressed"]),
            ("key", "space", ["2 dots"], ["pressed"]),
            # (The limiter is on in preset 2.)
            ("tab", "Output Limiter Mode", ["Output Limiter Mode slider limiter"], ["pressed"]),
            ("key", "space", ["off"], ["pressed"]),
            ("key", "Right", ["limiter"], ["pressed"]),
        ]
        for kind, what, says, never in steps:
            with self.subTest(step=what):
                if kind == "tab":
                    said = self.tab_to(what)
                    took = None
                else:
                    said, took = self.say(what)
                text = " | ".join(said)
                print("  %-40s %-9s %s" % (what, "%.0f ms" % (1000 * took) if took else "", text))
                at = 0
                for words in says:
                    found = text.find(words, at)
                    self.assertGreaterEqual(found, 0, "%r not in %r" % (words, text))
                    at = found + len(words)
                for words in never:
                    self.assertNotIn(words, text)
                # What it says of the state, once.
                self.assertEqual(text.count(says[-1]), 1, text)

    def test_orca_says_pages_and_zoom_shown(self):
        print()
        # A page by its key while no control has the focus: a notification.
        said, _ = self.say("2", ("Control_L",))
        print("  Ctrl+2 %s" % " | ".join(said))
        self.assertIn("notification Scope Page", " | ".join(said))
        mark = self.orca.mark()
        self.assertTrue(self.reader.do_action(self.control("Zoom In"), "press"))
        said, _ = self.orca.said_after(mark)
        print("  Zoom In %s" % " | ".join(said))
        self.assertRegex(" | ".join(said), r"Scope Zoom \d+ %")


class Menus(ProgramCase):
    def menu_window(self):
        for w in self.reader.children(self.app):
            if self.reader.role(w) == "window":
                return w
        return None

    def test_menus_are_in_the_tree_as_the_user_moves_in_them(self):
        r = self.reader
        frame = r.children(self.app)[0]
        bar = r.children(frame)[0]
        self.assertEqual(r.role(bar), "menu bar")
        titles = [c.name for c in r.children(bar)]
        self.assertGreaterEqual(len(titles), 2, titles)
        self.assertTrue(all(r.role(c) == "menu" for c in r.children(bar)))
        # F10 opens the first menu with its first item lit and focused.
        mark, start = self.key("F10")
        e = self.expect_event(mark, start, "object:state-changed:focused", detail1=1, what="F10: menu item")
        item = e[2]
        self.assertIn(r.role(item), ("menu item", "check menu item", "menu"))
        menu = item.parent
        self.assertEqual(r.role(menu), "menu")
        self.assertEqual(menu.name, titles[0])
        self.assertEqual(r.role(menu.parent), "window")
        self.assertIn("selected", r.states(item))
        items = r.children(menu)
        self.assertGreater(len(items), 1)
        self.assertEqual(items.index(item), 0)
        # Down: the next item.
        mark, start = self.key("Down")
        e = self.expect_event(mark, start, "object:state-changed:focused", detail1=1, what="Down: next item")
        self.assertEqual(e[2].name, items[1].name)
        self.assertIn("selected", r.states(e[2]))
        self.assertNotIn("selected", r.states(items[0]))
        # Escape closes it: the menu's window leaves the tree.
        self.xt.key("Escape")
        self.assertTrue(r.wait(lambda: self.menu_window() is None), "the menu stayed")

    def test_an_editor_menu_opened_by_its_action(self):
        r = self.reader
        combo = self.control("Drop-Down Factory Preset Selection")
        mark = r.mark()
        self.assertTrue(r.do_action(combo, "open menu"))
        window = r.wait(self.menu_window)
        self.assertIsNotNone(window, "no menu window")
        menu = r.children(window)[0]
        self.assertEqual(r.role(menu), "menu")
        names = [c.name for c in r.children(menu)]
        self.assertTrue(any("Initial Preset" in n for n in names), names[:10])
        self.assertIsNotNone(r.event_since(mark, "object:state-changed:focused", detail1=1,
                                           timeout=EVENT_TIMEOUT))
        self.xt.key("Escape")
        self.assertTrue(r.wait(lambda: self.menu_window() is None))


class Preferences(ProgramCase):
    def open(self):
        self.program.send("menu 40006")
        dialog = self.reader.wait(lambda: self.reader.find(self.app, "Preferences", "dialog"), 30)
        self.assertIsNotNone(dialog, self.program.text()[-2000:])
        return dialog

    def test_lists_are_labelled_and_buttons_act(self):
        r = self.reader
        dialog = self.open()
        combos = [c for c, _ in r.walk(dialog) if r.role(c) == "combo box"]
        self.assertGreaterEqual(len(combos), 10)
        names = [c.name for c in combos]
        for label in ("Driver Type", "Input Device", "Output Device", "IO Vector Size",
                      "Sampling Rate", "Input Channel", "Output Channel"):
            self.assertIn(label, names)
        driver = combos[names.index("Driver Type")]
        rel = r.relations(driver)
        self.assertIn("labelled-by", rel)
        self.assertEqual([t.name for t in rel["labelled-by"]], ["Driver Type"])
        self.assertEqual(r.role(rel["labelled-by"][0]), "label")
        self.assertIn("label-for", r.relations(rel["labelled-by"][0]))
        # Its items, the chosen one selected: what a reader says as its value.
        menu = r.children(driver)[0]
        self.assertEqual(r.role(menu), "menu")
        items = r.children(menu)
        self.assertTrue(items)
        chosen = [i for i in items if "selected" in r.states(i)]
        self.assertEqual(len(chosen), 1)
        sel = menu.get_selection_iface()
        self.assertIsNotNone(sel)
        self.assertEqual(r.Atspi.Selection.get_n_selected_children(sel), 1)
        self.assertEqual(r.Atspi.Selection.get_selected_child(sel, 0).name, chosen[0].name)
        # Buttons have actions; Cancel's closes the dialog.
        buttons = {c.name: c for c, _ in r.walk(dialog) if r.role(c) == "push button"}
        for b in ("Apply", "OK", "Cancel"):
            self.assertEqual(r.actions(buttons[b]), ["click"])
        mono = [c for c, _ in r.walk(dialog) if r.role(c) == "check box"]
        self.assertEqual([c.name for c in mono], ["Mono"])
        self.assertIn("checkable", r.states(mono[0]))
        self.assertTrue(r.do_action(buttons["Cancel"], "click"))
        self.assertTrue(r.wait(lambda: r.find(self.app, "Preferences", "dialog") is None, 30))

    def test_a_list_changed_from_the_keyboard_is_told(self):
        r = self.reader
        dialog = self.open()
        # A list that takes the keyboard here (without sound or MIDI devices
        # some are greyed).
        combos = [c for c, _ in r.walk(dialog) if r.role(c) == "combo box"
                  and "enabled" in r.states(c) and len(r.children(r.children(c)[0])) > 1]
        self.assertTrue(combos)
        channel = combos[0]
        # Tab until it has the focus.
        for _ in range(40):
            if "focused" in r.states(channel):
                break
            mark, start = self.key("Tab")
            self.expect_event(mark, start, "object:state-changed:focused", detail1=1, what="Tab")
        self.assertIn("focused", r.states(channel))
        menu = r.children(channel)[0]
        before = [i.name for i in r.children(menu) if "selected" in r.states(i)]
        mark, start = self.key("Down")
        self.expect_event(mark, start, "object:selection-changed", what="Down in a list: selection")
        after = [i.name for i in r.children(menu) if "selected" in r.states(i)]
        self.assertNotEqual(before, after)
        self.xt.key("Escape")


class Panels(ProgramCase):
    def test_the_programs_own_file_panel_tells_its_parts(self):
        r = self.reader
        self.assertTrue(r.do_action(self.control("Program Load Button"), "press"))
        dialog = r.wait(lambda: next((w for w in r.children(self.app) if r.role(w) == "dialog"), None), 30)
        self.assertIsNotNone(dialog, self.program.text()[-2000:])
        parts = r.children(dialog)
        roles = [(r.role(c), c.name) for c in parts]
        self.assertIn(("list", "Files"), roles)
        self.assertIn(("push button", "Cancel"), roles)
        self.assertIn(("push button", "Open"), roles)
        files = [c for c in parts if r.role(c) == "list"][0]
        rows = r.children(files)
        self.assertTrue(all(r.role(x) == "list item" for x in rows))
        self.assertIn("..", [x.name.rstrip("/") for x in rows])
        buttons = {c.name: c for c in parts if r.role(c) == "push button"}
        self.assertEqual(r.actions(buttons["Cancel"]), ["click"])
        # Tab walks its parts; each is told as it gets the keyboard.
        mark, start = self.key("Tab")
        e = self.expect_event(mark, start, "object:state-changed:focused", detail1=1, what="Tab in the panel")
        self.assertIn(r.role(e[2]), ("list item", "list", "push button", "entry"))
        # Cancel's action closes it.
        self.assertTrue(r.do_action(buttons["Cancel"], "click"))
        self.assertTrue(r.wait(lambda: not any(r.role(w) == "dialog" for w in r.children(self.app)), 30))

    def test_typing_in_the_name_field_is_echoed(self):
        r = self.reader
        self.assertTrue(r.do_action(self.control("Program Save Button"), "press"))
        dialog = r.wait(lambda: next((w for w in r.children(self.app) if r.role(w) == "dialog"), None), 30)
        self.assertIsNotNone(dialog, self.program.text()[-2000:])
        field = r.wait(lambda: next((c for c in r.children(dialog)
                                     if r.role(c) == "entry" and c.name == "Name"), None))
        self.assertIsNotNone(field, [(r.role(c), c.name) for c in r.children(dialog)])
        for _ in range(10):
            if "focused" in r.states(field):
                break
            mark, start = self.key("Tab")
            self.expect_event(mark, start, "object:state-changed:focused", detail1=1, what="Tab")
        self.assertIn("focused", r.states(field))
        text = field.get_text_iface()
        print()
        # Each key typed: the text that came and where, then the caret.
        for key in ("x", "y"):
            before = r.Atspi.Text.get_character_count(text)
            mark, start = self.key(key)
            e = self.expect_event(mark, start, "object:text-changed:insert", field,
                                  what="%s typed: text inserted" % key)
            self.assertEqual(e[4], key)
            self.assertEqual(e[3], before)
            c = self.expect_event(mark, start, "object:text-caret-moved", field, what="caret")
            self.assertEqual(c[3], r.Atspi.Text.get_caret_offset(text))
        mark, start = self.key("BackSpace")
        e = self.expect_event(mark, start, "object:text-changed:delete", field, what="BackSpace: deleted")
        self.assertEqual(e[4], "y")
        self.xt.key("Escape")


class Host(unittest.TestCase):
    """The editor inside Debian's jalv.gtk3 (on a JACK server of the
    case's own, without sound): its tree hangs in the host's."""

    def setUp(self):
        if os.environ.get("HB_HOST_SANITIZER") == "tsan":
            self.skipTest("jalv.gtk3 cannot load the ThreadSanitizer build")
        self.folder = tempfile.mkdtemp(prefix="hb-a11y-host-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        env = dict(os.environ)
        env.update(BUSES.env())
        env.update({"HOME": self.folder, "LC_ALL": "C", "NO_AT_BRIDGE": "", "GTK_A11Y": "",
                    "LV2_PATH": LV2_PATH, "JACK_NO_AUDIO_RESERVATION": "1",
                    "JACK_NO_START_SERVER": "1",
                    "JACK_DEFAULT_SERVER": "hba11y%d" % os.getpid()})
        log = open(os.path.join(self.folder, "host.log"), "ab")
        self.addCleanup(log.close)
        self.jack = h.subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-r", "44100",
                                        "-p", "512", "-C", "2", "-P", "2"],
                                       env=env, stdout=log, stderr=log)
        self.addCleanup(h._stop, self.jack)
        self.assertTrue(self.wait_for_jack(env), self.log())
        host_env = dict(env)
        if os.environ.get("HB_HOST_SANITIZER") == "asan":
            # The plug-in brings the runtimes into jalv.gtk3, which is built
            # without them; jalv's own leaks are not ours.
            host_env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0"
        self.host = h.subprocess.Popen(["jalv.gtk3", "urn:harshbloom:harshbloom"], env=host_env,
                                       stdin=h.subprocess.PIPE, stdout=log, stderr=log)
        self.addCleanup(h._stop, self.host)
        self.reader = h.Reader()
        self.addCleanup(self.reader.close)

    def log(self):
        with open(os.path.join(self.folder, "host.log"), "rb") as f:
            return f.read().decode(errors="replace")[-3000:]

    def wait_for_jack(self, env):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if h.subprocess.run(["jack_lsp"], env=env, stdout=h.subprocess.DEVNULL,
                                stderr=h.subprocess.DEVNULL).returncode == 0:
                return True
            time.sleep(0.2)
        return False

    def test_the_editor_is_reachable_from_the_hosts_tree(self):
        r = self.reader
        host = r.app("jalv.gtk3", 60, pid=self.host.pid)
        self.assertIsNotNone(host, self.log())
        editor = r.wait(lambda: r.find(host, "Editor", "panel"), 60)
        self.assertIsNotNone(editor, self.log())
        # Inside the host's own window, through its socket.
        up, chain = editor, []
        while up is not None and r.role(up) != "application":
            chain.append(r.role(up))
            up = up.parent
        self.assertEqual(up.get_process_id(), self.host.pid)
        self.assertIn("frame", chain)
        controls = {c.name: c for c in r.children(editor)}
        self.assertEqual(r.value_text(controls["Input Volume"]), "0.00 dB")
        self.assertEqual(r.role(controls["Bypass All Effect Units"]), "toggle button")
        # Each kind reads as it does in the program: a switch of positions,
        # a list's chosen item, what a step button leads to.
        self.assertEqual(r.role(controls["Distortion Mode"]), "slider")
        self.assertEqual(r.value_text(controls["Distortion Mode"]), "Drive")
        self.assertEqual(r.role(controls["Output Limiter Mode"]), "slider")
        self.assertEqual(r.value_text(controls["Output Limiter Mode"]), "off")
        items = r.children(r.children(controls["Drop-Down Factory Preset Selection"])[0])
        self.assertEqual([i.name for i in items if "selected" in r.states(i)],
                         ["01: Initial Preset (Single-Band)"])
        self.assertEqual(controls["Next Preset"].description, "01: Initial Preset (Single-Band)")
        # Its actions work from there.
        bypass = controls["Bypass All Effect Units"]
        mark = r.mark()
        self.assertTrue(r.do_action(bypass, "toggle"))
        self.assertIsNotNone(r.event_since(mark, "object:state-changed:checked", bypass, 1, EVENT_TIMEOUT))

    def test_every_object_answers_every_question(self):
        # What a screen reader does when the user comes to the editor: the
        # host's whole tree with the editor's in it, each object asked
        # everything; then Tabs in the editor and the focused object's
        # questions.
        r = self.reader
        host = r.app("jalv.gtk3", 60, pid=self.host.pid)
        self.assertIsNotNone(host, self.log())
        editor = r.wait(lambda: r.find(host, "Editor", "panel"), 60)
        self.assertIsNotNone(editor, self.log())
        alive = lambda: self.host.poll() is None  # noqa: E731

        ours = ask_the_whole_tree(self, r, editor, alive, self.log)
        self.assertGreater(ours, 60)
        everything = ask_the_whole_tree(self, r, host, alive, self.log, editor)
        self.assertGreater(everything, ours)
        print("  %d objects in the host's tree, %d of them the editor's" % (everything, ours))
        # What holds the editor in the host's socket (the editor's window's
        # parent): where the editor is, and the child of its parent where it
        # says it is.
        place = h.ask_everything(r, editor)["extents screen"]
        holder = h.ask_everything(r, editor)["parent"]
        holder = h.ask_everything(r, holder)["parent"]
        told = h.ask_everything(r, holder)
        self.assertEqual((told["role"], told["extents screen"]), ("filler", place), told)
        socket = told["parent"]
        socket.clear_cache()
        self.assertEqual(socket.get_child_at_index(told["index in parent"]), holder, told)
        # The keyboard in the editor: a click on its margin, then Tabs.
        x, y, _, _ = place
        xt = h.XTest()
        self.addCleanup(xt.close)
        xt.click(x + 2, y + 2)
        r.turn(0.3)
        focused = []
        for _ in range(4):
            mark = r.mark()
            xt.key("Tab")
            e = r.event_since(mark, "object:state-changed:focused", detail1=1, timeout=EVENT_TIMEOUT)
            self.assertTrue(alive(), self.log())
            if e is not None:
                focused.append(h.ask_everything(r, e[2]).get("name"))
        self.assertTrue(alive(), self.log())
        self.assertIn("Plug-In Page", focused)

    def test_orca_says_the_editor_in_the_host_by_keys(self):
        # Orca in jalv.gtk3: a click on the editor's margin, then keys alone.
        if not orca_harness.available():
            self.skipTest("Orca is not installed")
        r = self.reader
        host = r.app("jalv.gtk3", 60, pid=self.host.pid)
        self.assertIsNotNone(host, self.log())
        editor = r.wait(lambda: r.find(host, "Editor", "panel"), 60)
        self.assertIsNotNone(editor, self.log())
        orca = orca_harness.Orca(self.folder)
        self.addCleanup(orca.close)
        self.assertTrue(orca.wait_ready(60), orca.output()[-3000:] + orca.text()[-3000:])
        orca.said_after(orca.mark(), settle=0.5, timeout=5)
        x, y, _, _ = h.ask_everything(r, editor)["extents screen"]
        xt = h.XTest()
        self.addCleanup(xt.close)
        xt.click(x + 2, y + 2)
        orca.said_after(orca.mark(), settle=0.5, timeout=5)
        print()

        def tab_to(name, limit=150):
            for _ in range(limit):
                mark = orca.mark()
                xt.key("Tab")
                said, _ = orca.said_after(mark, settle=0.1)
                if any(u.startswith(name + " ") for u in said):
                    return said
            self.fail("Orca never named %r; it said: %s" % (name, orca.spoken()[-20:]))

        def say(key):
            mark = orca.mark()
            xt.key(key)
            return orca.said_after(mark)[0]

        # (Tab to this control, or a key; what Orca says, in order.)
        steps = [("tab", "Plug-In Page", ["Plug-In Page page tab"]),
                 ("tab", "Distortion Mode", ["Distortion Mode slider Drive"]),
                 ("key", "Right", ["Sine"]),
                 ("tab", "Dynamic Shaper Invert Shape",
                  ["Dynamic Shaper Invert Shape toggle button not pressed"]),
                 ("key", "space", ["pressed"]),
                 ("tab", "Drop-Down Factory Preset Selection",
                  ["Drop-Down Factory Preset Selection combo box", "01: Initial Preset (Single-Band)"]),
                 ("key", "3", ["03: "])]
        for kind, what, says in steps:
            with self.subTest(step=what):
                said = tab_to(what) if kind == "tab" else say(what)
                text = " | ".join(said)
                print("  %-40s %s" % (what, text))
                at = 0
                for words in says:
                    found = text.find(words, at)
                    self.assertGreaterEqual(found, 0, "%r not in %r" % (words, text))
                    at = found + len(words)
                self.assertEqual(text.count(says[-1]), 1, text)
        self.assertIsNone(self.host.poll(), self.log())


def main():
    global PROGRAM, BUSES, LV2_PATH
    PROGRAM = sys.argv.pop(1)
    LV2_PATH = sys.argv.pop(1)
    BUSES = h.Buses()
    try:
        unittest.main(verbosity=2)
    finally:
        BUSES.close()


if __name__ == "__main__":
    main()

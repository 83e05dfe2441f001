#!/usr/bin/python3
"""Prints what a screen reader finds in the program: the table of every
kind of control (role, name, value, states, description, actions) and the
time from a key to its event. A developer's tool, for the record:

  build/tests/common/hb_with_display -- /usr/bin/python3 tests/a11y/atspi_table.py \
      build/app_wrapper/harshbloom [--all]
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_harness as h  # noqa: E402


def main():
    program = sys.argv[1]
    show_all = "--all" in sys.argv
    buses = h.Buses()
    folder = tempfile.mkdtemp(prefix="hb-a11y-table-")
    prog = h.Program([program], buses, folder)
    reader = None
    xt = h.XTest()
    try:
        prog.ask("ping", "pong", 60)
        reader = h.Reader()
        app = reader.app("harshbloom")
        if app is None:
            print("the program is not on the bus:\n" + prog.text())
            return 1
        seen = set()
        print("| role | name | value | states | description | actions |")
        print("|---|---|---|---|---|---|")

        def table(top, where):
            for acc, depth in reader.walk(top):
                r = reader.row(acc)
                kind = r["role"]
                if not show_all and kind in seen:
                    continue
                seen.add(kind)
                states = ",".join(sorted(s for s in r["states"]
                                         if s in ("focusable", "checked", "checkable", "selected",
                                                  "enabled", "editable", "expandable",
                                                  "selectable"))) or "-"
                rel = reader.relations(acc)
                label = " (labelled by %s)" % rel["labelled-by"][0].name if "labelled-by" in rel else ""
                print("| %s | %s%s | %s | %s | %s | %s |" % (
                    kind, r["name"], label, r["value"] if r["value"] is not None else "-",
                    states, r["description"] or "-", ", ".join(r["actions"]) or "-"))

        table(app, "program")
        # A menu of the strip, shown; then Preferences.
        geo = prog.ask("geometry", "geometry").split()
        xt.click(float(geo[2]) + 2, float(geo[3]) + 2)
        reader.turn(0.3)
        xt.key("F10")
        menu_window = reader.wait(lambda: next((w for w in reader.children(app)
                                                if reader.role(w) == "window"), None), 10)
        if menu_window is not None:
            table(menu_window, "menu")
        xt.key("Escape")
        reader.turn(0.3)
        prog.send("menu 40006")
        dialog = reader.wait(lambda: reader.find(app, "Preferences", "dialog"), 30)
        if dialog is not None:
            seen.discard("push button")
            seen.discard("label")
            table(dialog, "Preferences")
            xt.key("Escape")

        # The key to its event: Tab to the focus event, at rest and in a run.
        reader.turn(1.0)
        timings = {"tab at rest": [], "tab in a run": [], "read after tab": []}
        for i in range(8):
            reader.turn(3.0 if i % 2 == 0 else 0.05)
            mark = reader.mark()
            t0 = time.monotonic()
            xt.key("Tab")
            e = reader.event_since(mark, "object:state-changed:focused", detail1=1, timeout=10)
            if e is None:
                print("no focus event after Tab %d" % i)
                continue
            timings["tab at rest" if i % 2 == 0 else "tab in a run"].append(e[0] - t0)
            timings["read after tab"].append(h.read_like_a_screen_reader(reader, e[2]))
        for k, v in timings.items():
            if v:
                print("%s: median %.1f ms, max %.1f ms over %d" % (
                    k, 1000 * statistics.median(v), 1000 * max(v), len(v)))
    finally:
        if reader:
            reader.close()
        xt.close()
        prog.close()
        buses.close()
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

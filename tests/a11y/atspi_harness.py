"""A screen reader's view of a program, for the accessibility tests.

One Session is a world of its own: a private D-Bus session bus, a private
accessibility bus with its own AT-SPI registry, and the program under test
started on them (the X display is the test's own: run under hb_with_display).
The test reads the tree through pyatspi as a screen reader does, listens for
its events, and types on the X server through XTEST.

Debian's python3 and python3-pyatspi: run with /usr/bin/python3.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import time

ACCESSIBILITY_CONF = "/usr/share/defaults/at-spi2/accessibility.conf"
REGISTRYD = next((p for p in ("/usr/libexec/at-spi2-registryd",
                               "/usr/lib/at-spi2-core/at-spi2-registryd") if os.path.exists(p)),
                 "/usr/libexec/at-spi2-registryd")


def _start_bus(folder, config_args, log):
    """A dbus-daemon of our own; (process, address)."""
    proc = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1"] + config_args,
                            stdout=subprocess.PIPE, stderr=log, cwd=folder)
    address = proc.stdout.readline().decode().strip()
    if not address:
        proc.kill()
        proc.wait()
        raise RuntimeError("dbus-daemon gave no address")
    return proc, address


def _stop(proc, grace=5.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Buses:
    """The session bus, the accessibility bus and its registry. Must be made
    before pyatspi is imported: libatspi reads AT_SPI_BUS_ADDRESS once."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="hb-a11y-")
        self.log = open(os.path.join(self.folder, "buses.log"), "ab")
        self.session, self.session_address = _start_bus(
            self.folder, ["--session", "--nopidfile"], self.log)
        self.a11y, self.a11y_address = _start_bus(
            self.folder, ["--config-file=" + ACCESSIBILITY_CONF, "--nopidfile"], self.log)
        env = dict(os.environ, AT_SPI_BUS_ADDRESS=self.a11y_address,
                   DBUS_SESSION_BUS_ADDRESS=self.session_address)
        self.registry = subprocess.Popen([REGISTRYD], env=env, stdout=self.log, stderr=self.log)
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_address
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.session_address
        os.environ.pop("NO_AT_BRIDGE", None)

    def env(self):
        return {"AT_SPI_BUS_ADDRESS": self.a11y_address,
                "DBUS_SESSION_BUS_ADDRESS": self.session_address}

    def close(self):
        _stop(self.registry)
        _stop(self.a11y)
        _stop(self.session)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class XTest:
    """Keys and the pointer on the test's X server, through XTEST."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xt = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                              ctypes.c_ulong]
        self.xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                 ctypes.c_int, ctypes.c_ulong]
        self.xt.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("no X display (run under hb_with_display)")

    def _code(self, name):
        code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))
        if not code:
            raise ValueError("no key " + name)
        return code

    def key(self, name, modifiers=()):
        """Presses and releases a key by its X name ("Tab", "space",
        "Right"), with modifier keys ("Shift_L", "Control_L") held."""
        mods = [self._code(m) for m in modifiers]
        for m in mods:
            self.xt.XTestFakeKeyEvent(self.dpy, m, 1, 0)
        code = self._code(name)
        self.xt.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xt.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        for m in reversed(mods):
            self.xt.XTestFakeKeyEvent(self.dpy, m, 0, 0)
        self.x.XFlush(self.dpy)

    def move(self, x, y):
        self.xt.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self.x.XSync(self.dpy, 0)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xt.XTestFakeButtonEvent(self.dpy, button, 1, 0)
        self.xt.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        self.x.XFlush(self.dpy)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


class Program:
    """The program under test with its test control (HB_TEST_CONTROL=1):
    commands on its standard input, answers in its log."""

    def __init__(self, argv, buses, folder, extra_env=None):
        self.folder = folder
        self.log_path = os.path.join(folder, "program.log")
        env = dict(os.environ)
        env.update(buses.env())
        env.update({"HOME": os.path.join(folder, "home"), "XDG_CONFIG_HOME": "",
                    "HB_TEST_CONTROL": "1", "HB_HEADLESS": "", "GDK_SCALE": "",
                    "QT_SCALE_FACTOR": "", "LC_ALL": "C", "NO_AT_BRIDGE": "",
                    "JACK_DEFAULT_SERVER": "hb_absent_%d" % os.getpid(),
                    "JACK_NO_START_SERVER": "1",
                    "PULSE_SERVER": "unix:/nonexistent/hb-pulse"})
        env.update(extra_env or {})
        os.makedirs(env["HOME"], exist_ok=True)
        self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=self.log,
                                     stderr=self.log)

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def ask(self, line, answer_start, timeout=30.0):
        """Sends a command; the first new answer line starting with
        "hbtest: " + answer_start."""
        seen = self.text().count("hbtest: " + answer_start)
        self.send(line)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = [l for l in self.text().splitlines() if l.startswith("hbtest: " + answer_start)]
            if len(lines) > seen:
                return lines[seen][len("hbtest: "):]
            time.sleep(0.02)
        raise AssertionError("no answer to %r:\n%s" % (line, self.text()[-4000:]))

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def import_atspi():
    """pyatspi and GLib, once the buses are set in the environment."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib  # noqa: F401
    import pyatspi
    return pyatspi, Atspi, GLib


class Reader:
    """What a screen reader asks and hears: the tree, one object's facts,
    and the events, each with the time it arrived."""

    EVENTS = ("object:state-changed", "object:property-change", "object:value-changed",
              "object:children-changed", "object:selection-changed", "object:active-descendant-changed",
              "object:text-changed", "object:text-caret-moved", "window:activate", "window:create",
              "focus:")

    def __init__(self):
        self.pyatspi, self.Atspi, self.GLib = import_atspi()
        self.events = []  # (time, type, source, detail1, any_data)
        self._listener = self._on_event
        self.pyatspi.Registry.registerEventListener(self._listener, *self.EVENTS)

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(self._listener, *self.EVENTS)

    def _on_event(self, e):
        self.events.append((time.monotonic(), e.type, e.source, e.detail1, e.any_data))

    def turn(self, seconds=0.0):
        """Serves the client's side of the buses for a while."""
        ctx = self.GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while ctx.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.002)

    def wait(self, predicate, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.turn()
            value = predicate()
            if value:
                return value
            time.sleep(0.005)
        return predicate()

    def app(self, name, timeout=60.0, pid=None):
        """The application of that name on the desktop (of that process when
        given)."""
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            desktop.clear_cache()
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.name == name and (pid is None or a.get_process_id() == pid):
                        return a
                except Exception:  # noqa: BLE001 - one that just left
                    continue
            return None
        return self.wait(find, timeout)

    # --- facts of one object, fresh from the program

    def fresh(self, acc):
        acc.clear_cache()
        return acc

    def role(self, acc):
        return self.fresh(acc).getRoleName()

    def states(self, acc):
        s = self.fresh(acc).getState()
        return {self.pyatspi.stateToString(x) for x in s.getStates()} if s else set()

    def value_text(self, acc):
        """What a reader says for the value: the "valuetext" attribute, else
        the value interface's text, else None."""
        attrs = self.attributes(acc)
        if attrs.get("valuetext"):
            return attrs["valuetext"]
        v = acc.get_value_iface()
        if v is None:
            return None
        t = self.Atspi.Value.get_text(v)
        return t if t else None

    def current(self, acc):
        v = self.fresh(acc).get_value_iface()
        return None if v is None else self.Atspi.Value.get_current_value(v)

    def attributes(self, acc):
        try:
            return dict(self.fresh(acc).get_attributes() or {})
        except Exception:  # noqa: BLE001 - a reader lives with objects that answer nothing
            return {}

    def actions(self, acc):
        a = acc.get_action_iface()
        if a is None:
            return []
        Action = self.Atspi.Action
        return [Action.get_action_name(a, i) for i in range(Action.get_n_actions(a))]

    def do_action(self, acc, name):
        a = acc.get_action_iface()
        names = self.actions(acc)
        return self.Atspi.Action.do_action(a, names.index(name))

    def relations(self, acc):
        out = {}
        for r in self.fresh(acc).get_relation_set() or []:
            kind = r.get_relation_type().value_nick
            out[kind] = [r.get_target(i) for i in range(r.get_n_targets())]
        return out

    def children(self, acc):
        """Its children now (a list that changes meanwhile may leave gaps,
        which are left out)."""
        self.fresh(acc)
        kids = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
        return [k for k in kids if k is not None]

    def walk(self, acc, depth=0):
        """Every object below acc, depth first, with its depth."""
        for c in self.children(acc):
            if c is None:
                continue
            yield c, depth
            yield from self.walk(c, depth + 1)

    def find(self, acc, name=None, role=None):
        for c, _ in self.walk(acc):
            if (name is None or c.name == name) and (role is None or c.getRoleName() == role):
                return c
        return None

    def row(self, acc):
        """One line of the table of controls."""
        return {"role": self.role(acc), "name": acc.name, "value": self.value_text(acc),
                "states": self.states(acc), "description": acc.description,
                "actions": self.actions(acc)}

    # --- events

    def mark(self):
        return len(self.events)

    def event_since(self, mark, kind, source=None, detail1=None, timeout=10.0):
        """The first event of that kind (a prefix of its type) after mark,
        from that source when given; (time, event) or None."""
        def look():
            for e in self.events[mark:]:
                if not e[1].startswith(kind):
                    continue
                if source is not None and e[2] != source:
                    continue
                if detail1 is not None and e[3] != detail1:
                    continue
                return e
            return None
        return self.wait(look, timeout)


def read_like_a_screen_reader(reader, acc):
    """What a screen reader asks of an object it is about to speak: name,
    role, states, value, description, attributes, relations, parent. The
    time the answers took (seconds)."""
    start = time.monotonic()
    acc.clear_cache()
    _ = acc.name, acc.getRoleName(), acc.description, acc.getState()
    _ = reader.attributes(acc), reader.relations(acc)
    v = acc.get_value_iface()
    if v is not None:
        V = reader.Atspi.Value
        V.get_current_value(v), V.get_minimum_value(v), V.get_maximum_value(v), V.get_text(v)
    parent = acc.parent
    if parent is not None:
        parent.clear_cache()
        _ = parent.name, parent.getRoleName(), acc.getIndexInParent(), parent.childCount
    return time.monotonic() - start


def ask_everything(reader, acc, times=None):
    """Every question a reader may ask of one object, as a reader asks them
    (fresh, not from libatspi's cache): name, role, description, states,
    attributes, relations, parent and index in it, children, the
    component's place, the value, the actions, the text and the selection.
    The answers by question; a question that failed gives its error's text
    (an object may lack an interface, or be gone meanwhile). With times (a
    dict), how long each question took to answer, in seconds."""
    A = reader.Atspi
    out = {}

    def ask(question, call):
        start = time.monotonic()
        try:
            out[question] = call()
        except Exception as e:  # noqa: BLE001 - what failed is the answer
            out[question] = "error: %s" % e
        if times is not None:
            times[question] = time.monotonic() - start

    acc.clear_cache()
    ask("name", lambda: acc.get_name())
    ask("role", lambda: acc.get_role_name())
    ask("localized role", lambda: acc.get_localized_role_name())
    ask("description", lambda: acc.get_description())
    ask("states", lambda: sorted(s.value_nick for s in acc.get_state_set().get_states()))
    ask("attributes", lambda: dict(acc.get_attributes() or {}))
    ask("relations", lambda: [(r.get_relation_type().value_nick, r.get_n_targets())
                              for r in acc.get_relation_set() or []])
    ask("interfaces", lambda: list(acc.get_interfaces()))
    ask("parent", lambda: acc.get_parent())
    ask("index in parent", lambda: acc.get_index_in_parent())
    ask("child count", lambda: acc.get_child_count())
    ask("application", lambda: acc.get_application() is not None)
    ask("toolkit", lambda: acc.get_toolkit_name())
    # The parent's own facts, which a reader asks next.
    parent = out.get("parent")
    if isinstance(parent, A.Accessible):
        parent.clear_cache()
        ask("parent's name", lambda: parent.get_name())
        ask("parent's role", lambda: parent.get_role_name())
        ask("parent's child count", lambda: parent.get_child_count())
    n = out.get("child count")
    if isinstance(n, int):
        ask("children", lambda: [acc.get_child_at_index(i) for i in range(max(0, min(n, 4096)))])
        ask("child past the end", lambda: acc.get_child_at_index(n))
    component = acc.get_component_iface()
    if component is not None:
        for kind in (A.CoordType.SCREEN, A.CoordType.WINDOW):
            ask("extents %s" % kind.value_nick, lambda k=kind: tuple(
                getattr(A.Component.get_extents(component, k), f) for f in ("x", "y", "width", "height")))
            ask("accessible at point %s" % kind.value_nick,
                lambda k=kind: A.Component.get_accessible_at_point(component, 1, 1, k))
        ask("layer", lambda: A.Component.get_layer(component))
    value = acc.get_value_iface()
    if value is not None:
        V = A.Value
        ask("value", lambda: (V.get_current_value(value), V.get_minimum_value(value),
                              V.get_maximum_value(value), V.get_minimum_increment(value),
                              V.get_text(value)))
    action = acc.get_action_iface()
    if action is not None:
        Act = A.Action
        ask("actions", lambda: [(Act.get_action_name(action, i), Act.get_action_description(action, i),
                                 Act.get_key_binding(action, i))
                                for i in range(Act.get_n_actions(action))])
        ask("action past the end", lambda: Act.get_action_name(action, Act.get_n_actions(action)))
    text = acc.get_text_iface()
    if text is not None:
        T = A.Text
        ask("text", lambda: T.get_text(text, 0, -1))
        ask("character count", lambda: T.get_character_count(text))
        ask("caret", lambda: T.get_caret_offset(text))
        ask("character at 0", lambda: T.get_character_at_offset(text, 0))
        ask("character far out", lambda: T.get_character_at_offset(text, 1 << 20))
        for g in (A.TextGranularity.CHAR, A.TextGranularity.WORD, A.TextGranularity.LINE):
            ask("string at 0 by %s" % g.value_nick,
                lambda g=g: T.get_string_at_offset(text, 0, g).content)
            ask("string at -5 by %s" % g.value_nick,
                lambda g=g: T.get_string_at_offset(text, -5, g).content)
        ask("text backwards", lambda: T.get_text(text, 5, 2))
        ask("selections", lambda: T.get_n_selections(text))
    selection = acc.get_selection_iface()
    if selection is not None:
        S = A.Selection
        ask("selected", lambda: [S.get_selected_child(selection, i)
                                 for i in range(S.get_n_selected_children(selection))])
        ask("child 0 selected", lambda: S.is_child_selected(selection, 0))
        ask("child -1 selected", lambda: S.is_child_selected(selection, -1))
    return out

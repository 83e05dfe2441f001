"""Orca itself, for the tests that check what a screen reader says.

Orca runs on the case's own buses and display (atspi_harness.Buses sets
them in the environment), with settings of its own. What it says is read
from its debug log, a line at a time ("SPEECH OUTPUT" lines): Orca logs
each utterance before it hands it to a speech server, and runs here without
one, so that no sound device or speech daemon is needed and none can keep
it waiting. Debian's orca package; run with /usr/bin/python3.
"""

import os
import re
import shutil
import signal
import subprocess
import time

ORCA = shutil.which("orca") or "/usr/bin/orca"
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)?\{")


def available():
    return os.path.exists(ORCA)


class Orca:
    def __init__(self, folder):
        self.log_path = os.path.join(folder, "orca-debug.log")
        home = os.path.join(folder, "orca-home")
        os.makedirs(home, exist_ok=True)
        # Orca will not start beside another of the user's (it looks with
        # pgrep): each case's Orca stands alone on buses of its own, and
        # sees no other.
        tools = os.path.join(home, "bin")
        os.makedirs(tools, exist_ok=True)
        with open(os.path.join(tools, "pgrep"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(tools, "pgrep"), 0o755)
        env = dict(os.environ, HOME=home, PATH=tools + os.pathsep + os.environ.get("PATH", ""), XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_RUNTIME_DIR=home, GTK_A11Y="none", NO_AT_BRIDGE="1")
        # Never --replace: it would end any other Orca of the user's.
        args = ["--disable=braille", "--disable=braille-monitor",
                "-u", os.path.join(home, "prefs"), "--debug-file=" + self.log_path]
        # No speech server (its client module is left out: Orca then speaks
        # to none, and logs all the same); the log flushed line by line.
        launcher = ("import builtins, runpy, sys\n"
                    "sys.modules['speechd'] = None\n"
                    "_open = builtins.open\n"
                    "def _lines(f, mode='r', *a, **k):\n"
                    "    if mode == 'w' and str(f) == %r:\n"
                    "        return _open(f, mode, 1)\n"
                    "    return _open(f, mode, *a, **k)\n"
                    "builtins.open = _lines\n"
                    "sys.argv = [%r] + %r\n"
                    "runpy.run_path(%r, run_name='__main__')\n") % (self.log_path, ORCA, args, ORCA)
        self.out = open(os.path.join(folder, "orca.out"), "ab")
        self.proc = subprocess.Popen(["/usr/bin/python3", "-c", launcher], env=env,
                                     stdout=self.out, stderr=self.out, stdin=subprocess.DEVNULL)

    def output(self):
        with open(self.out.name, "rb") as f:
            return f.read().decode(errors="replace")

    def text(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Every utterance so far, in order."""
        return SPOKEN.findall(self.text())

    def mark(self):
        return len(self.spoken())

    def wait_ready(self, timeout=60.0):
        """Until Orca speaks (its greeting): it listens from then on."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.spoken():
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def said_after(self, mark, settle=0.3, timeout=10.0):
        """What it said since mark, once it has said something and then
        nothing more for `settle` seconds; the time of the first utterance
        (monotonic) or None."""
        deadline = time.monotonic() + timeout
        first = None
        count = mark
        quiet_since = time.monotonic()
        while time.monotonic() < deadline:
            said = self.spoken()
            if len(said) > count:
                count = len(said)
                quiet_since = time.monotonic()
                if first is None:
                    first = quiet_since
            elif first is not None and time.monotonic() - quiet_since >= settle:
                break
            time.sleep(0.01)
        return self.spoken()[mark:], first

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()

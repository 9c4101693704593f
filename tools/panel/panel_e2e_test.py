#!/usr/bin/env python3
"""zorvamx-panel end to end, in a detached tmux session of its own.

Keys flip switches and the registry follows; writes from outside (the way a
second terminal would make them with zorvamx-reg) and bypass changes of the
endpoint show on the screen; greyed-out controls take no keys; q and SIGTERM
end the panel with exit code 0; --setup fills in only what is missing. Every wait polls the screen or the registry
up to a loose bound and never measures speed.

Usage: panel_e2e_test.py --tmux TMUX --panel ZORVAMX-PANEL --reg ZORVAMX-REG
"""
import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT_S = 10
SETTINGS = r"HKLM\SOFTWARE\Halvorn\ZORVAAPO\Settings"
FX = (r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render"
      r"\{5f2e1c7a-3b9d-4e61-a8c4-0d7f2b9e6a13}\FxProperties")
SPEAKER_MODE = "{3ba0cd54-830f-4551-a6eb-f3eab68e3700},6"
RECORDING = "{3ba0cd54-830f-4551-a6eb-f3eab68e3700},26"
LABELS = ["Enhancement", "3D sound", "Automatic volume", "Restore defaults"]

parser = argparse.ArgumentParser()
parser.add_argument("--tmux", required=True)
parser.add_argument("--panel", required=True)
parser.add_argument("--reg", required=True)
options = parser.parse_args()


class Failure(Exception):
    pass


class Panel:
    """The panel in a tmux server on a private socket, on a fresh root."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.root = os.path.join(workdir, "registry")
        self.socket = os.path.join(workdir, "tmux.sock")
        self.exit_file = os.path.join(workdir, "panel.exit")
        self.env = dict(os.environ, ZORVAMX_REGISTRY_ROOT=self.root)
        self.env.setdefault("TERM", "xterm")  # for the tmux client; CI may have none

    def tmux(self, *args):
        return subprocess.run([options.tmux, "-S", self.socket, "-f", "/dev/null", *args],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=30)

    def reg(self, *args):
        result = subprocess.run([options.reg, *args], env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=30)
        return result

    def set_dword(self, key, name, value):
        result = self.reg("add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")
        if result.returncode != 0:
            raise Failure(f"zorvamx-reg add {name}: {result.stderr}")

    def dword(self, key, name):
        result = self.reg("query", key, "/v", name)
        match = re.search(r"REG_DWORD\s+(0x[0-9a-f]+)", result.stdout)
        return int(match.group(1), 16) if match else None

    def start(self):
        if os.path.exists(self.exit_file):
            os.remove(self.exit_file)
        command = (f"{shlex.quote(options.panel)}; "
                   f"echo $? > {shlex.quote(self.exit_file)}")
        result = self.tmux("new-session", "-d", "-x", "100", "-y", "30", "-s", "panel",
                           "sh", "-c", command)
        if result.returncode != 0:
            raise Failure(f"tmux new-session: {result.stderr}")

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "panel").stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "panel", *keys)

    def panel_pid(self):
        shell = self.tmux("list-panes", "-t", "panel", "-F", "#{pane_pid}").stdout.strip()
        with open(f"/proc/{shell}/task/{shell}/children") as children:
            return int(children.read().split()[0])

    def wait_for(self, what, predicate):
        """Polls the screen until `predicate(screen)` holds."""
        deadline = time.monotonic() + WAIT_S
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise Failure(f"screen never showed {what}; last screen:\n{screen}")
            time.sleep(0.05)

    def wait_for_dword(self, key, name, value):
        deadline = time.monotonic() + WAIT_S
        while self.dword(key, name) != value:
            if time.monotonic() > deadline:
                raise Failure(f"{name} never became {value} (is {self.dword(key, name)})")
            time.sleep(0.05)

    def wait_for_exit(self):
        deadline = time.monotonic() + WAIT_S
        while not os.path.exists(self.exit_file) or not open(self.exit_file).read().strip():
            if time.monotonic() > deadline:
                raise Failure("the panel did not end")
            time.sleep(0.05)
        return int(open(self.exit_file).read())

    def close(self):
        self.tmux("kill-server")


def row(screen, label):
    for line in screen.splitlines():
        if re.match(rf"\s*\[.\]\s+{re.escape(label)}\s", line + " "):
            return line
    return ""


def shows(switches=None, greyed=None, status=None, speaker=None, message=None):
    """A predicate over the screen: switch texts (ON/off), greyed flags by
    control, the status text and speaker-mode text, a message."""

    def predicate(screen):
        for label, value in zip(LABELS, switches or []):
            if value is not None and not re.search(rf"\s{value}(\s|$)", row(screen, label)):
                return False
        for label, flag in zip(LABELS, greyed or []):
            if flag is not None and ("greyed out" in row(screen, label)) != flag:
                return False
        if status and not re.search(rf"Status\s+{re.escape(status)}", screen):
            return False
        if speaker and not re.search(rf"Speaker mode\s+{re.escape(speaker)}\s*$", screen, re.M):
            return False
        return not message or message in screen

    return predicate


def scenario_keys_outside_writes_and_bypass(panel):
    run_setup(panel)
    panel.start()
    # The installer's defaults: main on, 3D and volume off, nothing to restore.
    screen = panel.wait_for("the installer defaults", shows(
        switches=["ON", "off", "off"], greyed=[False, False, False, True],
        status="Running", speaker="supported"))
    help_line = (r"zorvamx-reg add 'HKLM\SOFTWARE\Halvorn\ZORVAAPO\Settings' "
                 r"/v ZorvaEnabled /t REG_DWORD /d 0 /f")
    if help_line not in screen:
        raise Failure(f"no help line for a second terminal:\n{screen}")

    # A key flips the switch in the registry, and the screen follows.
    panel.keys("2")
    panel.wait_for_dword(SETTINGS, "Zorva3dEnabled", 1)
    panel.wait_for("3D on after key 2", shows(switches=["ON", "ON", "off"],
                                             greyed=[False, False, False, False]))

    # A write from outside shows; with the main switch off, 3D and volume
    # grey out and their keys do nothing.
    panel.set_dword(SETTINGS, "ZorvaEnabled", 0)
    panel.wait_for("the main switch off", shows(switches=["off", "ON", "off"],
                                                greyed=[False, True, True, False]))
    panel.keys("2")
    panel.wait_for("the refusal of key 2", shows(message="greyed out: cannot flip 3D sound"))
    if panel.dword(SETTINGS, "Zorva3dEnabled") != 1:
        raise Failure("a greyed-out control changed the registry")

    # Restore defaults writes all three switches.
    panel.keys("r")
    panel.wait_for("the defaults restored", shows(switches=["ON", "off", "off"],
                                                  greyed=[False, False, False, True]))
    for name, value in [("ZorvaEnabled", 1), ("Zorva3dEnabled", 0), ("ZorvaAutoVolumeEnabled", 0)]:
        panel.wait_for_dword(SETTINGS, name, value)

    # A recording stream bypasses the enhancement: everything greys out.
    panel.set_dword(FX, RECORDING, 1)
    panel.wait_for("the recording-stream bypass", shows(
        greyed=[True, True, True, True], status="Bypassed: a recording stream is active",
        speaker="supported"))
    panel.keys("1")
    panel.wait_for("the refusal of key 1", shows(message="greyed out: cannot flip the enhancement"))
    if panel.dword(SETTINGS, "ZorvaEnabled") != 1:
        raise Failure("a key changed the registry while the enhancement was bypassed")
    panel.set_dword(FX, RECORDING, 0)
    panel.wait_for("the end of the recording bypass", shows(
        greyed=[False, False, False, True], status="Running"))

    # An unsupported speaker configuration, and back.
    panel.set_dword(FX, SPEAKER_MODE, 0)
    panel.wait_for("the speaker-mode bypass", shows(
        greyed=[True, True, True, True], speaker="not supported",
        status="Bypassed: speaker configuration not supported"))
    panel.set_dword(FX, SPEAKER_MODE, 1)
    panel.wait_for("speaker mode supported again", shows(speaker="supported", status="Running"))

    panel.keys("q")
    code = panel.wait_for_exit()
    if code != 0:
        raise Failure(f"q: exit code {code}")


def run_setup(panel):
    setup = subprocess.run([options.panel, "--setup"], env=panel.env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=30)
    if setup.returncode != 0:
        raise Failure(f"--setup failed: {setup.stderr}")


def scenario_setup_only_adds_what_is_missing(panel):
    run_setup(panel)
    panel.set_dword(SETTINGS, "ZorvaEnabled", 0)
    panel.set_dword(FX, RECORDING, 7)
    # A value of another type is the user's too.
    panel.reg("add", SETTINGS, "/v", "3DSoundTarget", "/t", "REG_SZ", "/d", "left", "/f")
    panel.reg("delete", SETTINGS, "/v", "Zorva3dEnabled", "/f")
    run_setup(panel)
    kept = {name: panel.dword(SETTINGS, name) for name in ("ZorvaEnabled", "Zorva3dEnabled")}
    if kept != {"ZorvaEnabled": 0, "Zorva3dEnabled": 0}:
        raise Failure(f"setup did not keep or restore the settings: {kept}")
    if panel.dword(FX, RECORDING) != 7:
        raise Failure("setup overwrote the endpoint's recording-stream value")
    if "REG_SZ    left" not in panel.reg("query", SETTINGS, "/v", "3DSoundTarget").stdout:
        raise Failure("setup overwrote a value of another type")


def scenario_sigterm_ends_cleanly(panel):
    # No setup: with the keys absent the library shows its own defaults.
    panel.start()
    panel.wait_for("the absent-key defaults", shows(switches=["ON", "ON", "ON"], status="Running"))
    os.kill(panel.panel_pid(), signal.SIGTERM)
    code = panel.wait_for_exit()
    if code != 0:
        raise Failure(f"SIGTERM: exit code {code}")


def scenario_refuses_to_run_without_a_terminal(panel):
    # Input at end of file once made the wait loop spin at full speed.
    try:
        result = subprocess.run([options.panel], env=panel.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("without a terminal the panel did not exit")
    if result.returncode == 0 or "needs a terminal" not in result.stderr:
        raise Failure(f"without a terminal: exit {result.returncode}, stderr {result.stderr!r}")


failed = 0
for scenario in (scenario_keys_outside_writes_and_bypass, scenario_setup_only_adds_what_is_missing,
                 scenario_sigterm_ends_cleanly, scenario_refuses_to_run_without_a_terminal):
    workdir = tempfile.mkdtemp(prefix="zorvamx-panel-e2e-")
    panel = Panel(workdir)
    try:
        scenario(panel)
        print(f"ok   {scenario.__name__}")
    except Failure as failure:
        failed += 1
        print(f"FAIL {scenario.__name__}: {failure}")
    finally:
        panel.close()
        shutil.rmtree(workdir, ignore_errors=True)
sys.exit(1 if failed else 0)

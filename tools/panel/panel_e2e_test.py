#!/usr/bin/env python3
"""zorvamx-panel end to end, in a detached tmux session of its own.

Keys flip switches and the registry follows; writes from outside (the way a
second terminal would make them with zorvamx-reg) and bypass changes of the
endpoint show on the screen; greyed-out controls take no keys; q and SIGTERM
end the panel with exit code 0; --setup fills in only what is missing. A
missing or deleted settings key is said plainly and followed once it exists
again; a key that cannot be watched (an inotify limit reached) is said to
be so, with the limit to raise; a root outside ASCII shows as written; a
small window says so, asks for the one size in which the panel draws, and
takes no key but q; a terminal that cannot place text is refused. Every wait polls the screen or
the registry until the whole expected outcome is there, up to a loose bound,
and never measures speed. Every panel runs in a tmux server of its own, so no
session start can reach a server that is exiting after the last one.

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

# Loose on purpose: the test shares the machine with sanitizer builds.
WAIT_S = 60
SETTINGS = r"HKLM\SOFTWARE\Halvorn\ZORVAAPO\Settings"
FX = (r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render"
      r"\{5f2e1c7a-3b9d-4e61-a8c4-0d7f2b9e6a13}\FxProperties")
SPEAKER_MODE = "{3ba0cd54-830f-4551-a6eb-f3eab68e3700},6"
RECORDING = "{3ba0cd54-830f-4551-a6eb-f3eab68e3700},26"
LABELS = ["Enhancement", "3D sound", "Automatic volume", "Restore defaults"]
SAMPLE_ENDPOINT = "{0.0.0.00000000}.{5f2e1c7a-3b9d-4e61-a8c4-0d7f2b9e6a13}"

parser = argparse.ArgumentParser()
parser.add_argument("--tmux", required=True)
parser.add_argument("--panel", required=True)
parser.add_argument("--reg", required=True)
options = parser.parse_args()


class Failure(Exception):
    pass


class Panel:
    """The panel on a fresh root, each start in a tmux server on a socket of
    its own: a server whose last session ended exits, and a new session sent
    to it then would fail. The sockets are named (-L), in tmux's own folder:
    a socket's path has a length limit that a deep TMPDIR would pass."""

    def __init__(self, workdir, root_name="registry"):
        self.workdir = workdir
        self.root = os.path.join(workdir, root_name)
        self.sockets = []
        self.exit_file = os.path.join(workdir, "panel.exit")
        self.env = dict(os.environ, ZORVAMX_REGISTRY_ROOT=self.root)
        self.env.setdefault("TERM", "xterm")  # for the tmux client; CI may have none
        # Text outside ASCII is drawn only in a UTF-8 locale.
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def tmux(self, *args, socket=None):
        socket = socket or self.sockets[-1]
        return subprocess.run([options.tmux, "-u", "-L", socket, "-f", "/dev/null", *args],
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

    def start(self, columns=100, rows=30, term=None, no_color=False, locale=None, launcher=""):
        """`launcher`: shell words that run the panel, given as their last
        word, in place of running it directly."""
        if os.path.exists(self.exit_file):
            os.remove(self.exit_file)
        prefix = f"TERM={shlex.quote(term)} " if term else ""
        if locale:
            prefix += f"LANG={locale} LC_ALL={locale} "
        if no_color:
            prefix += "NO_COLOR=1 "
        command = (f"{prefix}{launcher}{shlex.quote(options.panel)} "
                   f"2>{shlex.quote(self.exit_file)}.err; "
                   f"echo $? > {shlex.quote(self.exit_file)}")
        self.sockets.append(f"{os.path.basename(self.workdir)}-{len(self.sockets)}")
        result = self.tmux("new-session", "-d", "-x", str(columns), "-y", str(rows), "-s", "panel",
                           "sh", "-c", command)
        if result.returncode != 0:
            raise Failure(f"tmux new-session: {result.stderr}")

    def screen(self, escapes=False):
        return self.tmux("capture-pane", *(["-e"] if escapes else []), "-p", "-t", "panel").stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "panel", *keys)

    def panel_pid(self):
        shell = self.tmux("list-panes", "-t", "panel", "-F", "#{pane_pid}").stdout.strip()
        with open(f"/proc/{shell}/task/{shell}/children") as children:
            return int(children.read().split()[0])

    def wait_for(self, what, predicate):
        """Polls the screen until `predicate(screen)` holds; build it with
        `shows` naming every piece the checks after the wait look at, as a
        screen being drawn shows some lines before others."""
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
        for socket in self.sockets:
            self.tmux("kill-server", socket=socket)  # most have ended with their panel


def row(screen, label):
    for line in screen.splitlines():
        if re.match(rf"\s*\[.\]\s+{re.escape(label)}\s", line + " "):
            return line
    return ""


def endpoint_lines(screen):
    """The lines of the Endpoint entry, stripped: its first and the ones it
    wraps onto, up to the Registry entry."""
    lines = [line.strip() for line in screen.splitlines()]
    start = next((i for i, line in enumerate(lines) if line.startswith("Endpoint")), None)
    end = next((i for i, line in enumerate(lines) if line.startswith("Registry")), None)
    if start is None or end is None or end <= start:
        return []
    return lines[start:end]


def shows(switches=None, greyed=None, status=None, speaker=None, message=None, texts=(),
          flat_texts=(), wrapped_texts=(), rows=(), endpoint=False):
    """A predicate over the screen that holds once all of these are there:
    switch texts (ON/off), greyed flags by control, the status text and
    speaker-mode text, a message, more texts, texts in the screen with its
    white space folded to single spaces, texts that may be wrapped anywhere
    (compared with all white space taken out of both), the rows of these
    controls, and the whole endpoint identifier."""

    def predicate(screen):
        if any(text not in screen for text in texts):
            return False
        flat = " ".join(screen.split())
        if any(text not in flat for text in flat_texts):
            return False
        unwrapped = "".join(screen.split())
        if any("".join(text.split()) not in unwrapped for text in wrapped_texts):
            return False
        if any(not row(screen, label) for label in rows):
            return False
        if endpoint:
            entry = endpoint_lines(screen)
            if not entry or "".join(entry).split(None, 1)[-1] != SAMPLE_ENDPOINT:
                return False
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


def printed_command(panel, *words):
    """The line of `zorvamx-panel --commands` that holds all of these words."""
    commands = subprocess.run([options.panel, "--commands"], env=panel.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    for line in commands.stdout.splitlines():
        if all(word in line for word in words):
            return line.strip()
    raise Failure(f"--commands printed no line with {words}: {commands.stdout!r}")


def run_pasted(panel, command):
    """Runs a printed command as a user pastes it: in a shell, from another
    folder."""
    result = subprocess.run(["sh", "-c", command], env=panel.env, cwd="/",
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Failure(f"the printed command {command!r} failed: {result.stderr}")


def scenario_keys_outside_writes_and_bypass(panel):
    run_setup(panel)
    panel.start()
    # The installer's defaults: main on, 3D and volume off, nothing to restore;
    # the screen shows the commands for a second terminal (wrapped as the
    # window needs; a checkout's path can be of any length).
    switch_off = printed_command(panel, " add ", "ZorvaEnabled")
    panel.wait_for("the installer defaults and the help line", shows(
        switches=["ON", "off", "off"], greyed=[False, False, False, True],
        status="Running", speaker="supported", wrapped_texts=[switch_off]))

    # A key flips the switch in the registry, and the screen follows.
    panel.keys("2")
    panel.wait_for_dword(SETTINGS, "Zorva3dEnabled", 1)
    panel.wait_for("3D on after key 2", shows(switches=["ON", "ON", "off"],
                                             greyed=[False, False, False, False]))

    # A write from outside, pasted from the panel's own line, shows; with the
    # main switch off, 3D and volume grey out and their keys do nothing.
    run_pasted(panel, switch_off)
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
    run_setup(panel)
    panel.start()
    panel.wait_for("the panel running", shows(status="Running"))
    os.kill(panel.panel_pid(), signal.SIGTERM)
    code = panel.wait_for_exit()
    if code != 0:
        raise Failure(f"SIGTERM: exit code {code}")


def scenario_refuses_to_run_without_a_terminal(panel):
    # Input at end of file once made the wait loop spin at full speed.
    try:
        result = subprocess.run([options.panel], env=panel.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=WAIT_S)
    except subprocess.TimeoutExpired:
        raise Failure("without a terminal the panel did not exit")
    if result.returncode == 0 or "needs a terminal" not in result.stderr:
        raise Failure(f"without a terminal: exit {result.returncode}, stderr {result.stderr!r}")


def scenario_missing_and_deleted_settings_key(panel):
    # An empty root: the panel says what is wrong and what to run, and the
    # keys change nothing. Wide, so that the command is on one line whatever
    # the checkout's path; that it is the whole command shows when it runs.
    panel.start(columns=1000)
    screen = panel.wait_for("the missing key with the full command", shows(
        message="settings key not found: run", switches=["?", "?", "?"],
        flat_texts=["run `ZORVAMX_REGISTRY_ROOT=", " --setup`"]))
    flat = " ".join(screen.split())
    panel.keys("2")
    panel.wait_for("the refusal without a key", shows(message="nothing to change without"))
    if os.path.exists(os.path.join(panel.root, "SOFTWARE")):
        raise Failure("a key press wrote to a registry without the settings key")

    # The command it printed, run as pasted, brings the panel to life.
    pasted = re.search(r"`([^`]*)`", flat).group(1)
    setup = subprocess.run(["sh", "-c", pasted], env=dict(panel.env, ZORVAMX_REGISTRY_ROOT=""),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    if setup.returncode != 0:
        raise Failure(f"the printed setup command failed: {setup.stderr}")
    panel.wait_for("the key found", shows(switches=["ON", "off", "off"], status="Running"))
    panel.keys("2")
    panel.wait_for_dword(SETTINGS, "Zorva3dEnabled", 1)

    # Deleted while the panel runs: said, and followed again once made anew.
    if panel.reg("delete", SETTINGS, "/f").returncode != 0:
        raise Failure("could not delete the settings key")
    panel.wait_for("the deleted key", shows(message="the settings key was deleted",
                                            switches=["?", "?", "?"]))
    panel.set_dword(SETTINGS, "ZorvaEnabled", 0)
    panel.wait_for("the key made again", shows(switches=["off", "ON", "ON"], status="Running"))
    panel.keys("1")
    panel.wait_for_dword(SETTINGS, "ZorvaEnabled", 1)
    panel.wait_for("the new key followed", shows(switches=["ON", None, None]))
    panel.keys("q")
    if panel.wait_for_exit() != 0:
        raise Failure("q after the key came back: non-zero exit")


def scenario_root_outside_ascii(panel):
    run_setup(panel)
    panel.start()
    # Shown as written: a root in another form never matches.
    panel.wait_for("the panel running on its root", shows(status="Running",
                                                         wrapped_texts=[panel.root]))
    export = printed_command(panel, "export ZORVAMX_REGISTRY_ROOT=")
    printed = subprocess.run(["sh", "-c", export + ' && printf %s "$ZORVAMX_REGISTRY_ROOT"'],
                             capture_output=True, text=True, timeout=30)
    if printed.stdout != panel.root:
        raise Failure(f"the printed export line leads to {printed.stdout!r}: {export!r}")
    # In the C locale the root's bytes are written as they are, not as '?'.
    panel.keys("q")
    panel.wait_for_exit()
    panel.start(locale="C")
    panel.wait_for("the root in the C locale", shows(status="Running",
                                                     wrapped_texts=[panel.root]))


def scenario_small_window(panel):
    run_setup(panel)
    panel.start(columns=60, rows=15)
    # Every row and the note that there is more below.
    panel.wait_for("the panel at 60x15", shows(status="Running", rows=LABELS,
                                                texts=["more below"]))
    panel.tmux("resize-window", "-t", "panel", "-x", "40", "-y", "8")
    panel.wait_for("the too-small notice", shows(texts=["window too small"]))
    panel.tmux("resize-window", "-t", "panel", "-x", "60", "-y", "30")
    screen = panel.wait_for("the panel again with its endpoint", shows(
        status="Running", rows=LABELS, endpoint=True))
    # The endpoint identifier breaks at a '.', '-' or '}', never mid-word.
    first = endpoint_lines(screen)[0].split(None, 1)[1]
    if not first.endswith((".", "-", "}")):
        raise Failure(f"the endpoint breaks mid-word: {first!r}")
    panel.keys("q")
    if panel.wait_for_exit() != 0:
        raise Failure("q in a small window: non-zero exit")


def asked_size(screen):
    """The size that the too-small notice asks for, as (columns, rows)."""
    match = re.search(r"make it at least (\d+)x(\d+)", " ".join(screen.split()))
    return (int(match.group(1)), int(match.group(2))) if match else None


def scenario_too_small_window_takes_only_q(panel):
    run_setup(panel)
    panel.start(columns=80, rows=30)
    panel.wait_for("the panel running", shows(status="Running", switches=["ON", "off", "off"]))
    # However small, the window is asked for one size: the least in which
    # the panel draws. One row less is still too small.
    asked = set()
    for columns, rows in ((20, 5), (39, 20), (10, 30)):
        panel.tmux("resize-window", "-t", "panel", "-x", str(columns), "-y", str(rows))
        screen = panel.wait_for(f"the too-small notice at {columns}x{rows}", lambda screen: (
            f"({columns}x{rows})" in " ".join(screen.split()) and asked_size(screen)))
        asked.add(asked_size(screen))
    if len(asked) != 1:
        raise Failure(f"the too-small notice asks for more than one size: {sorted(asked)}")
    columns, rows = asked.pop()
    panel.tmux("resize-window", "-t", "panel", "-x", str(columns), "-y", str(rows - 1))
    panel.wait_for(f"the too-small notice at {columns}x{rows - 1}", shows(
        flat_texts=[f"({columns}x{rows - 1}): make it at least {columns}x{rows}"]))
    panel.tmux("resize-window", "-t", "panel", "-x", str(columns), "-y", str(rows))
    panel.wait_for(f"the panel at the size it asked for, {columns}x{rows}", shows(
        status="Running", rows=LABELS, switches=["ON", "off", "off"]))

    # Too small again: the commands it does not show do nothing, and q
    # still quits. The keys are read in order, so when the panel has ended
    # on q, every key before it has been taken.
    panel.tmux("resize-window", "-t", "panel", "-x", "30", "-y", "10")
    panel.wait_for("the too-small notice", shows(texts=["window too small"]))
    panel.keys("1", "2", "3", "r", "e", "d", "a", "q")
    if panel.wait_for_exit() != 0:
        raise Failure("q in a too-small window: non-zero exit")
    values = {name: panel.dword(SETTINGS, name)
              for name in ("ZorvaEnabled", "Zorva3dEnabled", "ZorvaAutoVolumeEnabled")}
    if values != {"ZorvaEnabled": 1, "Zorva3dEnabled": 0, "ZorvaAutoVolumeEnabled": 0}:
        raise Failure(f"keys in a too-small window changed the registry: {values}")


# Foreground or background colours (30-37, 40-47, 90-107, 38;5;N and 48;5;N),
# as tmux writes them with capture-pane -e.
COLOUR = re.compile(r"\x1b\[(?:[0-9]*;)*(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38;5|48;5)(?=[;m])[0-9;]*m")


def scenario_no_color(panel):
    run_setup(panel)
    for no_color, coloured in ((False, True), (True, False)):
        panel.start(no_color=no_color)
        # The ON is the text drawn in colour when there is colour.
        panel.wait_for("the panel running", shows(status="Running", switches=["ON", None, None]))
        screen = panel.screen(escapes=True)
        if bool(COLOUR.search(screen)) != coloured:
            raise Failure(f"NO_COLOR={'1' if no_color else ''}: colours {'missing' if coloured else 'shown'}:"
                          f" {screen[:400]!r}")
        panel.keys("q")
        if panel.wait_for_exit() != 0:
            raise Failure(f"NO_COLOR={'1' if no_color else ''}: q: non-zero exit")


class Skipped(Exception):
    pass


def scenario_says_when_it_cannot_watch(panel):
    # A user namespace of its own lets the panel meet an inotify limit of 0.
    # The key is there and is read; the screen says that it cannot be
    # watched and which limit to raise, never that the key is missing.
    unshare = shutil.which("unshare")
    if unshare is None or subprocess.run([unshare, "-U", "-r", "true"],
                                         capture_output=True).returncode != 0:
        raise Skipped("no user namespaces here, which it needs to meet an inotify limit of 0")
    run_setup(panel)
    for limit, raise_what in (("max_inotify_instances", "fs.inotify.max_user_instances"),
                              ("max_inotify_watches", "fs.inotify.max_user_watches")):
        script = f'echo 0 > /proc/sys/user/{limit} && exec "$0"'
        panel.start(columns=200, launcher=f"{shlex.quote(unshare)} -U -r sh -c {shlex.quote(script)} ")
        screen = panel.wait_for(f"the watch refused at {limit} 0", shows(
            switches=["ON", "off", "off"],
            flat_texts=["the registry cannot be watched", f"(raise {raise_what})"]))
        if "not found" in screen:
            raise Failure(f"{limit} 0: the panel calls the key missing:\n{screen}")
        panel.keys("q")
        if panel.wait_for_exit() != 0:
            raise Failure(f"q at {limit} 0: non-zero exit")


def scenario_refused_root(panel):
    # A root that is refused is said as that, not as a missing key.
    panel.start(columns=200, launcher="env ZORVAMX_REGISTRY_ROOT=relative/registry ")
    screen = panel.wait_for("the refused root", shows(flat_texts=[
        "the registry cannot be used: ZORVAMX_REGISTRY_ROOT must be an absolute path, "
        "not 'relative/registry'"]))
    if "not found" in screen:
        raise Failure(f"a refused root is called a missing key:\n{screen}")
    panel.keys("q")
    if panel.wait_for_exit() != 0:
        raise Failure("q with a refused root: non-zero exit")


def scenario_dumb_terminal(panel):
    panel.start(term="dumb")
    code = panel.wait_for_exit()
    with open(panel.exit_file + ".err") as err:
        message = err.read()
    if code == 0 or "cannot place text" not in message:
        raise Failure(f"TERM=dumb: exit {code}, stderr {message!r}")


failed = 0
for scenario in (scenario_keys_outside_writes_and_bypass, scenario_setup_only_adds_what_is_missing,
                 scenario_sigterm_ends_cleanly, scenario_refuses_to_run_without_a_terminal,
                 scenario_missing_and_deleted_settings_key, scenario_root_outside_ascii,
                 scenario_small_window, scenario_too_small_window_takes_only_q, scenario_no_color,
                 scenario_dumb_terminal, scenario_says_when_it_cannot_watch, scenario_refused_root):
    workdir = tempfile.mkdtemp(prefix="zorvamx-panel-e2e-")
    root_name = "r\u00ebg-\u00fc" if scenario is scenario_root_outside_ascii else "registry"
    panel = Panel(workdir, root_name)
    try:
        scenario(panel)
        print(f"ok   {scenario.__name__}")
    except Skipped as reason:
        print(f"skip {scenario.__name__}: {reason}")
    except Failure as failure:
        failed += 1
        print(f"FAIL {scenario.__name__}: {failure}")
    finally:
        panel.close()
        shutil.rmtree(workdir, ignore_errors=True)
sys.exit(1 if failed else 0)

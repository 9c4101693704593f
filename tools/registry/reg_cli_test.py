#!/usr/bin/env python3
"""zorvamx-reg as users run it, on a fresh registry root per case.

Bad input must end with a non-zero exit and a clear message on stderr, and
leave the registry exactly as it was (nothing written, nothing outside the
root). Good input must round-trip through query in reg's layout, and watch
must report a change and end cleanly on SIGINT or SIGTERM.

Usage: reg_cli_test.py PATH/TO/zorvamx-reg
"""
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

REG = sys.argv[1]
SETTINGS = r"HKLM\SOFTWARE\Halvorn\ZORVAAPO\Settings"
WAIT_S = 10  # a loose bound for anything to happen, never a speed check

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


class Root:
    """A registry root inside a folder of its own, so escapes can be seen."""

    def __enter__(self):
        self.outer = tempfile.mkdtemp(prefix="zorvamx-reg-test-")
        self.path = os.path.join(self.outer, "root")
        os.mkdir(self.path)
        self.env = dict(os.environ, ZORVAMX_REGISTRY_ROOT=self.path)
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.outer, ignore_errors=True)

    def run(self, *args):
        return subprocess.run([REG, *args], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)

    def tree(self):
        result = self.run("query", "HKLM", "/s")
        return result.stdout


def prepared_root():
    root = Root().__enter__()
    for name, data in [("ZorvaEnabled", "1"), ("Zorva3dEnabled", "0")]:
        result = root.run("add", SETTINGS, "/v", name, "/t", "REG_DWORD", "/d", data, "/f")
        assert result.returncode == 0, result.stderr
    return root


def add_enabled(*data_args):
    return ["add", SETTINGS, "/v", "ZorvaEnabled", *data_args]


# (arguments, exit code, part of the message on stderr)
BAD_INPUT = [
    ([], 2, "Missing command"),
    (["frobnicate", SETTINGS], 2, "Unknown command 'frobnicate'"),
    (["add"], 2, "Missing key name"),
    (["query", r"HKCU\SOFTWARE\Halvorn\ZORVAAPO\Settings"], 2, "root must be HKLM"),
    (["add", r"HKCU\SOFTWARE\Halvorn\ZORVAAPO\Settings", "/v", "ZorvaEnabled", "/t", "REG_DWORD",
      "/d", "0", "/f"], 2, "root must be HKLM"),
    (["add", "HKLMSOFTWAREHalvornZORVAAPOSettings", "/f"], 2, "quote the key"),
    (add_enabled("/t", "REG_QWORD", "/d", "0", "/f"), 2, "Unknown type 'REG_QWORD'"),
    (add_enabled("/t", "REG_DWORD", "/d", "4294967296", "/f"), 2, "does not fit in 32 bits"),
    (add_enabled("/t", "REG_DWORD", "/d", "-2147483649", "/f"), 2, "does not fit in 32 bits"),
    (add_enabled("/t", "REG_DWORD", "/d", "zero", "/f"), 2, "expected a decimal number"),
    (add_enabled("/t", "REG_DWORD", "/d", "0x", "/f"), 2, "expected a decimal number"),
    (add_enabled("/t", "REG_BINARY", "/d", "0g", "/f"), 2, "even number of hexadecimal"),
    (add_enabled("/t", "REG_BINARY", "/d", "123", "/f"), 2, "even number of hexadecimal"),
    (add_enabled("/t", "REG_DWORD", "/f"), 2, "Missing /d"),
    (add_enabled("/t"), 2, "Missing data after '/t'"),
    (["add", SETTINGS, "/d", "1", "/f"], 2, "need a value name"),
    (["add", r"HKLM\SOFTWARE\..\..\escaped", "/f"], 2, "'..'"),
    (["add", r"HKLM\..\escaped", "/v", "x", "/d", "1", "/f"], 2, "'..'"),
    (["add", r"HKLM\SOFTWARE\\escaped", "/f"], 2, "empty"),
    (["delete", "HKLM", "/f"], 2, "root key itself"),
    (["query", SETTINGS, "/f"], 2, "'/f' is not valid for 'query'"),
    # Refusals without /f: stdin is no terminal to ask on.
    (add_enabled("/t", "REG_DWORD", "/d", "0"), 1, "add /f to overwrite"),
    (["delete", SETTINGS, "/v", "ZorvaEnabled"], 1, "add /f to confirm"),
    (["delete", SETTINGS], 1, "add /f to confirm"),
    # Names that are not there.
    (["query", SETTINGS, "/v", "NoSuchValue"], 1, "unable to find"),
    (["query", r"HKLM\SOFTWARE\NoSuchKey"], 1, "unable to find"),
    (["delete", SETTINGS, "/v", "NoSuchValue", "/f"], 1, "unable to find"),
    (["delete", r"HKLM\SOFTWARE\NoSuchKey", "/f"], 1, "unable to find"),
    (["watch", r"HKLM\SOFTWARE\NoSuchKey"], 1, "unable to find"),
    # A key may not take the name of a value that is already there.
    (["add", SETTINGS + r"\ZorvaEnabled", "/f"], 1, "Could not create the key"),
]


def test_bad_input():
    for args, code, message in BAD_INPUT:
        root = prepared_root()
        try:
            before = root.tree()
            result = root.run(*args)
            label = " ".join(args) or "(no arguments)"
            check(result.returncode == code,
                  f"{label}: exit {result.returncode}, expected {code}")
            check(message in result.stderr, f"{label}: stderr {result.stderr!r} lacks {message!r}")
            check(result.stdout.strip() == "", f"{label}: printed {result.stdout!r}")
            check(root.tree() == before, f"{label}: the registry changed")
            check(os.listdir(root.outer) == ["root"], f"{label}: wrote outside the root")
        finally:
            root.__exit__()


# (type, data, as query shows it)
ROUND_TRIPS = [
    ("REG_DWORD", "0", "0x0"),
    ("REG_DWORD", "4294967295", "0xffffffff"),
    ("REG_DWORD", "-1", "0xffffffff"),
    ("REG_DWORD", "0x10", "0x10"),
    ("REG_SZ", "two words", "two words"),
    ("REG_SZ", "", ""),
    ("REG_BINARY", "00ff10", "00FF10"),
]


def test_round_trips():
    with Root() as root:
        for type_name, data, shown in ROUND_TRIPS:
            added = root.run("add", SETTINGS, "/v", "Probe", "/t", type_name, "/d", data, "/f")
            check(added.returncode == 0, f"add {type_name} {data!r}: {added.stderr}")
            query = root.run("query", SETTINGS, "/v", "probe")
            expected = f"\n{'HKEY_LOCAL_MACHINE' + SETTINGS[4:]}\n    Probe    {type_name}    {shown}\n\n"
            check(query.stdout == expected, f"query {type_name} {data!r}: {query.stdout!r}")

        # Without /v, add makes a key and delete /f removes the tree.
        check(root.run("add", SETTINGS + r"\Sub\Deeper").returncode == 0, "add key")
        listing = root.run("query", SETTINGS).stdout
        check(r"HKEY_LOCAL_MACHINE\SOFTWARE\Halvorn\ZORVAAPO\Settings\Sub" in listing,
              f"query lists the subkey: {listing!r}")
        check(root.run("delete", SETTINGS + r"\Sub", "/f").returncode == 0, "delete key tree")
        check(root.run("query", SETTINGS + r"\Sub\Deeper").returncode == 1, "tree gone")
        check(root.run("delete", SETTINGS, "/v", "Probe", "/f").returncode == 0, "delete value")
        check(root.run("query", SETTINGS, "/v", "Probe").returncode == 1, "value gone")


def read_lines(stream, lines):
    for line in stream:
        lines.put(line)


def test_watch_ends_cleanly_on(signal_number):
    with Root() as root:
        root.run("add", SETTINGS, "/f")
        watch = subprocess.Popen([REG, "watch", SETTINGS], env=root.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        out, err = queue.Queue(), queue.Queue()
        threading.Thread(target=read_lines, args=(watch.stdout, out), daemon=True).start()
        threading.Thread(target=read_lines, args=(watch.stderr, err), daemon=True).start()
        name = signal.Signals(signal_number).name
        try:
            started = err.get(timeout=WAIT_S)
            check("Watching" in started, f"watch {name}: first stderr line {started!r}")
            root.run("add", SETTINGS, "/v", "ZorvaEnabled", "/t", "REG_DWORD", "/d", "5", "/f")
            line = out.get(timeout=WAIT_S)
            check("ZorvaEnabled = REG_DWORD 0x5" in line, f"watch {name}: reported {line!r}")
            watch.send_signal(signal_number)
            check(watch.wait(timeout=WAIT_S) == 0, f"watch {name}: exit {watch.returncode}")
        except queue.Empty:
            check(False, f"watch {name}: no line within {WAIT_S} s")
        finally:
            if watch.poll() is None:
                watch.kill()
                watch.wait()


def test_watch_says_why_it_cannot_watch():
    # A user namespace of its own lets the tool meet an inotify watch limit of 0.
    unshare = shutil.which("unshare")
    if unshare is None or subprocess.run([unshare, "-U", "-r", "true"]).returncode != 0:
        print("skipped: no user namespaces for the watch-limit check")
        return
    with Root() as root:
        root.run("add", SETTINGS, "/f")
        result = subprocess.run(
            [unshare, "-U", "-r", "sh", "-c",
             'echo 0 > /proc/sys/user/max_inotify_watches && exec "$0" watch "$1"', REG, SETTINGS],
            env=root.env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT_S)
        check(result.returncode == 1, f"watch at the watch limit: exit {result.returncode}")
        check("cannot be watched: No space left on device" in result.stderr,
              f"watch at the watch limit: stderr {result.stderr!r}")


test_bad_input()
test_round_trips()
test_watch_says_why_it_cannot_watch()
for signal_number in (signal.SIGINT, signal.SIGTERM):
    test_watch_ends_cleanly_on(signal_number)

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all zorvamx-reg checks passed")

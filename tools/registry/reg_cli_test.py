#!/usr/bin/env python3
"""zorvamx-reg as users run it, on a fresh registry root per case.

Bad input must end with a non-zero exit and a clear message on stderr, and
leave the registry exactly as it was (nothing written, nothing outside the
root). Good input must round-trip through query in reg's layout; export,
delete and import must give back the tree byte for byte; a malformed .reg
file must change nothing; watch must report a change and end cleanly on
SIGINT or SIGTERM.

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

from reg_test_root import WAIT_S, ScratchRoot, check, failures

REG = sys.argv[1]
if len(sys.argv) == 4 and sys.argv[2] == "--full-disk":
    pass  # handled at the end, once everything is defined
SETTINGS = r"HKLM\SOFTWARE\Halvorn\ZORVAAPO\Settings"


class Root(ScratchRoot):
    """A registry root inside a folder of its own, so escapes can be seen."""

    def __init__(self):
        super().__init__(REG, "zorvamx-reg-test-")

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
    ([], 1, "Missing command"),
    (["frobnicate", SETTINGS], 1, "Unknown command 'frobnicate'"),
    (["add"], 1, "Missing key name"),
    (["query", r"HKCU\SOFTWARE\Halvorn\ZORVAAPO\Settings"], 1, "root must be HKLM"),
    (["add", r"HKCU\SOFTWARE\Halvorn\ZORVAAPO\Settings", "/v", "ZorvaEnabled", "/t", "REG_DWORD",
      "/d", "0", "/f"], 1, "root must be HKLM"),
    (["add", "HKLMSOFTWAREHalvornZORVAAPOSettings", "/f"], 1, "quote the key"),
    (add_enabled("/t", "REG_WORD", "/d", "0", "/f"), 1, "Unknown type 'REG_WORD'"),
    (add_enabled("/t", "/d", "1", "/f"), 1, "'/t' needs a type"),
    (add_enabled("/t", "REG_QWORD", "/d", "0x10000000000000000", "/f"), 1, "fit in 64 bits"),
    (add_enabled("/t", "REG_MULTI_SZ", "/d", r"a\0\0b", "/f"), 1, "empty string"),
    (add_enabled("/t", "REG_MULTI_SZ", "/s", "ab", "/d", "a", "/f"), 1, "one character"),
    (add_enabled("/t", "REG_FULL_RESOURCE_DESCRIPTOR", "/d", "zz", "/f"), 1, "hexadecimal digits"),
    # As reg: the numbers need /d and take no sign; one view, once; the root
    # holds no values; help goes alone.
    (add_enabled("/t", "REG_DWORD", "/f"), 1, "needs its number"),
    (add_enabled("/t", "REG_DWORD_BIG_ENDIAN", "/f"), 1, "needs its number"),
    (add_enabled("/t", "REG_DWORD", "/d", "-1", "/f"), 1, "a negative number"),
    (add_enabled("/t", "REG_DWORD", "/d", "1", "/reg:32", "/reg:64", "/f"), 1, "/reg:32 and /reg:64"),
    (add_enabled("/t", "REG_DWORD", "/d", "1", "/reg:64", "/reg:64", "/f"), 1, "/reg:32 and /reg:64"),
    (["add", "HKLM\\", "/v", "x", "/d", "1", "/f"], 1, "root key itself"),
    (["add", "HKEY_LOCAL_MACHINE\\", "/f"], 1, "root key itself"),
    (["copy", "/?", "/f"], 1, "takes nothing else"),
    (["query", SETTINGS, "-h"], 1, "'-h' is not valid for 'query'"),
    (["query", SETTINGS, "/v", "NoSuchValue", "/s"], 1, "unable to find"),
    (["add", SETTINGS, "/ve", "/v", "x", "/d", "1", "/f"], 1, "/v and /ve"),
    (["query", SETTINGS, "/k"], 1, "add /f PATTERN"),
    (["export", SETTINGS], 1, "Missing file name"),
    (["import"], 1, "Missing file name"),
    (add_enabled("/t", "REG_DWORD", "/d", "4294967296", "/f"), 1, "does not fit in 32 bits"),
    (add_enabled("/t", "REG_DWORD", "/d", "-2147483649", "/f"), 1, "a negative number"),
    (add_enabled("/t", "REG_DWORD", "/d", "zero", "/f"), 1, "expected a decimal number"),
    (add_enabled("/t", "REG_DWORD", "/d", "0x", "/f"), 1, "expected a decimal number"),
    (add_enabled("/t", "REG_BINARY", "/d", "0g", "/f"), 1, "hexadecimal digits"),
    (["save", SETTINGS, "settings.hiv"], 1, "hive files"),
    (add_enabled("/t"), 1, "Missing data after '/t'"),
    (["add", r"HKLM\SOFTWARE\..\..\escaped", "/f"], 1, "'..'"),
    (["add", r"HKLM\..\escaped", "/v", "x", "/d", "1", "/f"], 1, "'..'"),
    (["add", r"HKLM\SOFTWARE\\escaped", "/f"], 1, "empty"),
    (["delete", "HKLM", "/f"], 1, "root key itself"),
    (["watch", SETTINGS, "/f"], 1, "'/f' is not valid for 'watch'"),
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
    (["query", r"HKLM\SOFTWARE\NoSuchKey"], 1, r"the key HKEY_LOCAL_MACHINE\SOFTWARE\NoSuchKey does not exist"),
    (["export", r"HKLM\SOFTWARE\NoSuchKey", "out.reg"], 1, "does not exist"),
    (["import", "no-such-file.reg"], 1, "cannot read no-such-file.reg"),
    # A key and a value of the same name cannot be kept side by side.
    (["add", SETTINGS + r"\ZorvaEnabled", "/f"], 1, "has a value named 'ZorvaEnabled'"),
    (["add", r"HKLM\SOFTWARE\Halvorn\ZORVAAPO", "/v", "Settings", "/d", "x", "/f"], 1,
     "has a subkey named 'Settings'"),
    # Names the stand-in cannot keep as file names.
    (["add", SETTINGS, "/v", "n" * 256, "/d", "x", "/f"], 1, "at most 255 bytes"),
    (["add", SETTINGS, "/v", "%" * 86, "/d", "x", "/f"], 1, "258 bytes long"),
    (["add", SETTINGS + "\\" + "\u00e9" * 128, "/f"], 1, "256 bytes long"),
]

# Arguments that are not UTF-8 (bytes, as a shell passes them).
NOT_UTF8 = [
    [b"add", SETTINGS.encode() + b"\\\xff", b"/f"],
    [b"add", SETTINGS.encode(), b"/v", b"\xc3\x28", b"/d", b"1", b"/f"],
    [b"add", SETTINGS.encode(), b"/v", b"x", b"/d", b"\xed\xa0\x80", b"/f"],
    [b"add", SETTINGS.encode(), b"/v", b"x", b"/t", b"REG_MULTI_SZ", b"/d", b"a\\0\xff", b"/f"],
]


def test_bad_input():
    cases = BAD_INPUT + [(args, 1, "not valid UTF-8") for args in NOT_UTF8]
    for args, code, message in cases:
        root = prepared_root()
        try:
            before = root.tree()
            result = root.run(*args, cwd=root.outer)
            label = " ".join(a if isinstance(a, str) else repr(a) for a in args)[:120] or \
                "(no arguments)"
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
    ("REG_DWORD", "0x10", "0x10"),
    ("REG_SZ", "two words", "two words"),
    ("REG_SZ", "", ""),
    ("REG_BINARY", "00ff10", "00FF10"),
    # An odd count: the first digit alone is the first byte.
    ("REG_BINARY", "DeAdBeEf0DD", "0DEADBEEF0DD"),
    # Stored and shown as reg does, in a REG_DWORD's bytes.
    ("REG_DWORD_BIG_ENDIAN", "0x10", "0x10"),
    ("REG_MULTI_SZ", r"\0", ""),
    ("REG_QWORD", "0x100000000", "0x100000000"),
    ("REG_QWORD", "0xffffffffffffffff", "0xffffffffffffffff"),
    ("REG_EXPAND_SZ", "%SystemRoot%\\x", "%SystemRoot%\\x"),
    ("REG_MULTI_SZ", r"one\0two", r"one\0two"),
    # REG_NONE data is text, as reg stores it (and shows it in hex).
    ("REG_NONE", "0a", "300061000000"),
    # What could drive the terminal or forge a line is shown escaped.
    ("REG_SZ", "red\x1b[31m\nforged", r"red\x1B[31m\x0Aforged"),
]


def test_round_trips():
    with Root() as root:
        for type_name, data, shown in ROUND_TRIPS:
            added = root.run("add", SETTINGS, "/v", "Probe", "/t", type_name, "/d", data, "/f")
            check(added.returncode == 0, f"add {type_name} {data!r}: {added.stderr}")
            query = root.run("query", SETTINGS, "/v", "probe")
            expected = f"\n{'HKEY_LOCAL_MACHINE' + SETTINGS[4:]}\n    Probe    {type_name}    {shown}\n\n"
            check(query.stdout == expected, f"query {type_name} {data!r}: {query.stdout!r}")

        # The default value, and a separator of one's own.
        check(root.run("add", SETTINGS, "/ve", "/d", "dflt", "/f").returncode == 0, "add /ve")
        check("(Default)    REG_SZ    dflt" in root.run("query", SETTINGS, "/ve").stdout, "query /ve")
        check(root.run("add", SETTINGS, "/v", "M", "/t", "REG_MULTI_SZ", "/s", ",", "/d", "a,b",
                       "/reg:64").returncode == 0, "add /s ,")
        check(r"M    REG_MULTI_SZ    a\0b" in root.run("query", SETTINGS, "/v", "M", "/reg:32").stdout,
              "query the multi-string")

        # Without /v, add makes a key and delete /f removes the tree.
        check(root.run("add", SETTINGS + r"\Sub\Deeper").returncode == 0, "add key")
        listing = root.run("query", SETTINGS).stdout
        check(r"HKEY_LOCAL_MACHINE\SOFTWARE\Halvorn\ZORVAAPO\Settings\Sub" in listing,
              f"query lists the subkey: {listing!r}")
        check(root.run("delete", SETTINGS + r"\Sub", "/f").returncode == 0, "delete key tree")
        check(root.run("query", SETTINGS + r"\Sub\Deeper").returncode == 1, "tree gone")
        check(root.run("delete", SETTINGS, "/v", "Probe", "/f").returncode == 0, "delete value")
        check(root.run("query", SETTINGS, "/v", "Probe").returncode == 1, "value gone")


MYCO = r"HKLM\Software\MyCo"

# reg's documented examples (from its /? texts), as far as they apply here:
# (arguments, exit code, text that must be in the output)
REG_EXAMPLES = [
    (["add", MYCO], 0, "completed successfully"),
    (["add", MYCO, "/v", "Data", "/t", "REG_BINARY", "/d", "fe340ead"], 0, "completed"),
    (["add", MYCO, "/v", "MRU", "/t", "REG_MULTI_SZ", "/d", r"fax\0mail\0"], 0, "completed"),
    (["query", MYCO, "/v", "MRU"], 0, r"MRU    REG_MULTI_SZ    fax\0mail"),
    (["add", MYCO, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%systemroot%"], 0, "completed"),
    (["add", MYCO, "/v", "Version", "/d", "1.0"], 0, "completed"),
    # A key made without a value gets an empty default value.
    (["query", MYCO, "/ve"], 0, "(Default)    REG_SZ    \n"),
    (["add", MYCO, "/d", "default data", "/f"], 0, "completed"),
    (["query", MYCO, "/ve"], 0, "(Default)    REG_SZ    default data"),
    (["add", MYCO + r"\MyApp", "/v", "Version", "/d", "1.0"], 0, "completed"),
    (["add", MYCO + "1", "/v", "Version", "/d", "2.0"], 0, "completed"),
    (["query", MYCO, "/v", "Version"], 0, "Version    REG_SZ    1.0"),
    (["query", MYCO, "/s"], 0, r"HKEY_LOCAL_MACHINE\Software\MyCo\MyApp"),
    (["query", MYCO, "/se", "#"], 0, "MRU    REG_MULTI_SZ    fax#mail"),
    (["query", "HKLM", "/f", "1.0", "/t", "REG_SZ", "/c", "/e", "/s"], 0, "2 match(es)"),
    (["query", MYCO, "/f", "FE", "/d", "/t", "REG_BINARY"], 0, "Data    REG_BINARY    FE340EAD"),
    (["query", "HKLM", "/s", "/f", "myapp", "/k"], 0, "1 match(es)"),
    (["copy", MYCO + r"\MyApp", MYCO + r"\SaveMyApp", "/s"], 0, "completed"),
    (["compare", MYCO + r"\MyApp", MYCO + r"\SaveMyApp"], 0, "Result Compared: Identical"),
    (["compare", MYCO, MYCO + "1", "/v", "Version"], 2, "Result Compared: Different"),
    (["delete", MYCO, "/v", "MRU", "/f"], 0, "completed"),
    (["delete", MYCO, "/va", "/f"], 0, "completed"),
    (["query", MYCO], 0, r"HKEY_LOCAL_MACHINE\Software\MyCo\MyApp"),
    (["export", MYCO, "appbkup.reg"], 0, "completed"),
    (["delete", MYCO, "/f"], 0, "completed"),
    (["import", "appbkup.reg"], 0, "completed"),
    (["save", MYCO, "appbkup.hiv"], 1, "hive files"),
    (["restore", MYCO, "appbkup.hiv"], 1, "hive files"),
    (["load", r"HKLM\TempHive", "TempHive.hiv"], 1, "hive files"),
    (["unload", r"HKLM\TempHive"], 1, "hive files"),
    (["flags", MYCO], 1, "hive files"),
]


def test_reg_examples():
    with Root() as root:
        for args, code, text in REG_EXAMPLES:
            result = root.run(*args, cwd=root.outer)
            label = "reg " + " ".join(args)
            check(result.returncode == code, f"{label}: exit {result.returncode}, {result.stderr!r}")
            check(text in result.stdout + result.stderr, f"{label}: lacks {text!r}: {result.stdout!r}")
        listing = root.run("query", MYCO).stdout
        check("Version" not in listing.split(r"MyCo\MyApp")[0], f"delete /va left values: {listing!r}")


SUB = SETTINGS + r"\Sub"
FULL_SETTINGS = "HKEY_LOCAL_MACHINE" + SETTINGS[4:]

# reg's listings, case for case, on one tree made in order:
# (arguments, exit code, the whole of stdout, or None to skip that check)
REG_LISTINGS = [
    (["add", SUB + r"\Deeper"], 0, "The operation completed successfully.\n"),
    # A key of subkeys only lists them, without a header of its own.
    (["query", SETTINGS], 0, f"\n{FULL_SETTINGS}\\Sub\n"),
    # add KEY gave the new key an empty default value; the keys above have none.
    (["query", SUB + r"\Deeper", "/ve"], 0,
     f"\n{FULL_SETTINGS}\\Sub\\Deeper\n    (Default)    REG_SZ    \n\n"),
    (["query", SUB, "/ve"], 0,
     f"\n{FULL_SETTINGS}\\Sub\n    (Default)    REG_SZ    (value not set)\n\n"),
    (["add", SUB, "/d", "kept", "/f"], 0, None),
    (["add", SUB], 0, None),
    (["query", SUB, "/ve"], 0, f"\n{FULL_SETTINGS}\\Sub\n    (Default)    REG_SZ    kept\n\n"),
    # /v NAME /s: the value in every key below.
    (["add", SETTINGS, "/v", "Same", "/t", "REG_QWORD", "/d", "0x1"], 0, None),
    (["add", SUB + r"\Deeper", "/v", "same", "/d", "deep"], 0, None),
    (["query", SETTINGS, "/v", "SAME", "/s"], 0,
     f"\n{FULL_SETTINGS}\n    Same    REG_QWORD    0x1\n\n"
     f"{FULL_SETTINGS}\\Sub\\Deeper\n    same    REG_SZ    deep\n\n"
     "End of search: 2 match(es) found.\n"),
    (["query", SETTINGS, "/t", "REG_QWORD"], 0,
     f"\n{FULL_SETTINGS}\n    Same    REG_QWORD    0x1\n\n{FULL_SETTINGS}\\Sub\n"),
    # Each command's help is its own.
    (["add", "/?"], 0, None),
    (["DELETE", "-H"], 0, None),
]


def test_reg_listings():
    with Root() as root:
        for args, code, stdout in REG_LISTINGS:
            result = root.run(*args)
            label = "reg " + " ".join(args)
            check(result.returncode == code, f"{label}: exit {result.returncode}, {result.stderr!r}")
            if stdout is not None:
                check(result.stdout == stdout, f"{label}: {result.stdout!r}, expected {stdout!r}")
        add = root.run("add", "/?").stdout
        check("zorvamx-reg add" in add and "zorvamx-reg query" not in add, f"add /?: {add!r}")
        check("Differences from" in root.run("/?").stdout, "/? names the differences from reg.exe")


def test_types_and_listing_options():
    with Root() as root:
        for args in (["/v", "Big", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x10"],
                     ["/v", "Link", "/t", "REG_LINK", "/d", "target"],
                     ["/v", "Res", "/t", "REG_FULL_RESOURCE_DESCRIPTOR", "/d", "0102"],
                     ["/v", "NoData", "/t", "REG_DWORD", "/d", "0"], ["/v", "Text"]):
            result = root.run("add", SETTINGS, *args, "/f")
            check(result.returncode == 0, f"add {args}: {result.stderr!r}")
        listing = root.run("query", SETTINGS, "/z").stdout
        for line in ["Big    REG_DWORD_BIG_ENDIAN (5)    0x10", "Link    REG_LINK (6)    target",
                     "Res    REG_FULL_RESOURCE_DESCRIPTOR (9)    0102",
                     "NoData    REG_DWORD (4)    0x0", "Text    REG_SZ (1)    "]:
            check(line in listing, f"query /z lacks {line!r}: {listing!r}")
        only = root.run("query", SETTINGS, "/t", "REG_SZ").stdout
        check("Text" in only and "NoData" not in only, f"query /t REG_SZ: {only!r}")
        wild = root.run("query", SETTINGS, "/f", "N*ta", "/v", "/e").stdout
        check("NoData" in wild and "1 match(es)" in wild, f"query /f N*ta /e: {wild!r}")
        everything = root.run("query", SETTINGS, "/f").stdout
        check("5 match(es)" in everything, f"query /f without a pattern: {everything!r}")


def test_damaged_value_is_shown():
    with Root() as root:
        root.run("add", SETTINGS, "/v", "Good", "/d", "ok", "/f")
        settings = os.path.join(root.path, "SOFTWARE", "Halvorn", "ZORVAAPO", "Settings")
        with open(os.path.join(settings, "Broken"), "w") as out:
            out.write("not a value\n")
        listing = root.run("query", SETTINGS)
        check("Broken    (cannot be read:" in listing.stdout and "Good    REG_SZ    ok" in listing.stdout,
              f"query lists a damaged value: {listing.stdout!r}")
        deep = root.run("query", r"HKLM\SOFTWARE", "/s").stdout
        check("Broken    (cannot be read:" in deep, f"query /s lists a damaged value: {deep!r}")
        one = root.run("query", SETTINGS, "/v", "Broken")
        check(one.returncode == 1 and "cannot be read" in one.stderr, f"query /v Broken: {one.stderr!r}")
        add = root.run("add", SETTINGS, "/v", "broken", "/d", "x")
        check(add.returncode == 1 and "already exists" in add.stderr and "cannot be read" in add.stderr,
              f"add over a damaged value: {add.stderr!r}")
        exported = root.run("export", SETTINGS, "-")
        check(exported.returncode == 1 and "Broken" in exported.stderr, f"export: {exported.stderr!r}")
        with open(os.path.join(settings, "Broken"), "rb") as data:
            check(data.read() == b"not a value\n", "the damaged value was changed")


def test_unreadable_value_is_no_damaged_one():
    """A value file the user may not read is reported as that."""
    if os.geteuid() != 0:
        print("skipped: a file another user may not read needs root to set up")
        return
    with Root() as root:
        root.run("add", SETTINGS, "/v", "Secret", "/d", "x", "/f")
        os.chmod(root.outer, 0o755)
        settings = os.path.join(root.path, "SOFTWARE", "Halvorn", "ZORVAAPO", "Settings")
        secret = [n for n in os.listdir(settings) if n.startswith("Secret")][0]
        os.chmod(os.path.join(settings, secret), 0o600)
        for args, stream in ((["query", SETTINGS], "stdout"), (["query", SETTINGS, "/v", "Secret"], "stderr")):
            result = subprocess.run([REG, *args], env=root.env, capture_output=True, text=True,
                                    timeout=60, user=65534, group=65534, cwd="/")
            text = getattr(result, stream)
            check("permission denied" in text and "damaged" not in text,
                  f"{' '.join(args[:1] + args[2:])} of an unreadable value: {text!r}")


def test_copy_and_compare_every_type():
    base, saved = r"HKLM\SOFTWARE\Halvorn", r"HKLM\SOFTWARE\Saved"
    with Root() as root:
        fill_every_type(root, base)
        copied = root.run("copy", base, saved, "/s")
        check(copied.returncode == 0, f"copy /s: {copied.stderr!r}")
        same = root.run("compare", base, saved, "/s")
        check(same.returncode == 0 and "Identical" in same.stdout, f"compare /s: {same.stdout!r}")
        shown = root.run("compare", base, saved, "/s", "/os")
        check(shown.stdout.count("\n= ") >= 10, f"compare /os lists the matches: {shown.stdout!r}")
        again = root.run("copy", base, saved, "/s")
        check(again.returncode == 1 and "add /f" in again.stderr, f"copy over values: {again.stderr!r}")
        before = root.files()
        check(root.run("copy", base, saved, "/s", "/f").returncode == 0, "copy /s /f")
        check(root.files() == before, "copy /f of the same data changed the tree")
        root.run("add", saved + r"\Sub", "/v", "x", "/t", "REG_DWORD", "/d", "2", "/f")
        root.run("add", saved + r"\Extra", "/f")
        differ = root.run("compare", base, saved, "/s")
        check(differ.returncode == 2 and "< x    REG_DWORD    0x1" in differ.stdout
              and "> x    REG_DWORD    0x2" in differ.stdout and "> Key: " in differ.stdout,
              f"compare /s after changes: {differ.stdout!r}")
        quiet = root.run("compare", base, saved, "/s", "/on")
        check(quiet.returncode == 2 and "Value:" not in quiet.stdout, f"compare /on: {quiet.stdout!r}")
        # All or nothing: a value in the way of a subkey stops the copy before it writes.
        clash = r"HKLM\SOFTWARE\Clash"
        root.run("add", clash, "/v", "Sub", "/d", "in the way", "/f")
        before = root.files()
        refused = root.run("copy", base, clash, "/s")
        check(refused.returncode == 1 and "nothing was changed" in refused.stderr,
              f"copy onto a clash: {refused.stderr!r}")
        check(root.files() == before, "a refused copy changed the tree")
        top = root.run("compare", base, saved)
        check(top.returncode == 2 and "Extra" in top.stdout and "0x2" not in top.stdout,
              f"compare without /s looks at the values and the subkeys' names: {top.stdout!r}")


def test_deep_tree_exports_without_recursion():
    """A tree deeper than a small stack could walk key by key in recursion."""
    depth = 2000
    with Root() as root:
        deep = r"HKLM\D" + r"\k" * (depth - 1)
        check(root.run("add", deep, "/v", "v", "/t", "REG_DWORD", "/d", "1", "/f").returncode == 0,
              "add a deep key")
        saved = os.path.join(root.outer, "deep.reg")
        result = subprocess.run(["sh", "-c", 'ulimit -s 128 && exec "$@"', "sh", REG, "export",
                                 r"HKLM\D", saved], env=root.env, capture_output=True, text=True,
                                timeout=120)
        check(result.returncode == 0, f"export of {depth} levels with a 128 KiB stack: "
              f"exit {result.returncode}, {result.stderr[-300:]!r}")
        if result.returncode == 0:
            with open(saved, "rb") as data:
                text = data.read().decode("utf-16-le")
            check(text.count("[HKEY_LOCAL_MACHINE") == depth, "the export holds every level")
        # Deleted by the tool, which walks without recursion; Python's rmtree recurses.
        check(root.run("delete", r"HKLM\D", "/f").returncode == 0, "delete the deep tree")


def test_standard_streams_and_regedit4():
    base = r"HKLM\SOFTWARE\Halvorn"
    with Root() as root:
        fill_every_type(root, base)
        before = root.files()
        exported = subprocess.run([REG, "export", base, "-"], env=root.env, capture_output=True,
                                  timeout=60)
        check(exported.returncode == 0 and exported.stdout.startswith(b"\xff\xfe"),
              f"export -: {exported.stderr!r}")
        check(not os.path.exists(os.path.join(root.outer, "-")), "export - wrote a file named -")
        root.run("delete", base, "/f")
        imported = subprocess.run([REG, "import", "-"], env=root.env, input=exported.stdout,
                                  capture_output=True, timeout=60)
        check(imported.returncode == 0, f"import -: {imported.stderr!r}")
        check(root.files() == before, "export - and import - did not give the tree back")
        ansi = os.path.join(root.outer, "ansi.reg")
        with open(ansi, "wb") as out:
            out.write(b"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Caf\xe9]\r\n\"N\"=\"\x80\"\r\n")
        result = root.run("import", ansi)
        check(result.returncode == 0, f"import a Windows-1252 REGEDIT4 file: {result.stderr!r}")
        check("N    REG_SZ    \u20ac" in root.run("query", "HKLM\\SOFTWARE\\Caf\u00e9").stdout,
              "the Windows-1252 file read as the characters it holds")


# (search options, lines that must show, lines that must not)
SEARCHES = [
    (["/f", "zorva"], ["ZorvaEnabled", "Zorva3dEnabled", r"Settings\ZorvaSub"], []),
    (["/f", "zorva", "/k"], [r"Settings\ZorvaSub"], ["ZorvaEnabled"]),
    (["/f", "zorva", "/v"], ["ZorvaEnabled", "Zorva3dEnabled"], [r"Settings\ZorvaSub"]),
    (["/f", "Zorva", "/d"], ["Note    REG_SZ    Zorva notes"], ["ZorvaEnabled"]),
    (["/f", "zorvaenabled", "/v", "/e"], ["ZorvaEnabled"], ["Zorva3dEnabled"]),
    (["/f", "zorvaenabled", "/v", "/c"], [], ["ZorvaEnabled"]),
    (["/f", "deep", "/s"], ["Deep    REG_SZ    deep"], []),
    (["/f", "deep"], [], ["Deep"]),
]


def test_search():
    with Root() as root:
        for args in [["/v", "ZorvaEnabled", "/t", "REG_DWORD", "/d", "1"],
                     ["/v", "Zorva3dEnabled", "/t", "REG_DWORD", "/d", "0"],
                     ["/v", "Note", "/d", "Zorva notes"]]:
            root.run("add", SETTINGS, *args, "/f")
        root.run("add", SETTINGS + r"\ZorvaSub\Below", "/v", "Deep", "/d", "deep", "/f")
        for options, present, absent in SEARCHES:
            result = root.run("query", SETTINGS, *options)
            label = "query /f " + " ".join(options)
            check(result.returncode == 0, f"{label}: {result.stderr}")
            check("End of search:" in result.stdout, f"{label}: no closing line")
            for text in present:
                check(text in result.stdout, f"{label}: lacks {text!r} in {result.stdout!r}")
            for text in absent:
                check(text not in result.stdout, f"{label}: shows {text!r} in {result.stdout!r}")


def fill_every_type(root, base):
    values = [("Dw", "REG_DWORD", "0x12345678"), ("Qw", "REG_QWORD", "0x1122334455667788"),
              ("Sz", "REG_SZ", 'with "quotes" and \\ back'), ("Empty", "REG_SZ", ""),
              ("Lines", "REG_SZ", "a\nb\r\nc"),
              ("Exp", "REG_EXPAND_SZ", "%TEMP%\\x"), ("Multi", "REG_MULTI_SZ", r"a\0b\0c"),
              ("Bin", "REG_BINARY", "00" * 100 + "ff"), ("None", "REG_NONE", ""),
              ("Non-ASCII \u00e9\U0001F50A", "REG_SZ", "r\u00ebg-\u00fc")]
    for name, type_name, data in values:
        result = root.run("add", base, "/v", name, "/t", type_name, "/d", data, "/f")
        check(result.returncode == 0, f"add {name}: {result.stderr}")
    check(root.run("add", base, "/ve", "/d", "default", "/f").returncode == 0, "add /ve")
    for sub in [r"\Sub", r"\Sub\Deeper \u00e9", r"\Other"]:
        root.run("add", base + sub, "/v", "x", "/t", "REG_DWORD", "/d", "1", "/f")
    root.run("add", base + r"\Empty key", "/f")


def test_export_import_round_trip():
    base = r"HKLM\SOFTWARE\Halvorn"
    with Root() as root:
        fill_every_type(root, base)
        before = root.files()
        saved = os.path.join(root.outer, "saved.reg")
        exported = root.run("export", base, saved)
        check(exported.returncode == 0, f"export: {exported.stderr}")
        with open(saved, "rb") as data:
            content = data.read()
        check(content.startswith(b"\xff\xfe" + "Windows Registry Editor Version 5.00\r\n".encode("utf-16-le")),
              "export writes UTF-16LE with a byte-order mark and the header")
        again = root.run("export", base, saved)
        check(again.returncode == 1 and "add /y" in again.stderr, f"export over a file: {again.stderr}")
        check(root.run("export", base, saved, "/y").returncode == 0, "export /y")
        check(root.run("delete", base, "/f").returncode == 0, "delete the tree")
        imported = root.run("import", saved)
        check(imported.returncode == 0, f"import: {imported.stderr}")
        after = root.files()
        check(after == before, "the tree after export, delete and import differs: " +
              repr(sorted(set(before.items()) ^ set(after.items()), key=str)[:4]))

        # UTF-8 and REGEDIT4 read too; deletions of keys and values.
        text = ("REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Other]\n\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn]\n\"Dw\"=-\n\"New\"=hex(2):25,41,25,00\n")
        utf8 = os.path.join(root.outer, "utf8.reg")
        with open(utf8, "w", encoding="utf-8") as out:
            out.write(text)
        result = root.run("import", utf8)
        check(result.returncode == 0, f"import REGEDIT4: {result.stderr}")
        check(root.run("query", base + r"\Other").returncode == 1, "[-KEY] deleted the key")
        check(root.run("query", base, "/v", "Dw").returncode == 1, '"name"=- deleted the value')
        check("New    REG_EXPAND_SZ    %A%" in root.run("query", base, "/v", "New").stdout,
              "an 8-bit REGEDIT4 string became UTF-16")


# (file text after the header, the line named)
MALFORMED = [
    # What reg drops as malformed refuses the file here.
    ('[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"a"=hex:01,\\\r\n  ,02\r\n', "line 5"),
    ('[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"a"=hex:01,\\\r\n\\\r\n', "line 5"),
    ('[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn]\r\n"a"=dword:1\r\n', "line 4"),
    ('[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"a"=dword:1\r\n"b"=dword:xyz\r\n', "line 5"),
    ('[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"a"="C:\\dir"\r\n', "line 4"),
    ('[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn]\r\n[HKEY_CURRENT_USER\\x]\r\n', "line 4"),
    ('[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"' + "n" * 300 + '"=dword:1\r\n', "line 4"),
    ('[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\ZORVAAPO\\Settings\\ZorvaEnabled]\r\n', "line 3"),
]


K = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\ZORVAAPO\\Settings"

# Files that are well-formed but cannot be applied whole: (text after the
# header, the line named). Each starts with lines that could be applied.
UNAPPLICABLE = [
    # A value and then a subkey of one spelling, in a key the file makes.
    ("[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n\"Same\"=dword:1\r\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New\\Same]\r\n", "line 5"),
    # The same the other way round, the key first.
    ("[HKEY_LOCAL_MACHINE\\SOFTWARE\\New\\Same]\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"
     "\"a\"=\"x\"\r\n\"Same\"=\"y\"\r\n", "line 6"),
    # Against what is on disk, after changes to the same key.
    (K + "]\r\n\"ZorvaEnabled\"=dword:0\r\n\"Zorva3dEnabled\"=-\r\n"
     + K + "\\Zorva3dEnabled]\r\n" + K + "\\ZorvaEnabled]\r\n", "line 7"),
    # A deleted tree's keys are gone for the lines after it, spelled in any case.
    ("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVORN]\r\n" + K + "]\r\n\"ZorvaEnabled\"=dword:1\r\n"
     + K + "\\ZorvaEnabled]\r\n", "line 6"),
    # A name too long after many good lines.
    ("".join(f"[HKEY_LOCAL_MACHINE\\SOFTWARE\\New{i}]\r\n\"v\"=dword:{i}\r\n" for i in range(20))
     + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + "k" * 256 + "]\r\n", "line 43"),
]

# Files whose lines make room for the next ones: they apply.
APPLICABLE = [
    # reg's grammar: '#' comments, "" for the default value, [KEY\\], a comment
    # between continued lines, a '\' before a blank line, a trailing comma,
    # line ends of every kind.
    ("# note\r\n" + K + "\\New\\\\]\r\n\"\"=\"dflt\"\r\n\"H\"=hex:01,\\\r\n;c\r\n  02,\\\r\n\r\n"
     "\"J\"=hex:03,\r\"L\"=dword:5\n",
     [r"Settings\New", "(Default)    REG_SZ    dflt", "H    REG_BINARY    0102",
      "J    REG_BINARY    03", "L    REG_DWORD    0x5"]),
    (K + "]\r\n\"ZorvaEnabled\"=-\r\n" + K + "\\ZorvaEnabled]\r\n",
     [r"Settings\ZorvaEnabled"]),
    ("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\ZORVAAPO]\r\n" + K + "\\ZorvaEnabled]\r\n",
     [r"Settings\ZorvaEnabled"]),
    # Spelled differently, a value and a subkey can be kept side by side.
    (K + "\\zorvaenabled]\r\n", [r"Settings\zorvaenabled", "ZorvaEnabled    REG_DWORD"]),
]


def write_reg(path, body):
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + ("Windows Registry Editor Version 5.00\r\n\r\n" + body)
                  .encode("utf-16-le"))


def test_failing_import_changes_nothing():
    for body, line in MALFORMED + UNAPPLICABLE:
        root = prepared_root()
        try:
            before = root.files()
            path = os.path.join(root.outer, "bad.reg")
            write_reg(path, body)
            result = root.run("import", path)
            label = f"import {body[:70]!r}"
            check(result.returncode == 1, f"{label}: exit {result.returncode}")
            check(f"bad.reg: {line}:" in result.stderr and "nothing was changed" in result.stderr,
                  f"{label}: stderr {result.stderr!r}")
            check(root.files() == before, f"{label}: the registry changed")
        finally:
            root.__exit__()
    for body, shown in APPLICABLE:
        root = prepared_root()
        try:
            path = os.path.join(root.outer, "good.reg")
            write_reg(path, body)
            result = root.run("import", path)
            label = f"import {body[:70]!r}"
            check(result.returncode == 0, f"{label}: {result.stderr!r}")
            tree = root.tree()
            for text in shown:
                check(text in tree, f"{label}: lacks {text!r} in {tree!r}")
        finally:
            root.__exit__()


def test_watch_runs_on_through_a_refused_import():
    root = prepared_root()
    try:
        watch = Watch(root, SETTINGS)
        path = os.path.join(root.outer, "bad.reg")
        write_reg(path, UNAPPLICABLE[2][0])
        result = root.run("import", path)
        check(result.returncode == 1, f"the refused import: {result.stderr!r}")
        root.run("add", SETTINGS, "/v", "After", "/d", "1", "/f")
        try:
            line = watch.until("After")
            check(line.split("  ", 1)[1].strip() == "After = REG_SZ 1",
                  f"watch saw the refused import: {watch.lines!r}")
        except queue.Empty:
            check(False, f"watch stopped at a refused import: {watch.lines!r}")
        check(watch.stop() == 0, "watch after a refused import: exit")
    finally:
        root.__exit__()


def test_import_puts_back_a_tree_deleted_in_part():
    """[-KEY] over a tree with a folder the user may not change: the tree is
    checked whole first, nothing is deleted, and the message names the part."""
    if os.geteuid() != 0:
        print("skipped: a folder of another user's needs root to set up")
        return
    root = prepared_root()
    try:
        base = r"HKLM\SOFTWARE\Halvorn"
        fill_every_type(root, base)
        os.chmod(root.outer, 0o755)
        for folder, folders, names in os.walk(root.path):
            for name in folders + names:
                os.chown(os.path.join(folder, name), 65534, 65534, follow_symlinks=False)
        os.chown(root.path, 65534, 65534)
        # Deleted after the files around it, by the listing's order.
        sub = os.path.join(root.path, "SOFTWARE", "Halvorn", "Sub")
        os.chown(os.path.join(sub, [n for n in os.listdir(sub) if n.startswith("Deeper")][0]), 0, 0)
        before = root.files()
        path = os.path.join(root.outer, "delete.reg")
        write_reg(path, "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn]\r\n")
        os.chmod(path, 0o644)
        result = subprocess.run([REG, "import", path], env=root.env, capture_output=True, text=True,
                                timeout=60, user=65534, group=65534, cwd="/")
        check(result.returncode == 1, f"partial [-KEY]: exit {result.returncode}, {result.stderr!r}")
        check("cannot delete" in result.stderr and "Sub\\Deeper" in result.stderr
              and "nothing was changed" in result.stderr,
              f"partial [-KEY]: stderr {result.stderr!r}")
        after = root.files()
        check(after == before, "partial [-KEY]: the tree differs: " +
              repr(sorted(set(before.items()) ^ set(after.items()), key=str)[:4]))
    finally:
        root.__exit__()


FULL_DISK_FILE = ("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Other]\r\n"
                  + K + "]\r\n\"ZorvaEnabled\"=dword:00000007\r\n\"Zorva3dEnabled\"=-\r\n"
                  + "".join(f"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Filler\\K{i}]\r\n\"v\"=\"{'x' * 100}\"\r\n"
                            for i in range(64)))


def full_disk_import(reg, outer):
    """Runs in a mount namespace of its own: the root on a small tmpfs."""
    root = Root()
    root.outer, root.path = outer, os.path.join(outer, "root")
    root.env = dict(os.environ, ZORVAMX_REGISTRY_ROOT=root.path)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", outer], check=True)
    os.mkdir(root.path)
    for args in (["/v", "ZorvaEnabled", "/t", "REG_DWORD", "/d", "1"],
                 ["/v", "Zorva3dEnabled", "/t", "REG_DWORD", "/d", "0"]):
        assert root.run("add", SETTINGS, *args, "/f").returncode == 0
    for i in range(3):
        assert root.run("add", r"HKLM\SOFTWARE\Halvorn\Other" + f"\\S{i}", "/v", "v", "/d",
                        "y" * 50, "/f").returncode == 0
    path = os.path.join(outer, "big.reg")
    write_reg(path, FULL_DISK_FILE)
    before = root.files()
    # Fill the disk, then leave room for a dozen value files.
    filler = os.open(os.path.join(outer, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        while os.write(filler, b"\0" * 4096) > 0:
            pass
    except OSError:
        pass
    os.close(filler)
    size = os.path.getsize(os.path.join(outer, "filler"))
    os.truncate(os.path.join(outer, "filler"), max(0, size - 12 * 4096))
    result = root.run("import", path)
    after = root.files()
    ok = (result.returncode == 1 and "No space left on device" in result.stderr
          and "was put back" in result.stderr and after == before)
    if not ok:
        print(f"full disk: exit {result.returncode}, {result.stderr!r}, tree differs: "
              f"{sorted(set(before.items()) ^ set(after.items()), key=str)[:4]!r}")
    subprocess.run(["umount", outer])
    return 0 if ok else 1


def test_import_on_a_full_disk():
    unshare = shutil.which("unshare")
    if os.geteuid() != 0 or unshare is None or \
            subprocess.run([unshare, "-m", "true"], capture_output=True).returncode != 0:
        print("skipped: the full-disk import needs root and mount namespaces (unshare -m)")
        return
    outer = tempfile.mkdtemp(prefix="zorvamx-reg-full-")
    try:
        result = subprocess.run([unshare, "-m", "--propagation", "private", sys.executable,
                                 os.path.abspath(__file__), REG, "--full-disk", outer],
                                capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, f"import on a full disk: {result.stdout}{result.stderr}")
    finally:
        shutil.rmtree(outer, ignore_errors=True)


def test_output_and_root_failures():
    with Root() as root:
        root.run("add", SETTINGS, "/v", "ZorvaEnabled", "/t", "REG_DWORD", "/d", "1", "/f")
        with open("/dev/full", "w") as full:
            result = subprocess.run([REG, "query", SETTINGS], env=root.env, stdout=full,
                                    stderr=subprocess.PIPE, text=True, timeout=60)
        check(result.returncode == 1 and "could not write to standard output" in result.stderr,
              f"query >/dev/full: exit {result.returncode}, {result.stderr!r}")
        # A change is made whether or not its report gets out, and the message says so.
        with open("/dev/full", "w") as full:
            result = subprocess.run([REG, "add", SETTINGS, "/v", "Full", "/d", "x", "/f"],
                                    env=root.env, stdout=full, stderr=subprocess.PIPE, text=True,
                                    timeout=60)
        check(result.returncode == 1 and "the change was made" in result.stderr,
              f"add >/dev/full: exit {result.returncode}, {result.stderr!r}")
        check("Full    REG_SZ    x" in root.run("query", SETTINGS, "/v", "Full").stdout,
              "add >/dev/full: the value is not there")

        # A root that is a file.
        file_root = os.path.join(root.outer, "a-file")
        open(file_root, "w").close()
        env = dict(root.env, ZORVAMX_REGISTRY_ROOT=file_root)
        for args in (["add", SETTINGS, "/f"], ["query", SETTINGS]):
            result = subprocess.run([REG, *args], env=env, capture_output=True, text=True, timeout=60)
            check(result.returncode == 1 and f"{file_root} is not a folder" in result.stderr,
                  f"{args[0]} on a file root: {result.stderr!r}")

        # A root of another user's, run as a user who may not write it.
        if os.geteuid() == 0:
            others = os.path.join(root.outer, "others")
            os.mkdir(others, 0o755)
            os.chmod(root.outer, 0o755)
            env = dict(root.env, ZORVAMX_REGISTRY_ROOT=others)
            result = subprocess.run([REG, "add", SETTINGS, "/f"], env=env, capture_output=True,
                                    text=True, timeout=60, user=65534, group=65534, cwd="/")
            check(result.returncode == 1 and others in result.stderr and "belongs to root" in result.stderr,
                  f"add on another user's root: {result.stderr!r}")
            check(os.listdir(others) == [], "wrote into another user's root")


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


class Watch:
    """zorvamx-reg watch in the background, its lines read as they come."""

    def __init__(self, root, *args):
        self.process = subprocess.Popen([REG, "watch", *args], env=root.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.out, self.err = queue.Queue(), queue.Queue()
        threading.Thread(target=read_lines, args=(self.process.stdout, self.out), daemon=True).start()
        threading.Thread(target=read_lines, args=(self.process.stderr, self.err), daemon=True).start()
        self.started = self.err.get(timeout=WAIT_S)
        self.lines = []

    def until(self, text):
        """The first line that holds `text`; a change may come in steps (a
        tree deleted folder by folder) or with the next one in one line."""
        while True:
            line = self.out.get(timeout=WAIT_S)
            self.lines.append(line)
            if text in line:
                return line

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=WAIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def test_watch_follows_subkeys_and_a_deleted_key():
    # (a command, what a line must then say)
    steps = [
        (["add", SETTINGS + r"\Sub", "/v", "Deep", "/t", "REG_DWORD", "/d", "3", "/f"],
         r"Sub\Deep = REG_DWORD 0x3"),
        (["add", SETTINGS + r"\Sub\New", "/f"], r"subkey Sub\New added"),
        # A key made below the new one is watched too.
        (["add", SETTINGS + r"\Sub\New", "/v", "X", "/d", "x", "/f"], r"Sub\New\X = REG_SZ x"),
        (["add", SETTINGS + r"\Sub\New", "/v", "X", "/d", "y", "/f"], r"Sub\New\X = REG_SZ y"),
        # Deleted, it waits for the key and goes on.
        (["delete", SETTINGS, "/f"], "Settings deleted; waiting"),
        (["add", SETTINGS, "/v", "Back", "/d", "1", "/f"], "Settings created again"),
        (["add", SETTINGS, "/v", "After", "/d", "2", "/f"], "After = REG_SZ 2"),
    ]
    with Root() as root:
        root.run("add", SETTINGS + r"\Sub", "/f")
        watch = Watch(root, SETTINGS, "/s")
        check("and its subkeys" in watch.started, f"watch /s: {watch.started!r}")
        try:
            for command, text in steps:
                root.run(*command)
                watch.until(text)
            # A pass that changed nothing prints nothing: no bare lines.
            root.run("add", SETTINGS, "/v", "After", "/d", "2", "/f")
            root.run("add", SETTINGS, "/v", "Last", "/d", "3", "/f")
            watch.until("Last")
            bare = [line for line in watch.lines if line.split("  ", 1)[-1].strip() in ("", "changed")]
            check(not bare, f"watch: lines that say nothing: {bare!r}")
        except queue.Empty:
            check(False, f"watch /s: no line for {text!r} within {WAIT_S} s")
        finally:
            check(watch.stop() == 0, f"watch /s: exit {watch.process.returncode}")


def test_watch_says_why_it_cannot_watch():
    # A user namespace of its own lets the tool meet an inotify limit of 0;
    # the message names the limit to raise, not the error's bare text
    # ("Too many open files", "No space left on device").
    unshare = shutil.which("unshare")
    if unshare is None or subprocess.run([unshare, "-U", "-r", "true"]).returncode != 0:
        print("skipped: no user namespaces for the inotify-limit checks")
        return
    limits = [("max_inotify_instances", "no inotify instance is left for this user "
               "(raise fs.inotify.max_user_instances)"),
              ("max_inotify_watches", "no inotify watch is left for this user "
               "(raise fs.inotify.max_user_watches)")]
    with Root() as root:
        root.run("add", SETTINGS, "/f")
        for limit, reason in limits:
            result = subprocess.run(
                [unshare, "-U", "-r", "sh", "-c",
                 f'echo 0 > /proc/sys/user/{limit} && exec "$0" watch "$1"', REG, SETTINGS],
                env=root.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                timeout=WAIT_S)
            check(result.returncode == 1, f"watch at {limit} 0: exit {result.returncode}")
            check(f"Settings cannot be watched: {reason}." in result.stderr,
                  f"watch at {limit} 0: stderr {result.stderr!r}")


if len(sys.argv) == 4 and sys.argv[2] == "--full-disk":
    sys.exit(full_disk_import(REG, sys.argv[3]))

test_bad_input()
test_round_trips()
test_search()
test_reg_examples()
test_types_and_listing_options()
test_reg_listings()
test_damaged_value_is_shown()
test_unreadable_value_is_no_damaged_one()
test_copy_and_compare_every_type()
test_standard_streams_and_regedit4()
test_deep_tree_exports_without_recursion()
test_export_import_round_trip()
test_failing_import_changes_nothing()
test_import_puts_back_a_tree_deleted_in_part()
test_watch_runs_on_through_a_refused_import()
test_import_on_a_full_disk()
test_output_and_root_failures()
test_watch_says_why_it_cannot_watch()
test_watch_follows_subkeys_and_a_deleted_key()
for signal_number in (signal.SIGINT, signal.SIGTERM):
    test_watch_ends_cleanly_on(signal_number)

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all zorvamx-reg checks passed")

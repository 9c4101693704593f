#!/usr/bin/env python3
"""zorvamx-reg changes of whole trees: they are made whole or not at all.

A tree delete with a part it cannot delete deletes nothing and names the
part; an import that fails leaves another writer's change made meanwhile as
that writer set it and says so; an import killed at any moment is undone or
finished by the next write, so that the tree is as before or as after.

Usage: reg_tree_changes_test.py PATH/TO/zorvamx-reg
"""
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from reg_test_root import WAIT_S, ScratchRoot, check, failures

REG = os.path.abspath(sys.argv[1])
NOBODY = 65534


class Root(ScratchRoot):
    """A registry root in a folder of its own that others may look into."""

    def __init__(self):
        super().__init__(REG, "zorvamx-tree-test-")
        os.chmod(self.outer, 0o755)

    def add(self, key, name, data, kind="REG_SZ"):
        result = self.run("add", key, "/v", name, "/t", kind, "/d", data, "/f")
        assert result.returncode == 0, result.stderr

    def tree(self, key):
        return self.run("query", key, "/s").stdout

    def folder(self, key):
        return os.path.join(self.path, *key.split("\\")[1:])

    def leftovers(self):
        """Journals and trees moved aside that a change left behind."""
        return [os.path.join(folder, name) for folder, folders, names in os.walk(self.path)
                for name in folders + names if name.startswith((".journal-", ".deleted-"))]


def difference(before, after):
    return repr(sorted(set(before.items()) ^ set(after.items()), key=str)[:4])


def write_reg(path, body):
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + ("Windows Registry Editor Version 5.00\r\n\r\n" + body)
                  .encode("utf-16-le"))


def can_unshare():
    unshare = shutil.which("unshare")
    return os.geteuid() == 0 and unshare is not None and \
        subprocess.run([unshare, "-m", "true"], capture_output=True).returncode == 0


TREE = r"HKLM\SOFTWARE\Tree"


def fill_tree(root):
    for key in ("", r"\A", r"\B", r"\B\C"):
        for i in range(3):
            root.add(TREE + key, f"v{i}", f"data {key} {i}")


# ---------------------------------------------------------------- delete

def read_only_mount(root):
    """Runs in a mount namespace of its own: Tree\\B bound read-only."""
    b = root.folder(TREE + r"\B")
    subprocess.run(["mount", "--bind", b, b], check=True)
    subprocess.run(["mount", "-o", "remount,ro,bind", b], check=True)


def other_users_subkey(root):
    """Everything the user's but Tree\\B\\C, root's own; run as that user."""
    for folder, folders, names in os.walk(root.path):
        for name in folders + names:
            os.chown(os.path.join(folder, name), NOBODY, NOBODY, follow_symlinks=False)
    os.chown(root.path, NOBODY, NOBODY)
    os.chown(root.folder(TREE + r"\B\C"), 0, 0)


# (label, set up, run as, the part the error names)
DELETE_CASES = [
    ("read-only mount", read_only_mount, None, r"HKEY_LOCAL_MACHINE\SOFTWARE\Tree\B"),
    ("another user's subkey", other_users_subkey, NOBODY, r"HKEY_LOCAL_MACHINE\SOFTWARE\Tree\B\C"),
]


def delete_case(index):
    """One case of DELETE_CASES; 0 when it behaved."""
    label, set_up, user, part = DELETE_CASES[index]
    root = Root()
    try:
        fill_tree(root)
        set_up(root)
        before = root.files()
        options = {} if user is None else {"user": user, "group": user, "cwd": "/"}
        result = root.run("delete", TREE, "/f", **options)
        after = root.files()
        ok = True
        for good, what in [(result.returncode == 1, f"exit {result.returncode}"),
                           (part + " cannot be deleted" in result.stderr and
                            "nothing was deleted" in result.stderr, f"stderr {result.stderr!r}"),
                           (after == before, "the tree differs: " + difference(before, after))]:
            if not good:
                print(f"FAIL: delete with {label}: {what}")
                ok = False
        return 0 if ok else 1
    finally:
        if set_up is read_only_mount:
            subprocess.run(["umount", root.folder(TREE + r"\B")])
        root.remove()


def test_tree_delete_with_a_part_it_cannot_delete():
    if not can_unshare():
        print("skipped: the tree deletes need root (another user, a read-only bind mount in a "
              "mount namespace of their own: unshare -m)")
        return
    for index, (label, _, _, _) in enumerate(DELETE_CASES):
        # Each in a mount namespace of its own, so that no mount outlives it.
        result = subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable,
                                 os.path.abspath(__file__), REG, "--delete-case", str(index)],
                                capture_output=True, text=True, timeout=WAIT_S * 2)
        check(result.returncode == 0, f"delete with {label} (above){result.stderr}")


# ---------------------------------------------------------------- rollback

def test_rollback_leaves_another_writers_change():
    """The import sets X in [A], then waits for [B]'s lock, which this test
    holds as a writer would, past the writers' bound: the import fails and is
    undone. While it waits, another writer sets X: X stays as they set it,
    and the error says so."""
    root = Root()
    try:
        a, b = TREE + r"\A", TREE + r"\B"
        root.add(a, "X", "0", "REG_DWORD")
        root.add(a, "Kept", "old")
        root.add(b, "Y", "old")
        before = root.tree(TREE)
        path = os.path.join(root.outer, "race.reg")
        write_reg(path, f"[{a.replace('HKLM', 'HKEY_LOCAL_MACHINE')}]\r\n"
                        "\"X\"=dword:00000001\r\n\"Kept\"=\"new\"\r\n\r\n"
                        f"[{b.replace('HKLM', 'HKEY_LOCAL_MACHINE')}]\r\n\"Y\"=\"new\"\r\n")
        lock = os.open(os.path.join(root.folder(b), ".lock"), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.lockf(lock, fcntl.LOCK_EX)
        importer = subprocess.Popen([REG, "import", path], env=root.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        x_file = os.path.join(root.folder(a), "X")
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline and importer.poll() is None:
            with open(x_file) as data:
                if data.read().strip() == "REG_DWORD 0x00000001":
                    break
            time.sleep(0.001)
        other = root.run("add", a, "/v", "X", "/t", "REG_DWORD", "/d", "2", "/f")
        check(other.returncode == 0, f"the other writer: {other.stderr!r}")
        _, err = importer.communicate(timeout=WAIT_S)
        os.close(lock)
        check(importer.returncode == 1, f"racing import: exit {importer.returncode}, {err!r}")
        check("'X'" in err and "changed by another writer" in err and
              "nothing was changed" not in err, f"racing import: stderr {err!r}")
        expected = before.replace("0x0\n", "0x2\n")
        check(root.tree(TREE) == expected,
              f"racing import: tree {root.tree(TREE)!r}, expected {expected!r}")
        check(root.leftovers() == [], f"racing import left {root.leftovers()}")
    finally:
        root.remove()


# ---------------------------------------------------------------- killed

KILLED_KEYS = 4
KILLED_VALUES = 150


def killed_import_file():
    """Changes and new values in four keys, a new key, a deleted tree."""
    body = "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\\Gone]\r\n\r\n"
    for k in range(KILLED_KEYS):
        body += f"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\\K{k}]\r\n"
        body += "".join(f"\"v{i}\"=\"new {k} {i}\"\r\n" for i in range(KILLED_VALUES))
        body += "\"gone\"=-\r\n\r\n"
    body += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\\New\\Deeper]\r\n\"n\"=dword:00000001\r\n"
    return body


def killed_import_root():
    root = Root()
    for k in range(KILLED_KEYS):
        key = TREE + f"\\K{k}"
        for i in range(0, KILLED_VALUES, 3):
            root.add(key, f"v{i}", f"old {k} {i}")
        root.add(key, "gone", "old")
    for key in (r"\Gone", r"\Gone\Sub"):
        root.add(TREE + key, "g", "old")
    return root


def test_killed_imports_are_undone_or_finished():
    """SIGKILL at moments spread over the import's run, then one more write
    (of another key): the tree is as before or as after, with no journal or
    deleted tree left."""
    template = killed_import_root()
    try:
        path = os.path.join(template.outer, "big.reg")
        write_reg(path, killed_import_file())
        before = template.tree(TREE)
        whole = Root()
        shutil.rmtree(whole.path)
        shutil.copytree(template.path, whole.path, symlinks=True)
        start = time.monotonic()
        result = whole.run("import", path)
        duration = time.monotonic() - start
        check(result.returncode == 0, f"the whole import: {result.stderr!r}")
        after = whole.tree(TREE)
        whole.remove()
        rounds = 16
        states = {"before": 0, "after": 0}
        for round_number in range(rounds):
            root = Root()
            try:
                shutil.rmtree(root.path)
                shutil.copytree(template.path, root.path, symlinks=True)
                importer = subprocess.Popen([REG, "import", path], env=root.env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                time.sleep(duration * round_number / rounds)
                importer.send_signal(signal.SIGKILL)
                importer.wait(timeout=WAIT_S)
                # Reading works with the journal still pending.
                read = root.run("query", TREE, "/s")
                check(read.returncode == 0, f"query after a killed import: {read.stderr!r}")
                root.add(r"HKLM\SOFTWARE\Elsewhere", "next", "write")
                now = root.tree(TREE)
                state = "before" if now == before else "after" if now == after else None
                check(state is not None,
                      f"killed at {round_number}/{rounds} of the run: the tree is neither as "
                      f"before nor as after ({sum(1 for line in now.splitlines() if 'new' in line)} "
                      "values of the import)")
                if state:
                    states[state] += 1
                check(root.leftovers() == [],
                      f"killed at {round_number}/{rounds}: left {root.leftovers()}")
            finally:
                root.remove()
        print(f"killed imports: {states['before']} undone, {states['after']} whole, of {rounds}")
    finally:
        template.remove()


if len(sys.argv) == 4 and sys.argv[2] == "--delete-case":
    sys.exit(delete_case(int(sys.argv[3])))

test_tree_delete_with_a_part_it_cannot_delete()
test_rollback_leaves_another_writers_change()
test_killed_imports_are_undone_or_finished()

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)

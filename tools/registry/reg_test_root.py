"""What the zorvamx-reg test scripts share: the failures they collect and a
registry root in a folder of its own, so that a write outside it shows."""
import os
import shutil
import subprocess
import tempfile

WAIT_S = 60  # a loose bound for anything to happen, never a speed check (sanitizer builds under load)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


class ScratchRoot:
    """A registry root at `path` inside the folder `outer`, for the tool at
    `reg`; removed by remove() or at the end of a with block."""

    def __init__(self, reg, prefix):
        self.reg = reg
        self.outer = tempfile.mkdtemp(prefix=prefix)
        self.path = os.path.join(self.outer, "root")
        os.mkdir(self.path)
        self.env = dict(os.environ, ZORVAMX_REGISTRY_ROOT=self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()

    def remove(self):
        shutil.rmtree(self.outer, ignore_errors=True)

    def run(self, *args, **options):
        return subprocess.run([self.reg, *args], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=WAIT_S,
                              **options)

    def files(self):
        """Every folder and every file's bytes below the root. A writer's
        staging folder (".staging-UID" in the root) is no key: it counts only
        by what is left in it."""
        found = {}
        for folder, _, names in os.walk(self.path):
            relative = os.path.relpath(folder, self.path)
            if not relative.startswith(".staging-"):
                found[relative] = None
            for name in names:
                with open(os.path.join(folder, name), "rb") as data:
                    found[os.path.relpath(os.path.join(folder, name), self.path)] = data.read()
        return found

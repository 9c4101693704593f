#!/usr/bin/env python3
"""scripts/check-docs on small documents of its own: a command that fails is
named by its document's file and line, a bounded command that ends early
fails, a marked block is skipped, an unknown marker or a broken link fails,
and blocks of one document share one shell.

Usage: check_docs_test.py CHECK_DOCS
"""
import os
import shutil
import subprocess
import sys
import tempfile

FENCE = "```"

# (name, document text, expected exit status, texts the output must hold)
CASES = [
    ("blocks share one shell and run from the checkout",
     f"# Doc\n\n{FENCE}sh\nNAME=value\n{FENCE}\n\n{FENCE}sh\n"
     f"test \"$NAME\" = value\ntest -f scripts/check-docs\n{FENCE}\n",
     0, []),
    ("a failing command is named by its line",
     f"# Doc\n\ntext\n\n{FENCE}sh\ntrue\nfalse\ntrue\n{FENCE}\n",
     1, ["docs/doc.md:7: exit status 1"]),
    ("a failing pipeline in a later block",
     f"# Doc\n\n{FENCE}sh\ntrue\n{FENCE}\n\n{FENCE}bash\nfalse | true\n{FENCE}\n",
     1, ["docs/doc.md:8: exit status 1"]),
    ("a command that runs until stopped passes",
     f"# Doc\n\n<!-- docs: runs until stopped, checked for 1 s -->\n{FENCE}sh\nsleep 30\n{FENCE}\n",
     0, []),
    ("a command that should run until stopped but fails at once",
     f"# Doc\n\n<!-- docs: runs until stopped, checked for 5 s -->\n{FENCE}sh\nexit 3\n{FENCE}\n",
     1, ["docs/doc.md:4: ended before it was stopped"]),
    ("a block marked as not run here is skipped, with its reason",
     f"# Doc\n\n<!-- docs: not run here: a Windows command -->\n{FENCE}sh\nfalse\n{FENCE}\n",
     0, ["skip docs/doc.md:4: not run here: a Windows command"]),
    ("an unknown marker fails",
     f"# Doc\n\n<!-- docs: maybe -->\n{FENCE}sh\ntrue\n{FENCE}\n",
     1, ["docs/doc.md:4: unknown marker"]),
    ("blocks in other languages are not run",
     f"# Doc\n\n{FENCE}text\nfalse\n{FENCE}\n\n{FENCE}cpp\nint x;\n{FENCE}\n",
     0, []),
    ("a link to a missing file",
     "# Doc\n\nSee [the guide](missing.md).\n",
     1, ["docs/doc.md:3: link to missing.md: no such file"]),
    ("a link to a missing heading, and one to a heading that exists",
     "# Doc\n\n## A heading\n\n[ok](#a-heading) and [broken](#no-such-heading)\n",
     1, ["docs/doc.md:5: link to #no-such-heading: no such heading"]),
]


def main():
    check_docs = os.path.abspath(sys.argv[1])
    failed = 0
    for name, text, status, expected in CASES:
        work = tempfile.mkdtemp(prefix="zorvamx-check-docs-")
        try:
            os.makedirs(os.path.join(work, "checkout", "scripts"))
            os.makedirs(os.path.join(work, "checkout", "docs"))
            os.makedirs(os.path.join(work, "scratch"))
            shutil.copy(check_docs, os.path.join(work, "checkout", "scripts", "check-docs"))
            with open(os.path.join(work, "checkout", "docs", "doc.md"), "w") as doc:
                doc.write(text)
            result = subprocess.run(
                [sys.executable, os.path.join(work, "checkout", "scripts", "check-docs"),
                 os.path.join(work, "scratch"), "docs/doc.md"],
                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
            output = result.stdout + result.stderr
            missing = [text for text in expected if text not in output]
            if result.returncode != status or missing:
                failed += 1
                print(f"FAIL {name}: exit {result.returncode} (expected {status}), "
                      f"missing {missing}\n{output}")
            else:
                print(f"ok   {name}")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

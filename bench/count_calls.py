#!/usr/bin/env python3
"""Counts the calls of `zorvamx_bench latency-counts` in a trace.

  count_calls.py strace TRACE      a trace of `strace -f -o TRACE ...`
  count_calls.py wine TRACE        a Wine-server trace (WINEDEBUG=+server)
  count_calls.py annotate COUNTS   copies standard input to standard output,
                                   each latency row followed by its counts

The benchmark's own thread marks where each change begins ("begin KIND"),
where its write call returned ("written") and, on the thread that sees it,
where it is seen ("seen KIND": a floor's thread after its read); every mark is one call whose text holds
"zorvamx-mark:". For each change this counts the calls of every other
thread (the library's, or the floors' bare threads') that end

  - on the path: from the write's own signal (the writer's rename natively,
    its set_key_value request under Wine) to the mark where it is seen,
    leaving out under Wine a wait that a thread began there and still sleeps
    in when the change is seen (it held nothing on the path up);
  - per change: from its begin mark to the next change's;

and, under Wine, the threads the server woke in the same spans. The marks
themselves are not counted. Each kind is printed as one "counts" line: the
median over its changes, with the range on the path.
"""

import re
import statistics
import sys
from collections import Counter

MARK = "zorvamx-mark:"
LABELS = {"controller": "controller", "seam": "seam only", "floor_a": "floor (a)",
          "floor_a5": "floor (a5)", "floor_b": "floor (b)"}
SEEN = {"controller": "end of the view group", "seam": "woken thread",
        "floor_a": "watcher's read", "floor_a5": "watcher's five reads",
        "floor_b": "second thread's read"}
# The latency rows that carry counts, as they begin.
ROW = r"(controller|seam only|floor \(a\)|floor \(a5\)|floor \(b\))"


class Call:
    """One call seen in the trace, at the position where it began."""

    def __init__(self, thread, name, mark=None, wakeup=False):
        self.thread = thread
        self.name = name
        self.mark = mark  # the mark's text, for a mark
        self.wakeup = wakeup  # a thread woken by the server (Wine)
        self.waits = False  # a plain wait the server left pending (Wine)


def mark_text(text):
    at = text.find(MARK)
    if at < 0:
        return None
    return re.split(r'["\'\\]', text[at + len(MARK):], maxsplit=1)[0]


STRACE_LINE = re.compile(r"^(\d+)\s+(.*)$")
STRACE_RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>")
STRACE_CALL = re.compile(r"^(\w+)\(")


def strace_events(lines):
    """Calls in the order they began. strace prints a call whole when no
    other thread's event came between its start and its end, and otherwise
    as "<unfinished ...>" at the first such event and "<... resumed>" later:
    either way its first line is where it began."""
    events = []
    for line in lines:
        match = STRACE_LINE.match(line)
        if not match:
            continue
        thread, rest = match.groups()
        call = STRACE_CALL.match(rest)
        if call and not STRACE_RESUMED.match(rest):  # not signals, exits, ends
            events.append(Call(thread, call.group(1), mark=mark_text(rest)))
    return events


WINE_REQUEST = re.compile(r"^([0-9a-f]{4,8}): (\w+)\( ")
WINE_WAKEUP = re.compile(r"^([0-9a-f]{4,8}): \*wakeup\*")
WINE_NEW_THREAD = re.compile(r"^([0-9a-f]{4,8}): new_thread\(\) = 0 \{ tid=([0-9a-f]+)")
# A wait that signals nothing itself, and its reply when the thread sleeps.
WINE_PLAIN_WAIT = re.compile(r"^[0-9a-f]{4,8}: select\( .*data=\{WAIT,")
WINE_PENDING = re.compile(r"^([0-9a-f]{4,8}): select\(\) = PENDING")


def wine_events(lines):
    """Requests and wake-ups in the order the server handled them, of the
    benchmark's process only (the trace holds every process of the server:
    the process is the thread that marks and the threads it started)."""
    events, children, last_request = [], {}, {}
    for line in lines:
        request = WINE_REQUEST.match(line)
        if request:
            thread, name = request.groups()
            call = Call(thread, name, mark=mark_text(line))
            call.plain_wait = bool(WINE_PLAIN_WAIT.match(line))
            last_request[thread] = call
            events.append(call)
            continue
        pending = WINE_PENDING.match(line)
        if pending:
            call = last_request.get(pending.group(1))
            if call is not None and call.name == "select" and call.plain_wait:
                call.waits = True
            continue
        wakeup = WINE_WAKEUP.match(line)
        if wakeup:
            events.append(Call(wakeup.group(1), "*wakeup*", wakeup=True))
            continue
        started = WINE_NEW_THREAD.match(line)
        if started:
            children.setdefault(started.group(1), []).append(started.group(2))
    marking = next((e.thread for e in events if e.mark is not None), None)
    members, todo = set(), [marking] if marking else []
    while todo:
        thread = todo.pop()
        if thread not in members:
            members.add(thread)
            todo.extend(children.get(thread, []))
    return [e for e in events if e.thread in members]


def changes(events, signal_calls):
    """Yields (kind, writer, begin, signal, seen, end) indexes per change."""
    begins = [i for i, e in enumerate(events) if e.mark and e.mark.startswith(("begin ", "end"))]
    for at, begin in enumerate(begins):
        mark = events[begin].mark
        if not mark.startswith("begin "):
            continue
        kind = mark[len("begin "):]
        end = begins[at + 1] if at + 1 < len(begins) else len(events)
        writer = events[begin].thread
        signal = next((i for i in range(begin, end)
                       if events[i].thread == writer and events[i].name in signal_calls), None)
        seen = next((i for i in range(signal or begin, end)
                     if events[i].mark == "seen " + kind and events[i].thread != writer), None)
        written = next((i for i in range(begin, end)
                        if events[i].thread == writer and events[i].mark == "written"), None)
        yield kind, writer, begin, signal, seen, written, end


def summarize(events, signal_calls, unit):
    per_kind = {}
    for kind, writer, begin, signal, seen, written, end in changes(events, signal_calls):
        if signal is None or seen is None or written is None:
            per_kind.setdefault(kind, []).append(None)
            continue

        def others(first, last):
            return [e for e in events[first:last] if e.thread != writer and e.mark is None]

        # A thread that went back to wait and still sleeps when the change is
        # seen kept nothing on the path waiting: its wait is not counted there.
        def still_waiting(at):
            return events[at].waits and not any(
                e.wakeup and e.thread == events[at].thread for e in events[at:seen])

        path = [events[i] for i in range(signal, seen) if events[i].thread != writer
                and events[i].mark is None and not still_waiting(i)]
        total = others(begin, end)
        write = [e for e in events[begin:written] if e.thread == writer and e.mark is None]
        per_kind.setdefault(kind, []).append({
            "path": sum(not e.wakeup for e in path),
            "path_wakeups": sum(e.wakeup for e in path),
            "total": sum(not e.wakeup for e in total),
            "total_wakeups": sum(e.wakeup for e in total),
            "write": len(write),
            "path_names": Counter(e.name for e in path if not e.wakeup),
        })
    out, details = [], []
    for kind in LABELS:
        found = [c for c in per_kind.get(kind, []) if c is not None]
        lost = len(per_kind.get(kind, [])) - len(found)
        if not found:
            out.append(f"counts     {LABELS[kind]:<10} no marked change found in the trace")
            continue

        def median(key):
            return statistics.median_low([c[key] for c in found])

        path = [c["path"] for c in found]
        names = Counter()
        for c in found:
            names.update(c["path_names"])
        common = ", ".join(f"{name} {count / len(found):.3g}"
                           for name, count in names.most_common(8)) or "none"
        if unit == "server round trips":
            woken = f", {median('path_wakeups')} woken by the server"
            change = f"{median('total')} and {median('total_wakeups')} woken"
        else:
            woken, change = "", f"{median('total')}"
        out.append(
            f"counts     {LABELS[kind]:<10} {median('path'):3d} {unit} write -> {SEEN[kind]} "
            f"({min(path)}-{max(path)}){woken}; a change {change}; the write call "
            f"{median('write')}  ({len(found)} changes" + (f", {lost} not found" if lost else "")
            + ")" + goal(kind, unit, median('path')))
        details.append(f"counts     {LABELS[kind]:<10} write -> {SEEN[kind]}, on average: {common}")
    return out + details


# Under Wine the controller's group follows the read of the main switch (the
# settings observer reports a switch before it reads the next value): at
# most that read and one other request, the watcher's renewal beside it, from
# the signal to the end of the group.
GOAL_ROUND_TRIPS = 2


def goal(kind, unit, path):
    if kind != "controller" or unit != "server round trips":
        return ""
    met = "met" if path <= GOAL_ROUND_TRIPS else "MISSED"
    return f"  goal <= {GOAL_ROUND_TRIPS} round trips: {met}"


def annotate(counts_file):
    """Prints each latency row of standard input with its counts below it."""
    counts = {}
    with open(counts_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = re.match(r"^counts     " + ROW + r" +\d", line)
            if match:
                counts[match.group(1)] = line
    for line in sys.stdin:
        sys.stdout.write(line)
        row = re.match(r"^latency    " + ROW + r" +p50", line)
        if row and row.group(1) in counts:
            sys.stdout.write(counts[row.group(1)])
        sys.stdout.flush()


def main(argv):
    if len(argv) != 3 or argv[1] not in ("strace", "wine", "annotate"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "annotate":
        annotate(argv[2])
        return 0
    try:
        with open(argv[2], encoding="utf-8", errors="replace") as f:
            lines = [line.rstrip("\n").replace("\0", "") for line in f]
    except OSError as error:
        sys.stderr.write(f"count_calls.py: cannot read the trace {argv[2]}: {error}\n")
        return 1
    if argv[1] == "strace":
        events = strace_events(lines)
        out = summarize(events, ("rename", "renameat", "renameat2"), "system calls")
    else:
        events = wine_events(lines)
        out = summarize(events, ("set_key_value",), "server round trips")
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

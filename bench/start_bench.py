#!/usr/bin/env python3
"""Start to the first full screen and peak memory: a bound reader beside `less` on the same text.

Each program runs on its own 80x25 pseudo-terminal. The start time is the
time from the spawn to the last byte of the first screen (the output is
complete once no byte has come for --quiet milliseconds); the peak resident
memory is the program's VmHWM read from /proc once the screen is complete.
Both programs run in the same run, in turn, and the medians and their ratios
are printed.

  bench/start_bench.py [--book BOOK] [--runs N] [--lines N] [--term TERM]
                       [--other-build DIR]

Without --book, the script binds a text of --lines lines into a book with the
quire-bind and quire-reader of build/dev. --other-build names the build folder
of another version (an older commit, say): the same text is bound with its
quire-bind and quire-reader too, and that book takes its turn in every run.
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

WORDS = ["manuscript", "reader", "page", "line", "screen", "section", "the", "of", "and", "a",
         "terminal", "key"]


def text_line(n):
    s = "Line %d:" % n
    x = (n * 2654435761) & 0xFFFFFFFF
    while len(s) < 72:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        s += " " + WORDS[(x >> 16) % 12]
    return s[:76]


def run_once(argv, term, quiet_ms):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = term
        os.environ.pop("NO_COLOR", None)
        os.environ["LESS"] = ""
        os.environ["LESSHISTFILE"] = "-"
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    start = time.perf_counter()
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    last = None
    total = 0
    while True:
        ready, _, _ = select.select([fd], [], [], quiet_ms / 1000.0)
        if not ready:
            if last is not None:
                break
            if time.perf_counter() - start > 5:
                break
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        total += len(data)
        last = time.perf_counter()
    hwm = None
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
    except OSError:
        pass
    os.kill(pid, signal.SIGTERM)
    try:
        while True:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready or not os.read(fd, 65536):
                break
    except OSError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return (last - start) * 1000.0 if last else float("nan"), hwm, total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(os.path.dirname(here), "build", "dev")
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--book")
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--lines", type=int, default=12000)
    ap.add_argument("--term", default="tmux-256color")
    ap.add_argument("--quiet", type=int, default=150, help="milliseconds without output")
    ap.add_argument("--other-build", help="the build folder of another version to time beside")
    args = ap.parse_args()

    tmp = tempfile.mkdtemp(prefix="quire-start-")
    text = os.path.join(tmp, "text.txt")
    with open(text, "w") as f:
        for n in range(1, args.lines + 1):
            f.write(text_line(n) + "\n")
    source = os.path.join(tmp, "text.qsrc")
    with open(source, "w") as f:
        f.write("@title Start benchmark\n@compress on\n")
        for n in range(1, args.lines + 1):
            f.write(text_line(n) + "\n")

    def bind(folder, name):
        out = os.path.join(tmp, name)
        subprocess.run([os.path.join(folder, "quire-bind"), "bind", source, "-o", out,
                        "--reader", os.path.join(folder, "quire-reader")],
                       check=True, stdout=subprocess.DEVNULL)
        return out

    book = args.book or bind(build, "book")
    programs = {"quire": [book]}
    if args.other_build:
        programs["other"] = [bind(args.other_build, "other-book")]
    programs["less"] = ["less", text]

    results = {name: [] for name in programs}
    for _ in range(args.runs):
        for name, argv in programs.items():
            results[name].append(run_once(argv, args.term, args.quiet))

    print("%d runs each, %s, 80x25, book %s (%d bytes)" %
          (args.runs, args.term, book, os.path.getsize(book)))
    med = {}
    for name, rows in results.items():
        ms = statistics.median(r[0] for r in rows)
        kb = statistics.median(r[1] for r in rows if r[1] is not None)
        out = statistics.median(r[2] for r in rows)
        med[name] = (ms, kb)
        print("%-6s start %6.2f ms (min %6.2f)  peak RSS %6d KB  first screen %5d bytes" %
              (name, ms, min(r[0] for r in rows), kb, out))
    shutil.rmtree(tmp, ignore_errors=True)
    for name in med:
        if name != "less":
            print("ratio  %-6s/less start %.2f  peak RSS %.2f" %
                  (name, med[name][0] / med["less"][0], med[name][1] / med["less"][1]))
    if "other" in med:
        print("ratio  quire/other start %.2f  peak RSS %.2f" %
              (med["quire"][0] / med["other"][0], med["quire"][1] / med["other"][1]))


if __name__ == "__main__":
    sys.exit(main())

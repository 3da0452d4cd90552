"""Times ways for a Python program to learn which executable started it.

Interleaved in one process, best of several rounds, in ns per call:
_Elderpath.Elderpath() and ElderpathW(); the one-liner
os.readlink('/proc/%d/exe' % os.getppid()), which does not guard against a
reused id; and psutil's psutil.Process().parent().exe(), which does, with the
Process made for each call and made once. Then the
whole line of creators: _Elderpath.ElderpathsW() against psutil's
[p.exe() for p in psutil.Process().parents()] (run under bench/chain, the line
is 8 long). Then how
long the main thread's 100 sleeps of 1 ms take while another thread calls each
in a loop; and what a million calls of the module do to the process's resident
size and open descriptors.
"""
import itertools
import os
import sys
import threading
import time
import timeit

import _Elderpath

ROUNDS = 7
CALLS = 20000

candidates = [
    ("_Elderpath.Elderpath()", _Elderpath.Elderpath),
    ("_Elderpath.ElderpathW()", _Elderpath.ElderpathW),
    ("os.readlink(/proc/<ppid>/exe)", lambda: os.readlink("/proc/%d/exe" % os.getppid())),
]
try:
    import psutil
    # A Process made for each call, as a one-off question makes it, and one
    # made once, as a program that asks again keeps it.
    candidates.append(("psutil Process().parent().exe()",
                       lambda: psutil.Process().parent().exe()))
    this_process = psutil.Process()
    candidates.append(("psutil kept.parent().exe()", lambda: this_process.parent().exe()))
except ImportError:
    sys.stderr.write("psutil is not available to this Python: no figure for it\n")

lines = [("_Elderpath.ElderpathsW()", _Elderpath.ElderpathsW)]
if "psutil" in sys.modules:
    lines.append(("psutil [p.exe() for p in parents()]",
                  lambda: [p.exe() for p in psutil.Process().parents()]))

best = {}
for _ in range(ROUNDS):
    for name, call in candidates + lines:
        seconds = timeit.timeit(call, number=CALLS)
        best[name] = min(best.get(name, seconds), seconds)

elderpath = best[candidates[0][0]]
print("Python %s, best of %d rounds of %d calls" % (sys.version.split()[0], ROUNDS, CALLS))
for name, _ in candidates:
    print("%-32s %9.0f ns/call  %5.2fx _Elderpath"
          % (name, best[name] / CALLS * 1e9, best[name] / elderpath))


def starved_sleeps(call, trials=9):
    """The median over trials of how long 100 sleeps of 1 ms take while
    another thread calls call in a loop: long when call keeps the interpreter
    lock, since a sleeper wakes to wait for it."""
    took = []
    for _ in range(trials):
        stop = []

        def loop():
            while not stop:
                call()

        worker = threading.Thread(target=loop)
        worker.start()
        start = time.time()
        for _ in range(100):
            time.sleep(0.001)
        took.append(time.time() - start)
        stop.append(True)
        worker.join()
    return sorted(took)[trials // 2]


steps = len(_Elderpath.ElderpathsW()[1])
walk = best[lines[0][0]]
print("The line of %d creators (%s):" % (steps, _Elderpath.ElderpathsW()[0]))
for name, _ in lines:
    print("%-36s %9.0f ns/call %7.0f ns/step  %5.2fx _Elderpath"
          % (name, best[name] / CALLS * 1e9, best[name] / CALLS / steps * 1e9, best[name] / walk))
print("a step of ElderpathsW() against one ElderpathW(): %.2fx"
      % (walk / steps / best["_Elderpath.ElderpathW()"]))

print("100 sleeps of 1 ms beside a thread calling in a loop, median of 9 trials:")
for name, call in candidates[:3]:
    print("%-32s %9.3f s" % (name, starved_sleeps(call)))


def resident_kib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def descriptors():
    return len(os.listdir("/proc/self/fd"))


before = resident_kib(), descriptors()
for _ in itertools.repeat(None, 1000000):  # not range, a list on Python 2
    _Elderpath.Elderpath()
after = resident_kib(), descriptors()
print("1,000,000 calls: resident %d KiB -> %d KiB, descriptors %d -> %d"
      % (before[0], after[0], before[1], after[1]))

"""Calls a second of _Elderpath.ElderpathW() from 1, 4, 16 and 32 threads at
once, each against one thread's rate: with a GIL, threads only take turns; a
free-threaded CPython runs them side by side.

Each count runs for a fixed time, best of three rounds; every thread starts at
one barrier and counts its own calls until the time is up.
Usage: python bench/threads.py [SECONDS]
"""
import os
import sys
import threading
import time

import _Elderpath

COUNTS = (1, 4, 16, 32)
ROUNDS = 3


def calls_a_second(threads, seconds):
    """How many calls all threads together make a second."""
    start = threading.Barrier(threads + 1)
    done = threading.Event()
    counts = [0] * threads

    def call(index):
        start.wait()
        made = 0
        while not done.is_set():
            for _ in range(50):
                _Elderpath.ElderpathW()
            made += 50
        counts[index] = made

    workers = [threading.Thread(target=call, args=(index,)) for index in range(threads)]
    for worker in workers:
        worker.start()
    start.wait()
    began = time.perf_counter()
    time.sleep(seconds)
    done.set()
    for worker in workers:
        worker.join()
    return sum(counts) / (time.perf_counter() - began)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    gil = getattr(sys, "_is_gil_enabled", lambda: True)()
    print("Python %s (%s), GIL %s, %d cores, best of %d rounds of %.1f s"
          % (sys.version.split()[0], sys.executable, "on" if gil else "off",
             os.cpu_count(), ROUNDS, seconds))
    one = None
    for threads in COUNTS:
        rate = max(calls_a_second(threads, seconds) for _ in range(ROUNDS))
        one = one or rate
        print("%2d threads %10.0f calls/s  %5.2fx one thread" % (threads, rate, rate / one))


if __name__ == "__main__":
    main()

"""Runs test suites on a real arm64 kernel: bookworm's, booted under
qemu-system-aarch64 (software emulation), over a root file system of
bookworm's arm64 packages. The system's whole root is its initramfs, which
this program packs: the packages unpacked into each --root, laid out as a
merged-/usr system is (less their documentation, headers and static
libraries); the project's own files (tests/project_files.py); and each file or
folder given with --file, each at its own path, so that what the build made
and the tree's tests keep the paths they have here. The kernel unpacks it into
memory, so no driver of a root device needs loading (Debian's arm64 kernel
builds virtio's block, PCI and 9p drivers as modules).

Its /init, written here, mounts what a system has, runs each suite in turn
under bash with the environment given, and powers the system off, whatever
the suites did. The serial console carries each suite's output back, between
lines of this program's own, with the suite's exit status. The system gets
--time-limit seconds, after which qemu is stopped.

This program passes when every suite exited 0 and no case failed. It fails
naming each case that failed (GoogleTest's and unittest's), and each suite
that failed, did not end or gave no status, with that suite's output. A suite
that exited 77 (unittest_status.SKIPPED: every case passed, and some were
skipped) makes it exit 77 too, once no suite failed.

Usage: arm64_system.py KERNEL --root ROOT [--root ROOT]... [--project PROJECT]
                       [--file PATH]... [--set NAME=VALUE]... [--time-limit SECONDS]
                       [--suite-limit SECONDS] [--cpus N]
                       --suite NAME COMMAND... [--suite NAME COMMAND...]...
Each COMMAND runs from /tmp as the system's root user, its words as given,
with each --set in its environment and GoogleTest's colours off, and is
stopped after --suite-limit seconds (status 124).
"""
import argparse
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from project_files import project_files  # noqa: E402

SKIPPED = 77
MARK = "@elderpath-system"
# The folders that a merged-/usr system keeps below /usr alone.
MERGED = ("bin", "sbin", "lib")
# What /init mounts before the suites run. The root, the kernel's tmpfs, is
# written to as it is: /tmp among it, where the build's own paths may lie.
MOUNTS = [("proc", "/proc"), ("sysfs", "/sys"), ("devtmpfs", "/dev"), ("tmpfs", "/run"),
          ("devpts", "/dev/pts"), ("tmpfs", "/dev/shm")]
# What the packages hold that no test reads: documentation, translations,
# headers; and static libraries, by their ending.
UNREAD = ("usr/share/doc", "usr/share/man", "usr/share/info", "usr/share/locale", "usr/include")
STATIC = ".a"
# The build's record of what it unpacked into a root (cmake/Fetch.cmake).
UNPACKED = ".debs"


class Archive(object):
    """An initramfs being written: the cpio "newc" format, which the kernel
    unpacks, each entry owned by root."""

    def __init__(self, output):
        self.output = output
        self.written = set()
        self.number = 0

    def entry(self, name, mode, data=b""):
        if name in self.written:
            return
        self.written.add(name)
        self.number += 1
        encoded = name.encode() + b"\0"
        fields = (self.number, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0)
        header = b"070701" + b"".join(b"%08X" % field for field in fields)
        self.output.write(header + encoded + b"\0" * (-(len(header) + len(encoded)) % 4))
        self.output.write(data + b"\0" * (-len(data) % 4))

    def folders(self, name):
        """Each folder above name, before it."""
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            self.entry("/".join(parts[:depth]), stat.S_IFDIR | 0o755)

    def add(self, path, name):
        """The file, link or folder at path, as name, with all below it."""
        self.folders(name)
        info = os.lstat(path)
        if stat.S_ISLNK(info.st_mode):
            self.entry(name, info.st_mode, os.readlink(path).encode())
        elif stat.S_ISREG(info.st_mode):
            with open(path, "rb") as contents:
                self.entry(name, info.st_mode, contents.read())
        elif stat.S_ISDIR(info.st_mode):
            self.entry(name, info.st_mode)
            for child in sorted(os.listdir(path)):
                self.add(os.path.join(path, child), name + "/" + child)

    def close(self):
        self.entry("TRAILER!!!", 0)


def merged(name):
    """Where a merged-/usr system keeps the package's file name."""
    top = name.split("/", 1)[0]
    return "usr/" + name if top in MERGED else name


def pack(roots, files, init, output):
    """The initramfs: the roots' packages, the files given, the init and the
    folders that it mounts on."""
    archive = Archive(output)
    for top in MERGED:
        archive.entry("usr", stat.S_IFDIR | 0o755)
        archive.entry(top, stat.S_IFLNK | 0o777, ("usr/" + top).encode())
    for root in roots:
        for current, folders, names in os.walk(root):
            folders[:] = [name for name in sorted(folders) if merged(os.path.relpath(
                os.path.join(current, name), root)) not in UNREAD]
            for name in folders + sorted(name for name in names if not name.endswith(STATIC)
                                         and (current, name) != (root, UNPACKED)):
                path = os.path.join(current, name)
                inside = merged(os.path.relpath(path, root))
                if os.path.isdir(path) and not os.path.islink(path):
                    archive.folders(inside)
                    archive.entry(inside, os.lstat(path).st_mode)
                else:
                    archive.add(path, inside)
    archive.entry("root", stat.S_IFDIR | 0o700)
    archive.entry("tmp", stat.S_IFDIR | 0o1777)
    for path in files:
        archive.add(path, os.path.abspath(path).lstrip("/"))
    for _, folder in MOUNTS:
        archive.folders(folder.lstrip("/"))
        archive.entry(folder.lstrip("/"), stat.S_IFDIR | 0o755)
    archive.entry("init", stat.S_IFREG | 0o755, init.encode())
    archive.close()


def init_script(suites, settings, suite_limit):
    """/init: the mounts, each suite with its status, and the power-off. A
    suite still running after suite_limit seconds is stopped, with status 124."""
    lines = ["#!/bin/bash",
             "export PATH=/usr/sbin:/usr/bin HOME=/root GTEST_COLOR=no",
             "busybox hostname elderpath"]
    for kind, folder in MOUNTS:
        lines.append("busybox mkdir -p %s && busybox mount -t %s %s %s"
                     % (folder, kind, kind, folder))
    lines += ["busybox ip link set lo up",
              "cd /tmp"]
    for name, value in settings:
        lines.append("export %s=%s" % (name, shlex.quote(value)))
    for name, command in suites:
        lines += ["echo \"%s start %s $(busybox cut -d' ' -f1 /proc/uptime)\"" % (MARK, name),
                  "timeout --kill-after=10 %d " % suite_limit
                  + " ".join(shlex.quote(word) for word in command) + " </dev/null 2>&1",
                  "echo \"%s status %s $? $(busybox cut -d' ' -f1 /proc/uptime)\"" % (MARK, name)]
    lines += ["echo '%s done'" % MARK,
              "busybox sync",
              "echo o >/proc/sysrq-trigger",
              "sleep 60"]
    return "\n".join(lines) + "\n"


def boot(kernel, initramfs, log, cpus, limit):
    """qemu's run of the system, its console written to log; whether it ended
    by itself within the limit."""
    command = ["qemu-system-aarch64", "-machine", "virt", "-cpu", "cortex-a72",
               "-smp", str(cpus), "-m", "3072", "-display", "none", "-monitor", "none",
               "-serial", "file:" + log, "-no-reboot", "-kernel", kernel, "-initrd", initramfs,
               "-append", "console=ttyAMA0 quiet panic=-1 rdinit=/init"]
    system = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    try:
        system.wait(timeout=limit)
        return True
    except subprocess.TimeoutExpired:
        system.kill()
        system.wait()
        return False


# The names of failed cases, as GoogleTest and unittest print them.
FAILED_CASE = [re.compile(r"^\[  FAILED  \] ([\w/]+\.[\w/]+)"),
               re.compile(r"^(test\w* \([\w.]+\)) \.\.\. (?:FAIL|ERROR)$"),
               re.compile(r"^(?:FAIL|ERROR): (test\w* \([\w.]+\))$")]


def failed_cases(lines):
    """The names of the cases that lines of a suite's output say failed, each
    once, in order."""
    return sorted(set(match.group(1) for line in lines for pattern in FAILED_CASE
                      for match in [pattern.match(line)] if match))


def outcome(console, names):
    """Each suite's output, status (None where it gave none) and its start and
    end, in seconds since the boot, from the console's text."""
    output = dict((name, []) for name in names)
    status = dict((name, None) for name in names)
    times = {}
    current = None
    for line in console.splitlines():
        line = line.rstrip("\r")
        words = line.split()
        if words[:2] == [MARK, "start"] and words[2] in status:
            current = words[2]
            times[current] = [float(words[3])]
        elif words[:2] == [MARK, "status"] and words[2] in status:
            status[words[2]] = int(words[3])
            times[words[2]].append(float(words[4]))
            current = None
        elif current is not None:
            output[current].append(line)
    return output, status, times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kernel")
    parser.add_argument("--root", action="append", required=True)
    parser.add_argument("--project")
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--set", action="append", default=[])
    parser.add_argument("--time-limit", type=int, default=1800)
    parser.add_argument("--suite-limit", type=int, default=600)
    parser.add_argument("--cpus", type=int, default=2)
    # Each suite's words run to the next --suite, whatever options they hold.
    arguments = sys.argv[1:]
    first = arguments.index("--suite") if "--suite" in arguments else len(arguments)
    options = parser.parse_args(arguments[:first])
    suites = []
    for word in arguments[first:]:
        if word == "--suite":
            suites.append([])
        else:
            suites[-1].append(word)
    if not suites or not all(len(suite) > 1 for suite in suites):
        parser.error("give each --suite a name and a command")
    if len(set(suite[0] for suite in suites)) < len(suites):
        parser.error("give each --suite a name of its own")
    suites = [(suite[0], suite[1:]) for suite in suites]
    settings = [setting.split("=", 1) for setting in options.set]
    names = [name for name, _ in suites]

    scratch = tempfile.mkdtemp(prefix="elderpath-system-")
    initramfs = os.path.join(scratch, "initramfs.cpio")
    log = os.path.join(scratch, "console.log")
    try:
        started = time.time()
        with open(initramfs, "wb") as output:
            files = list(options.file)
            if options.project:
                files += [os.path.join(options.project, name)
                          for name in project_files(options.project)]
            pack(options.root, files, init_script(suites, settings, options.suite_limit),
                 output)
        packed = time.time()
        size = os.path.getsize(initramfs)
        ended = boot(options.kernel, initramfs, log, options.cpus, options.time_limit)
        with open(log, "rb") as console:
            text = console.read().decode("utf-8", "replace")
    finally:
        for name in (initramfs, log):
            if os.path.exists(name):
                os.remove(name)
        os.rmdir(scratch)
    finished = time.time()
    output, status, times = outcome(text, names)
    print("arm64 system: packed %.0f MB in %.1f s; booted and ran for %.1f s"
          % (size / 1e6, packed - started, finished - packed))
    failed = []
    failed_suites = []
    for name in names:
        failed += ["%s: %s" % (name, case) for case in failed_cases(output[name])]
        if status[name] not in (0, SKIPPED):
            failed_suites.append(name)
            print("\n".join(["--- %s, status %s:" % (name, status[name])] + output[name]))
        if status[name] is None:
            print("%s: no status" % name)
        else:
            start, end = times[name]
            print("%s: exit %d, from %.1f s to %.1f s after the boot" % (
                name, status[name], start, end))
    if not ended:
        print("the system did not power off within %d s: qemu was stopped"
              % options.time_limit)
    if MARK + " done" not in text:
        print("the system's console ends:\n" + "\n".join(text.splitlines()[-30:]))
    for case in failed:
        print("failed: " + case)
    if failed_suites or failed or not ended or MARK + " done" not in text:
        sys.exit("arm64 system: %d suites failed: %s" % (len(failed_suites),
                                                          ", ".join(failed_suites) or "none"))
    if any(status[name] == SKIPPED for name in names):
        sys.exit(SKIPPED)


if __name__ == "__main__":
    main()

"""The built _Elderpath module on Linux, under Python 2.7 and 3: real shells,
long paths, and the lookup failing for want of rights or descriptors."""
import ctypes
import errno
import os
import pwd
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import _Elderpath
import unittest_status

REPORT = "import _Elderpath; print(repr((_Elderpath.Elderpath(), _Elderpath.ElderpathW())))"
TEXT = type(u"")  # unicode on Python 2, str on Python 3
# A free-threaded CPython with the GIL off, as it stays once the module is in.
GIL_DISABLED = not getattr(sys, "_is_gil_enabled", lambda: True)()

# Directory names, as bytes, and the text ElderpathW gives for them: UTF-8 as
# such, and each byte of a sequence that is not UTF-8 as U+DC80 + byte, as
# Python 3 decodes file names.
NAMES = [
    ("Greek letters", b"\xce\x96\xcf\x89\xce\xae", u"\u0396\u03c9\u03ae"),
    ("beyond the BMP", b"\xf0\x9f\x98\x80", u"\U0001f600"),
    ("never a lead byte", b"\xff", u"\udcff"),
    ("overlong", b"\xc0\xaf", u"\udcc0\udcaf"),
    ("overlong in three bytes", b"\xe0\x80\xaf", u"\udce0\udc80\udcaf"),
    ("encoded surrogate", b"\xed\xa0\x80", u"\udced\udca0\udc80"),
    ("above U+10FFFF", b"\xf4\x90\x80\x80", u"\udcf4\udc90\udc80\udc80"),
    ("stray continuation byte", b"\x80x", u"\udc80x"),
    ("cut short, then ASCII", b"\xe2\x82(", u"\udce2\udc82("),
    ("cut short at the end", b"x\xf0\x9f\x98", u"x\udcf0\udc9f\udc98"),
]


REPORT_LINE = "import _Elderpath; print(repr(_Elderpath.ElderpathsW()))"


def decoded(path):
    """A file name as ElderpathW gives it: as os.fsdecode does under UTF-8."""
    if bytes is str:  # Python 2
        return path.decode("utf-8")
    return path.decode("utf-8", "surrogateescape")


def line_in_proc(pid):
    """What /proc says of the line of creators above pid: (end, paths), each
    creator id from the stat record of the one below it, each path from its exe
    link, without the " (deleted)" of a file that is gone. The walk reads each
    creator's link, so one it cannot read ends the line there."""
    paths = []
    while True:
        with open("/proc/%d/stat" % pid, "rb") as stat:
            pid = int(stat.read().rsplit(b")", 1)[1].split()[1])
        if pid == 0:
            return "root", paths
        if len(paths) == 64:
            return "limit", paths
        exe = "/proc/%d/exe" % pid
        try:
            path = os.readlink(exe.encode())
            if path.endswith(b" (deleted)") and os.stat(exe).st_nlink == 0:
                path = path[:-len(b" (deleted)")]
        except OSError:
            return "refused", paths
        paths.append(decoded(path))


def line_under(script, *arguments):
    """ElderpathsW() of a Python that the dash script starts, with its
    arguments after its own text, which it gets as $0; it finds that Python's
    command in $PYTHON and $REPORT."""
    environment = dict(os.environ, PYTHON=sys.executable, REPORT=REPORT_LINE,
                       PYTHONIOENCODING="utf-8")
    output = subprocess.check_output(["/bin/dash", "-c", script, script] + list(arguments),
                                     env=environment)
    return eval(output.decode("utf-8"))


def unprivileged_uid():
    try:
        return pwd.getpwnam("nobody").pw_uid
    except KeyError:
        return 65534  # nobody's usual id, which root may take without an account


def elderpath_under(shell):
    """What Elderpath() and ElderpathW() return to a Python that the shell
    starts. The "&& :" keeps the shell from replacing itself with Python.
    """
    environment = dict(os.environ, PYTHONIOENCODING="utf-8")
    output = subprocess.check_output([shell, "-c", '"$0" -c "$1" && :', sys.executable, REPORT],
                                     env=environment)
    return eval(output.decode("utf-8"))


def copied_shell(directory, delete=False):
    """What the lookups find under a copy of dash in directory (bytes), deleted
    first when asked; with the copy's full path."""
    os.makedirs(directory)
    shell = os.path.join(directory, b"dash")
    shutil.copy(b"/bin/dash", shell)
    full = os.path.realpath(shell)
    if delete:
        script = b'rm -- "$0"; "$1" -c "$2" && :'
        output = subprocess.check_output([shell, b"-c", script, shell, sys.executable.encode(),
                                          REPORT.encode()],
                                         env=dict(os.environ, PYTHONIOENCODING="utf-8"))
        return eval(output.decode("utf-8")), full
    return elderpath_under(shell), full


def elderpath_as_another_account():
    """Calls Elderpath(), ElderpathW() and ElderpathsW() (its end and how many
    paths) in a forked child running as another account.

    The child sends the flags and the paths as raw bytes: once it has dropped
    root, it may not be able to load a codec to format anything.
    """
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.setuid(unprivileged_uid())
            found, path = _Elderpath.Elderpath()
            found_w, path_w = _Elderpath.ElderpathW()
            end, paths = _Elderpath.ElderpathsW()
            os.write(writer, b"".join([b"1" if found else b"0", b"1" if found_w else b"0",
                                       path, b"\0", path_w.encode("utf-8"), b"\0",
                                       end.encode("ascii"), b"\0", str(len(paths)).encode()]))
        finally:
            os._exit(0)
    os.close(writer)
    chunks = []
    while True:
        chunk = os.read(reader, 4096)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(reader)
    os.waitpid(pid, 0)
    message = b"".join(chunks)
    if len(message) < 3:
        return None
    path, path_w, end, listed = message[2:].split(b"\0")
    return ((message[:1] == b"1", path), (message[1:2] == b"1", path_w.decode("utf-8")),
            (end.decode("ascii"), int(listed)))


def in_child(work):
    """What work() returns, run in a forked child of this Python and sent back
    as its repr; None where the child sends nothing (work raised)."""
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.write(writer, repr(work()).encode())
        finally:
            os._exit(0)
    os.close(writer)
    with os.fdopen(reader, "rb") as answer:
        output = answer.read()
    os.waitpid(pid, 0)
    return eval(output.decode()) if output else None


def elderpaths_with_closed(descriptors):
    """What ElderpathW() and ElderpathsW() give in a forked child that first
    closes descriptors (of 0, 1 and 2), so that the descriptor the stand-in
    opens for its handle is the lowest, 0, as in a daemon or under "0<&-"."""
    def work():
        for descriptor in descriptors:
            os.close(descriptor)
        return _Elderpath.ElderpathW(), _Elderpath.ElderpathsW()
    return in_child(work)


# Run by a new Python whose reading of the parent's exe link is held until its
# main thread says go: prints the found flag of the call in the worker thread.
# A call that never reaches the held step would leave it waiting for ever: it
# gives up after a minute, saying so.
HELD_CALL = """
import os, select, sys, threading
import _Elderpath
entered, go, function = int(sys.argv[1]), int(sys.argv[2]), getattr(_Elderpath, sys.argv[3])
found = []
worker = threading.Thread(target=lambda: found.append(bool(function()[1])))
worker.daemon = True
worker.start()
if not select.select([entered], [], [], 60)[0]:
    sys.exit("the call never reached the held step, the reading of an exe link")
os.read(entered, 1)  # the worker is inside the lookup, in the held system call
os.write(go, b"x")   # which this thread reaches only while the lock is free
worker.join()
print(found[0])
"""


# Run by a new Python whose first call's open of its status record is held:
# while /proc and the record are open, the main thread starts a child that
# inherits every descriptor it may, and prints what of /proc the child had.
HELD_FIRST_CALL = r"""
import os, re, select, subprocess, sys, threading
import _Elderpath
entered, go = int(sys.argv[1]), int(sys.argv[2])
worker = threading.Thread(target=_Elderpath.ElderpathW)
worker.daemon = True
worker.start()
if not select.select([entered], [], [], 60)[0]:
    sys.exit("the first call never opened its status record")
os.read(entered, 1)
listing = subprocess.check_output(["/bin/ls", "-l", "/proc/self/fd"], close_fds=False)
os.write(go, b"x")
worker.join()
print(repr([line.split(" -> ")[1] for line in listing.decode().splitlines()
            if re.search(r" -> /proc(/\d+/status)?$", line)]))
"""


def pipes_for_a_child():
    """Two pipes, (read, write) each, that a child started with
    close_fds=False inherits: Python 3's are not inheritable by default."""
    pipes = os.pipe(), os.pipe()
    for descriptor in pipes[0] + pipes[1]:
        if hasattr(os, "set_inheritable"):
            os.set_inheritable(descriptor, True)
    return pipes


def held_call(function, milliseconds):
    """Whether a call of function, held in the lookup until another thread says
    go or for milliseconds at most, found a path: only a call that lets the
    interpreter lock go lets that thread run."""
    entered, go = os.pipe(), os.pipe()
    for descriptor in entered + go:
        if hasattr(os, "set_inheritable"):  # Python 3's pipes are not
            os.set_inheritable(descriptor, True)
    environment = preloaded(ELDERPATH_HOLD="%d %d %d" % (entered[1], go[0], milliseconds))
    try:
        output = subprocess.check_output(
            [sys.executable, "-c", HELD_CALL, str(entered[0]), str(go[1]), function],
            env=environment, close_fds=False)
    finally:
        for descriptor in entered + go:
            os.close(descriptor)
    return output.decode().strip() == "True"


def preloaded(**settings):
    """This environment with the system-call hold preloaded, and its settings."""
    preload = [os.environ.get("LD_PRELOAD"), os.environ["ELDERPATH_SYSCALL_HOLD"]]
    return dict(os.environ, LD_PRELOAD=":".join(filter(None, preload)), **settings)


# What both calls give when every open of a process's /proc directory fails
# with errno: only a process that does not exist has exited.
OPEN_FAILURES = [("ENOENT", "exited")] + [
    (name, "refused") for name in ("EACCES", "EPERM", "EMFILE", "ENFILE", "ENOMEM", "EIO")]
CALLS = "import _Elderpath; print(repr((_Elderpath.ElderpathW(), _Elderpath.ElderpathsW())))"


def exported_symbols(module):
    """What the module's dynamic symbol table offers other objects."""
    table = subprocess.check_output(["nm", "-D", "--defined-only", module]).decode()
    return [line.split()[-1] for line in table.splitlines()]


# All three calls, for the tests of a /proc that is not this PID namespace's.
REPORT_ALL = ("import _Elderpath; print(repr((_Elderpath.Elderpath(), _Elderpath.ElderpathW(), "
              "_Elderpath.ElderpathsW())))")
UNSHARE = os.path.realpath("/usr/bin/unshare")
CLONE_NEWNS, CLONE_NEWPID, MS_REC, MS_PRIVATE = 0x20000, 0x20000000, 0x4000, 0x40000


def calls_once_proc_is(command):
    """What the three calls give in a forked child, in a mount namespace of its
    own, once the dash command has mounted another /proc there; the child is
    this Python, started with /proc as it was, as a sanitizer wants it."""
    def work():
        libc = ctypes.CDLL(None, use_errno=True)
        if (libc.unshare(CLONE_NEWNS) != 0
                or libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0):
            raise OSError(ctypes.get_errno(), "a mount namespace of its own")
        subprocess.check_call(["/bin/dash", "-c", command])
        return _Elderpath.Elderpath(), _Elderpath.ElderpathW(), _Elderpath.ElderpathsW()
    return in_child(work)

def in_namespace_of_its_own(work, next_id=None):
    """What work() returns in the init of a new PID namespace, whose /proc stays
    this one's; next_id, if given, is the id that init's next child takes."""
    def enter():
        if ctypes.CDLL(None).unshare(CLONE_NEWPID) != 0:
            raise OSError("a PID namespace of its own")

        def init():
            if next_id is not None:
                with open("/proc/sys/kernel/ns_last_pid", "w") as last:
                    last.write(str(next_id - 1))
            return work()
        return in_child(init)
    return in_child(enter)


def second_id_in_own_status():
    """Where the second id of this process's NSpid line starts in its status record."""
    with open("/proc/self/status", "rb") as status:
        record = status.read()
    line = record.index(b"\nNSpid:\t") + len(b"\nNSpid:\t")
    return record.index(b"\t", line) + 1


def groups_line_of(length):
    """Supplementary groups whose Groups line is length bytes long: ids of five
    and six digits, each after the first behind a space."""
    count = (length + 1) // 6
    longer = length + 1 - 6 * count
    return [100000 + number if number < longer else 10000 + number for number in range(count)]


INIT = "init_Elderpath" if sys.version_info[0] == 2 else "PyInit__Elderpath"


class LinuxTest(unittest.TestCase):
    def test_exports_its_init_function_alone(self):
        self.assertEqual(exported_symbols(_Elderpath.__file__), [INIT])

    def setUp(self):
        self.root = tempfile.mkdtemp().encode()
        self.addCleanup(shutil.rmtree, self.root)

    def test_parent_shell_is_found_by_its_full_path(self):
        for shell in ("/bin/bash", "/bin/dash"):
            full = os.path.realpath(shell)
            self.assertEqual(elderpath_under(shell), ((True, full.encode()), (True, full)))

    def test_long_parent_path_is_cut_to_a_windows_path_and_whole_as_text(self):
        (found, found_w), full = copied_shell(os.path.join(self.root, b"d" * 120, b"d" * 120))
        self.assertGreater(len(full), 259)
        self.assertEqual(found, (True, full[:259]))
        self.assertEqual(found_w, (True, full.decode()))

    def test_deleted_parent_is_found_by_the_path_it_was_started_from(self):
        (found, found_w), full = copied_shell(os.path.join(self.root, b"gone"), delete=True)
        self.assertEqual((found, found_w), ((True, full), (True, full.decode())))

    def test_path_as_text_is_decoded_as_python_decodes_file_names(self):
        for name, directory, text in NAMES:
            (found, found_w), full = copied_shell(os.path.join(self.root, directory))
            self.assertEqual(found, (True, full), name)
            self.assertIs(type(found_w[1]), TEXT, name)
            expected = self.root.decode() + u"/" + text + u"/dash"
            self.assertEqual(found_w, (True, expected), name)
            if hasattr(os, "fsdecode"):  # Python 3
                self.assertEqual(found_w[1], os.fsdecode(full), name)

    # Decided by whether the main thread runs while the call waits for it, not
    # by time: the bound only ends a call that holds the lock.
    def test_elderpathw_and_elderpathsw_let_other_threads_run(self):
        for function in "ElderpathW", "ElderpathsW":
            self.assertTrue(held_call(function, 20000), function)

    # What the first call opens of /proc stays its own: a child that another
    # thread starts meanwhile inherits none of it.
    def test_a_child_started_during_a_first_call_inherits_nothing_of_proc(self):
        entered, go = pipes_for_a_child()
        environment = preloaded(ELDERPATH_HOLD_STATUS="%d %d 20000" % (entered[1], go[0]))
        try:
            output = subprocess.check_output(
                [sys.executable, "-c", HELD_FIRST_CALL, str(entered[0]), str(go[1])],
                env=environment, close_fds=False)
        finally:
            for descriptor in entered + go:
                os.close(descriptor)
        self.assertEqual(eval(output.decode()), [])

    def test_only_a_process_that_does_not_exist_has_exited(self):
        for name, end in OPEN_FAILURES:
            output = subprocess.check_output([sys.executable, "-c", CALLS], env=preloaded(
                ELDERPATH_OPEN_ERRNO=str(getattr(errno, name))))
            self.assertEqual(eval(output.decode()), ((False, u""), (end, [])), name)

    # A free-threaded Python has no interpreter lock to hold: its other threads
    # run during every call.
    if GIL_DISABLED:
        def test_elderpath_keeps_no_thread_waiting_without_a_gil(self):
            self.assertTrue(held_call("Elderpath", 20000))
    else:
        def test_elderpath_holds_the_interpreter_lock(self):
            self.assertFalse(held_call("Elderpath", 500))

    @unittest.skipUnless(os.geteuid() == 0, "needs root")
    def test_failed_lookup_gives_false_and_an_empty_path(self):
        self.assertEqual(elderpath_as_another_account(),
                         ((False, b""), (False, u""), ("refused", 0)))

    def test_standard_descriptors_closed_change_nothing(self):
        own_end, own_paths = line_in_proc(os.getpid())
        this = os.path.realpath(sys.executable)
        for descriptors in ([0], [0, 1, 2]):
            self.assertEqual(elderpaths_with_closed(descriptors),
                             ((True, this), (own_end, [this] + own_paths)), descriptors)

    def test_line_is_what_proc_says(self):
        self.assertEqual(_Elderpath.ElderpathsW(), line_in_proc(os.getpid()))

    # Two shells of known paths between the Python that looks and this one,
    # then this one, then this process's own line.
    def test_line_of_shells_is_listed_exactly(self):
        end, paths = line_under('/bin/bash -c \'"$PYTHON" -c "$REPORT" && :\' && :')
        own_end, own_paths = line_in_proc(os.getpid())
        expected = [os.path.realpath(path) for path in ("/bin/bash", "/bin/dash", sys.executable)]
        self.assertEqual((end, paths), (own_end, expected + own_paths))

    def test_line_deeper_than_the_limit_ends_there(self):
        nest = 'if [ "$1" -gt 0 ]; then /bin/dash -c "$0" "$0" $(($1 - 1)) && :; ' \
               'else "$PYTHON" -c "$REPORT" && :; fi'
        end, paths = line_under(nest, "70")
        self.assertEqual((end, paths), ("limit", [os.path.realpath("/bin/dash")] * 64))


    def test_no_descriptor_left_gives_false_until_some_are_free(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 64), hard))
        held = []
        try:
            while True:
                try:
                    held.append(os.open(os.devnull, os.O_RDONLY))
                except OSError as error:
                    self.assertEqual(error.errno, errno.EMFILE)
                    break
            self.assertEqual(_Elderpath.Elderpath(), (False, b""))
            self.assertEqual(_Elderpath.ElderpathW(), (False, u""))
        finally:
            for descriptor in held:
                os.close(descriptor)
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
        self.assertIs(_Elderpath.Elderpath()[0], True)


# Every id the lookup follows is /proc's own: a PID namespace entered without
# mounting its own /proc (unshare -fp) sees another namespace's, where
# getppid()'s 1 is that namespace's init, a stranger.
@unittest.skipUnless(os.geteuid() == 0, "needs root, to make namespaces")
class ProcOfAnotherNamespaceTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)

    def dash(self, name):
        path = os.path.join(self.root, name)
        shutil.copy("/bin/dash", path)
        return os.path.realpath(path)

    def test_proc_of_the_enclosing_namespace_gives_the_real_parent(self):
        outer, inner = self.dash("outer-init"), self.dash("inner-init")
        environment = dict(os.environ, INNER=inner, PYTHON=sys.executable, REPORT=REPORT_ALL)
        output = subprocess.check_output(
            [UNSHARE, "-fp", "--mount-proc", outer, "-c",
             'unshare -fp "$INNER" -c \'"$PYTHON" -c "$REPORT" && :\' && :'], env=environment)
        self.assertEqual(eval(output.decode()), (
            (True, inner.encode()), (True, inner), ("root", [inner, UNSHARE, outer])))

    # The same id in both namespaces: 103 in the inner one, as getpid() gives
    # it, and in the outer one, whose /proc this is. getppid()'s 1 would name
    # the outer init.
    def test_ids_alike_in_both_namespaces_give_the_real_parent(self):
        outer, inner = self.dash("outer-init"), self.dash("inner-init")
        report = "import os; print(repr((os.getpid(), os.readlink('/proc/self')))); " + REPORT_ALL
        environment = dict(os.environ, INNER=inner, PYTHON=sys.executable, REPORT=report)
        # Each namespace's next id follows its last: the outer one's 101 and
        # 102 go to unshare and to the inner init, and both then give 103.
        output = subprocess.check_output(
            [UNSHARE, "-fp", "--mount-proc", outer, "-c",
             'echo 100 >/proc/sys/kernel/ns_last_pid && '
             'unshare -fp "$INNER" -c \'echo 102 >/proc/sys/kernel/ns_last_pid && '
             '"$PYTHON" -c "$REPORT" && :\' && :'], env=environment)
        ids, found = output.decode().splitlines()
        self.assertEqual(eval(ids), (103, "103"))
        self.assertEqual(eval(found), (
            (True, inner.encode()), (True, inner), ("root", [inner, UNSHARE, outer])))

    # A /proc mounted anew is learned anew, though it takes up the device
    # number of the one it replaces: this Python's own namespace's /proc
    # gives way, between two calls, to the enclosing namespace's. Other
    # mounts on the machine may take the number first, so this is tried again
    # until the number is taken up.
    def test_proc_mounted_anew_between_calls_gives_the_real_parent(self):
        outer, inner = self.dash("outer-init"), self.dash("inner-init")
        script = "\n".join([
            "import os, _Elderpath",
            "before = os.stat('/proc').st_dev, _Elderpath.ElderpathW()",
            "open(os.environ['CALLED'], 'w').close()",
            "open(os.environ['REMOUNTED']).close()",
            "print(repr((before, os.stat('/proc').st_dev)))",
            REPORT_ALL.split("; ", 1)[1]])
        taken_up = False
        for attempt in range(10):
            folder = tempfile.mkdtemp(dir=self.root)
            environment = dict(os.environ, INNER=inner, PYTHON=sys.executable, SCRIPT=script,
                               CALLED=os.path.join(folder, "called"),
                               REMOUNTED=os.path.join(folder, "remounted"))
            # The outer init, which shares the inner one's mount namespace,
            # mounts its namespace's /proc in place of the inner one's.
            output = subprocess.check_output(
                [UNSHARE, "-fp", "--mount-proc", outer, "-c",
                 'mkfifo "$CALLED" "$REMOUNTED" && '
                 '{ unshare -fp "$INNER" -c \'mount -t proc proc /proc && '
                 '"$PYTHON" -c "$SCRIPT" && :\' & } && '
                 'read _ <"$CALLED"; umount /proc && mount -t proc proc /proc && '
                 ': >"$REMOUNTED" && wait'], env=environment)
            devices, found = output.decode().splitlines()
            (device, before), after = eval(devices)
            self.assertEqual(before, (True, inner), attempt)
            self.assertEqual(eval(found), (
                (True, inner.encode()), (True, inner), ("root", [inner, UNSHARE, outer])), attempt)
            if after == device:
                taken_up = True
                break
        self.assertTrue(taken_up, "no new /proc took up the device number of the old")

    # A forked child keeps what its parent learned of /proc, which no longer
    # holds in a namespace of the child's own: there the grandchild's creator
    # is that child, not the process that getppid()'s id names in /proc.
    def test_child_in_a_namespace_of_its_own_learns_anew(self):
        self.assertIs(_Elderpath.ElderpathW()[0], True)  # learned here, and inherited

        def work():
            if ctypes.CDLL(None).unshare(CLONE_NEWPID) != 0:
                raise OSError("a PID namespace of its own")
            # The next child is the new namespace's init, and creates the one that calls.
            return in_child(lambda: in_child(lambda: (os.getppid(), _Elderpath.ElderpathW())))
        self.assertEqual(in_child(work), (1, (True, os.path.realpath(sys.executable))))

    # A forked child in a namespace of its own may take up the very id of the
    # ancestor whose view of /proc, and whose start time, it inherits: there
    # getppid()'s 1 is that namespace's init, and /proc's 1 the outer one's;
    # and its creators started after that time. The ancestor, this Python's
    # child, calls first or not, and waits for the clock's next ticks; its
    # child enters a new namespace, whose init makes the caller under the
    # ancestor's id.
    def test_child_under_its_ancestors_id_in_another_namespace_learns_anew(self):
        creator = os.path.realpath(sys.executable)
        tick = 1.0 / os.sysconf("SC_CLK_TCK")
        for called_first in (False, True):
            def ancestor(called_first=called_first):
                if called_first and not _Elderpath.ElderpathW()[0]:
                    raise OSError("the ancestor's own call")
                time.sleep(3 * tick)
                own = os.getpid()
                return own, in_namespace_of_its_own(lambda: in_child(lambda: (
                    os.getpid(), os.getppid(), _Elderpath.Elderpath(), _Elderpath.ElderpathW())),
                    next_id=own)
            own, found = in_child(ancestor)
            self.assertEqual(found, (own, 1, (True, creator.encode()), (True, creator)),
                             called_first)

    # Many supplementary groups make a status record longer than a page, with
    # its NSpid line after them: set so that the record's first 4,095 bytes end
    # between the line's two ids, the outer namespace's and the caller's own.
    def test_status_record_past_a_page_in_a_nested_namespace_gives_the_real_parent(self):
        creator = os.path.realpath(sys.executable)

        def caller():
            cut = 4095
            os.setgroups([])
            length = cut - second_id_in_own_status()
            for attempt in range(3):
                os.setgroups(groups_line_of(length))
                length += cut - second_id_in_own_status()
            with open("/proc/self/status", "rb") as status:
                record = status.read()
            return (len(record) > 4096, record[:cut].split(b"\n")[-1].count(b"\t"),
                    os.getppid(), _Elderpath.Elderpath(), _Elderpath.ElderpathW())
        self.assertEqual(in_namespace_of_its_own(lambda: in_child(caller)),
                         (True, 2, 1, (True, creator.encode()), (True, creator)))

    # A kernel before 4.1 writes no NSpid line, so a status record cannot show
    # that /proc is this namespace's: the ids are /proc/self's record's, not
    # getppid()'s 1, the outer init in this /proc. The record is served so by
    # the preloaded hold, to the caller that the new namespace's init starts.
    def test_status_record_without_namespaces_gives_the_real_parent(self):
        creator = os.path.realpath(sys.executable)
        # The caller first reads the record as the stand-in opens it.
        report = ("import ctypes, os; proc = os.open('/proc', os.O_RDONLY); "
                  "status = ctypes.CDLL(None).openat(proc, b'self/status', os.O_RDONLY); "
                  "print(repr((b'NSpid' in os.read(status, 1 << 20), os.getppid()))); "
                  + REPORT_ALL)
        environment = preloaded(ELDERPATH_STATUS_WITHOUT_NS="1")
        lines = in_namespace_of_its_own(lambda: subprocess.check_output(
            [sys.executable, "-c", report], env=environment).decode().splitlines())
        self.assertEqual(eval(lines[0]), (False, 1))
        self.assertEqual(eval(lines[1])[:2], ((True, creator.encode()), (True, creator)))

    def test_proc_that_does_not_show_this_process_refuses(self):
        # A /proc of a new namespace, mounted by its init, which has exited.
        for name, command in [
                ("of another namespace", "unshare -fp mount -t proc proc /proc"),
                ("none", "mount -t tmpfs tmpfs /proc")]:
            self.assertEqual(calls_once_proc_is(command),
                             ((False, b""), (False, u""), ("refused", [])), name)


if __name__ == "__main__":
    unittest_status.main()

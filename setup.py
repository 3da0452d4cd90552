"""Builds and installs _Elderpath, for Python 2.7 and 3: which executable started
this Python, and elderpath, which of its creators the user started it from. In
a checkout SWIG generates the binding into the build directory; an sdist
carries the bindings generated for it, so that it builds with a C++ compiler
alone. On Linux the module carries our stand-in for the Win32 calls it makes.
"""
import atexit
import gzip
import os
import platform
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile

# setuptools first: it puts its own distutils in place of the standard one.
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.egg_info import egg_info
from setuptools.command.install import install
from setuptools.command.sdist import sdist
from distutils import log
from distutils.errors import DistutilsExecError
try:
    from shutil import which
except ImportError:  # Python 2.7
    from distutils.spawn import find_executable as which

HERE = os.path.dirname(os.path.abspath(__file__))
PY2 = sys.version_info[0] == 2

INTERFACE = "libs/Elderpath/Elderpath.i"
INCLUDE_DIRS = ["libs/Elderpath", "libs/win32"]


def version():
    """The distribution's version, as elderpath.py sets it down for itself
    (read as text: importing elderpath would import the module it wraps)."""
    with open(os.path.join(HERE, "elderpath.py")) as module:
        (found,) = re.findall(r'^__version__ = "(.+)"$', module.read(), re.M)
    return found


def setting(name):
    """The values of a setting in libs/settings.txt, which CMake reads too."""
    with open(os.path.join(HERE, "libs", "settings.txt")) as settings:
        (values,) = [line.split()[1:] for line in settings
                     if not line.startswith("#") and line.split()[:1] == [name]]
    return values


def shipped():
    """What ships beside the module, as the settings list it: the Python
    modules at the top of the tree, and each package's files by package."""
    modules, packages = [], {}
    for path in setting("ships"):
        package, name = os.path.split(path)
        if package:
            packages.setdefault(package.replace("/", "."), []).append(name)
        else:
            modules.append(os.path.splitext(name)[0])
    return modules, packages


def module_sources(platform=sys.platform):
    """What the module is compiled from, as libs/sources.txt lists it for CMake
    too: the lookup, the Win32 calls (Windows' own, or our stand-in), and the
    interface."""
    if platform == "win32":
        wanted = ("all",)
    elif platform.startswith("linux"):
        wanted = ("all", "linux")
    else:
        raise SystemExit("_Elderpath builds on Windows and Linux only, not on " + platform)
    with open(os.path.join(HERE, "libs", "sources.txt")) as listing:
        entries = [line.split() for line in listing if line.strip() and not line.startswith("#")]
    return ["libs/" + source for where, source in entries if where in wanted] + [INTERFACE]


# SWIG is found and held to the rule that CMake holds it to too, which
# cmake/swig-rule.txt sets down. The environment variable SWIG (or build_ext's
# --swig) names the one to use.
SWIG_SETTING = "the environment variable SWIG"
(LIMITED_API,) = setting("limited-api")
(LIMITED_TAG,) = setting("limited-tag")

# The bindings that an sdist carries, each as "python2" (for Python 2.7) or
# "abi3" (the stable-ABI module) builds it; a checkout has neither. The
# stable-ABI one needs a SWIG that the rule lets build it: ELDERPATH_ABI3_SWIG
# names it, else the one that CMake's default build runs.
WRAPPERS = dict((builds, "libs/Elderpath/generated/%s/Elderpath_wrap.cpp" % builds)
                for builds in ("python2", "abi3"))
ABI3_SWIG_SETTING = "ELDERPATH_ABI3_SWIG"
CMAKE_SWIG = "build/swig/bin/swig"


def swig_rule(kind, python=None):
    """The fields of the rule's lines of the given kind (and, for those that
    have one, Python), each line's as a list."""
    prefix = [kind] + ([str(python)] if python else [])
    with open(os.path.join(HERE, "cmake", "swig-rule.txt")) as rule:
        lines = [line.rstrip("\n").split(" | ") for line in rule if not line.startswith("#")]
    return [line[len(prefix):] for line in lines if line[:len(prefix)] == prefix]


def abi3_swig():
    """The lowest SWIG that builds the stable-ABI module, by the rule."""
    (lowest,) = [lowest for lowest, _, builds in swig_rule("builds", 3) if builds == "abi3"]
    return lowest


def refuse(kind, python=None, **fields):
    ((text,),) = swig_rule(kind, python)
    raise DistutilsExecError(text.format(setting=SWIG_SETTING, **fields))


def find_swig():
    for name in swig_rule("names")[0][0].split():
        path = which(name)
        if path:
            return path
    refuse("missing")


def check_swig(swig, python2):
    """What SWIG at swig builds for Python 2.7 (python2 true) or 3: "python2",
    "abi3" (the stable-ABI module) or "bound" (a module for the running Python
    alone); raises where it builds nothing."""
    python = 2 if python2 else 3
    try:
        with open(os.devnull, "w") as quiet:
            output = subprocess.check_output([swig, "-version"], stderr=quiet).decode()
    except (OSError, subprocess.CalledProcessError):
        output = ""
    found = re.search(r"SWIG Version (\d+(?:\.\d+)*)", output)
    if not found:
        refuse("unknown", swig=swig)

    def number(version):
        return tuple(int(part) for part in version.split("."))

    version = number(found.group(1))
    for lowest, past, builds in swig_rule("builds", python):
        if number(lowest) <= version and (past == "-" or version < number(past)):
            return builds
    refuse("refuse", python, swig=swig, version=found.group(1))


def generate(spawn, swig, builds, wrapper):
    """Runs SWIG at swig (through spawn) to generate the binding that it builds
    (as check_swig says) into the file wrapper, and its proxy beside it, which
    the package does not use."""
    options = setting("swig-options") + (setting("abi3-swig-options") if builds == "abi3" else [])
    spawn([swig, "-python", "-c++"] + options + ["-outdir", os.path.dirname(wrapper),
          "-o", wrapper] + ["-I" + path for path in INCLUDE_DIRS] + [INTERFACE])


def one_python():
    """What this Python is, where the stable ABI does not serve it, as a key of
    TESTED names it: "3t" for a free-threaded CPython, which has no limited API,
    "pypy3" for PyPy, whose C API lacks calls of the stable-ABI binding; else
    None. The stable-ABI binding is compiled for such a Python alone."""
    if platform.python_implementation() == "PyPy":
        return "pypy3"
    if sysconfig.get_config_var("Py_GIL_DISABLED"):
        return "3t"
    return None


def carried_wrapper(python2):
    """The binding this sdist carries for Python 2.7 (python2 true) or 3, or
    None in a checkout."""
    wrapper = WRAPPERS["python2" if python2 else "abi3"]
    return wrapper if os.path.isfile(os.path.join(HERE, wrapper)) else None


class BuildExt(build_ext):
    """Builds from the binding the sdist carries, or generates it into the
    build directory rather than beside the interface, on the stable ABI where
    the SWIG found allows it; compiles C++17 with whichever compiler the
    platform has."""

    def finalize_options(self):
        # Judged before any file is named: .abi3.so for the stable-ABI module,
        # and a cp37-abi3 tag for a wheel of it.
        build_ext.finalize_options(self)
        self.wrapper = carried_wrapper(PY2)
        if self.wrapper:
            self.outcome = "python2" if PY2 else "abi3"
        else:
            self.swig = self.swig or os.environ.get("SWIG") or find_swig()
            self.outcome = check_swig(self.swig, python2=PY2)
        self.builds = self.outcome
        if self.outcome == "abi3" and one_python():
            self.outcome = "alone"
        if self.outcome == "abi3":
            for extension in self.extensions:
                extension.py_limited_api = True
                extension.define_macros.append(("Py_LIMITED_API", LIMITED_API))
            wheel = self.distribution.command_obj.get("bdist_wheel")
            if wheel is not None:
                wheel.py_limited_api = LIMITED_TAG

    def swig_sources(self, sources, extension):
        wrapper = self.wrapper
        if not wrapper:
            self.mkpath(self.build_temp)
            wrapper = os.path.join(self.build_temp, "Elderpath_wrap.cpp")
            generate(self.spawn, self.swig, self.builds, wrapper)
        return [source for source in sources if source != INTERFACE] + [wrapper]

    def run(self):
        # Said once the module is built, not whenever the command is consulted.
        source = self.wrapper and "the sdist's binding" or "SWIG " + self.swig
        if self.outcome == "bound":
            log.warn("%s builds a module for this Python %d.%d alone, which no other Python "
                     "loads: the module on the stable ABI, for every Python 3 from 3.7, needs "
                     "SWIG %s or later (%s)", source, sys.version_info[0], sys.version_info[1],
                     abi3_swig(), SWIG_SETTING)
        else:
            log.info("%s builds %s", source, {
                "python2": "the module for Python 2.7",
                "abi3": "the module on the stable ABI, for every Python 3 from 3.7",
                "alone": "the module for this Python alone, which the stable ABI does not serve",
            }[self.outcome])
        build_ext.run(self)

    def build_extensions(self):
        (standard,) = setting("cxx-standard")
        if self.compiler.compiler_type == "msvc":
            flags = ["/std:c++" + standard, "/EHsc"]
        else:
            (visibility,) = setting("visibility")
            flags = ["-std=c++" + standard, "-fvisibility=" + visibility,
                     "-fvisibility-inlines-hidden"]
        for extension in self.extensions:
            extension.extra_compile_args = flags + extension.extra_compile_args
        build_ext.build_extensions(self)  # an old-style class on Python 2


def tested():
    """The Pythons whose rows in pythons.txt, which CMake and the tests read
    too, prove the module or a wheel: their versions, by system and kind of
    Python, CPython "2" and "3", and those that one_python() names, each of
    which a wheel of its own serves."""
    systems = {"linux": "POSIX :: Linux", "windows": "Microsoft :: Windows"}
    kinds = {"freethreaded": "3t", "pypy": "pypy3"}
    found = {}
    with open(os.path.join(HERE, "pythons.txt")) as table:
        for line in table:
            if line.startswith("#") or not line.split():
                continue
            kind, version, system, _, _, _, proves = line.split()[:7]
            if set(proves.split(",")) & set(["module", "wheel"]):
                key = (systems[system], kinds.get(kind, version.split(".")[0]))
                versions = found.setdefault(key, [])
                if version not in versions:
                    versions.append(version)
    return found


TESTED = tested()
# What each kind of Python claims beside its versions.
IMPLEMENTATIONS = {
    "2": ["Implementation :: CPython"],
    "3": ["Implementation :: CPython"],
    "3t": ["Free Threading :: 3 - Stable", "Implementation :: CPython"],
    "pypy3": ["Implementation :: PyPy"],
}


def artifacts():
    """What a wheel or an install serves, as keys of TESTED: the system and
    Python it is built for, or, for a wheel that scripts/pack-wheel packs of
    another build's module, the one that ELDERPATH_WHEEL names ("Windows 3",
    "Linux 3t"). An sdist serves them all (Sdist)."""
    named = os.environ.get("ELDERPATH_WHEEL")
    if named:
        system, python = named.split()
        return [("Microsoft :: Windows" if system == "Windows" else "POSIX :: Linux", python)]
    system = "Microsoft :: Windows" if sys.platform == "win32" else "POSIX :: Linux"
    return [(system, one_python() or str(sys.version_info[0]))]


def major(python):
    """The major version of a kind of Python, a key of IMPLEMENTATIONS."""
    return 2 if python == "2" else 3


def classifiers(served):
    """The classifiers of a package that serves the artifacts: only the systems
    and the Pythons that they are tested on."""
    pythons = []
    for number in sorted(set(major(python) for _, python in served)):
        versions = set(version for artifact in served if major(artifact[1]) == number
                       for version in TESTED[artifact])
        pythons += ["Programming Language :: Python :: %d" % number] + [
            "Programming Language :: Python :: " + version
            for version in sorted(versions, key=lambda version: int(version.split(".")[1]))]
    implementations = sorted(set(claim for _, python in served
                                 for claim in IMPLEMENTATIONS[python]))
    return (["License :: OSI Approved :: MIT License"]
            + ["Operating System :: " + system for system in sorted(set(s for s, _ in served))]
            + ["Programming Language :: C++"] + pythons
            + ["Programming Language :: Python :: " + claim for claim in implementations]
            + ["Typing :: Typed"])


def requires_python(served):
    """The Pythons that the artifacts serve: 2.7, or Python 3 from 3.7 (every
    one for the stable ABI, open-ended; a wheel for one Python is held to it by
    its tag), or both."""
    majors = set(major(python) for _, python in served)
    if majors == {2}:
        return "==2.7.*"
    if majors == {3}:
        return ">=3.7"
    return ">=2.7, " + ", ".join("!=3.%d.*" % minor for minor in range(7))


def sdist_swig(python2):
    """The SWIG that generates the sdist's binding for Python 2.7 (python2 true)
    or the stable ABI; raises, naming the setting, where there is none."""
    if python2:
        swig = os.environ.get("SWIG") or find_swig()
        wanted, setting = "python2", SWIG_SETTING
    else:
        swig = os.environ.get(ABI3_SWIG_SETTING) or os.path.join(HERE, CMAKE_SWIG)
        wanted, setting = "abi3", "the environment variable " + ABI3_SWIG_SETTING
        if not os.path.isfile(swig):
            raise DistutilsExecError(
                "the sdist carries the binding for the stable ABI too, which needs SWIG %s or "
                "later: %s is not there (CMake's default build makes it); name one with %s"
                % (abi3_swig(), swig, setting))
    if check_swig(swig, python2) != wanted:
        raise DistutilsExecError(
            "the sdist's binding for %s needs %s, which SWIG %s is not: name one with %s"
            % ("Python 2.7" if python2 else "the stable ABI",
               "SWIG 4.0 or 4.1" if python2 else "SWIG %s or later" % abi3_swig(), swig,
               setting))
    return swig


def source_time():
    """The time that an sdist gives its files: SOURCE_DATE_EPOCH, else the last
    commit's in a checkout of this tree, else None (each file's own)."""
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given:
        return int(given)
    try:
        with open(os.devnull, "w") as quiet:
            def git(*arguments):
                return subprocess.check_output(("git", "-C", HERE) + arguments,
                                               stderr=quiet).decode().strip()
            if os.path.realpath(git("rev-parse", "--show-toplevel")) == os.path.realpath(HERE):
                return int(git("log", "-1", "--format=%ct"))
    except (OSError, subprocess.CalledProcessError, ValueError):
        pass
    return None


def reproducible_tarball(name, root, tree, time):
    """Writes tree, a folder in root, into the gzipped tarball name, the same
    bytes for the same files whenever and wherever it is made: entries
    sorted, each with the given time (where not None), owner and group 0,
    modes 644 or 755 alone; the gzip header without a name or time."""
    paths = [tree]
    for directory, folders, names in os.walk(os.path.join(root, tree)):
        directory = os.path.relpath(directory, root)
        paths += [os.path.join(directory, entry) for entry in folders + names]
    with open(name, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as compressed:
            with tarfile.open(fileobj=compressed, mode="w", format=tarfile.PAX_FORMAT) as tar:
                for path in sorted(paths):
                    entry = tar.gettarinfo(os.path.join(root, path), arcname=path)
                    entry.uid = entry.gid = 0
                    entry.uname = entry.gname = ""
                    entry.mtime = int(entry.mtime if time is None else time)
                    entry.mode = 0o755 if entry.isdir() or entry.mode & 0o100 else 0o644
                    if entry.isfile():
                        with open(os.path.join(root, path), "rb") as content:
                            tar.addfile(entry, content)
                    else:
                        tar.addfile(entry)


class Sdist(sdist):
    """An sdist, whose metadata names every system and Python it serves, with
    the bindings generated for Python 2.7 and for the stable ABI, so that it
    builds with no SWIG; making it stops where either SWIG is missing. Its
    tarball is reproducible: one commit, or one SOURCE_DATE_EPOCH, gives the
    same bytes."""

    def run(self):
        metadata = self.distribution.metadata
        metadata.classifiers = classifiers(sorted(TESTED))
        metadata.python_requires = requires_python(sorted(TESTED))
        # Both SWIGs are judged before anything is written.
        self.swigs = dict((builds, sdist_swig(builds == "python2")) for builds in WRAPPERS)
        sdist.run(self)

    def make_release_tree(self, base_dir, files):
        sdist.make_release_tree(self, base_dir, files)
        for builds, wrapper in sorted(WRAPPERS.items()):
            target = os.path.join(base_dir, wrapper)
            self.mkpath(os.path.dirname(target))
            generate(self.spawn, self.swigs[builds], builds, target)
            # The proxy is not the package's.
            os.remove(os.path.join(os.path.dirname(target), "Elderpath.py"))

    def make_archive(self, base_name, format, root_dir=None, base_dir=None, owner=None,
                     group=None):
        if format != "gztar":
            return sdist.make_archive(self, base_name, format, root_dir, base_dir, owner, group)
        name = base_name + ".tar.gz"
        log.info("writing %s", name)
        if not self.dry_run:
            reproducible_tarball(name, root_dir or os.curdir, base_dir, source_time())
        return name


class EggInfo(egg_info):
    """The metadata, written into the build's own directory where no other is
    named, so that the tree it was run from, a user's clone or an unpacked
    sdist, is left as it was. An editable install is the exception: develop
    builds the module into the tree, where the installed link points, and pip
    19.2 on Python 2.7 asks egg_info alone for metadata beside setup.py first."""

    def finalize_options(self):
        given = set(self.distribution.commands)
        editable = given & {"develop", "editable_wheel"} or (PY2 and "egg_info" in given)
        if self.egg_base is None and not editable:
            self.egg_base = self.get_finalized_command("build").build_base
        egg_info.finalize_options(self)


class Install(install):
    """install, with the options that Debian's builds of setuptools (their
    wheels too) ask it for, which only Debian's own distutils has: elsewhere,
    as in an isolated build from those wheels, they are unset."""
    install_layout = prefix_option = None


def long_description():
    with open(os.path.join(HERE, "README.md")) as readme:
        return readme.read()


if __name__ == "__main__":
    # Everything a build makes goes to a directory of its own (EggInfo says
    # where the metadata goes).
    scratch = tempfile.mkdtemp(prefix="Elderpath-build-")
    atexit.register(shutil.rmtree, scratch, True)
    modules, packages = shipped()
    setup(
        name="Elderpath",
        version=version(),
        description="Which executable started this Python: the full path of the parent "
                    "process's main executable, and of each creator above it",
        long_description=long_description(),
        long_description_content_type="text/markdown",
        license="MIT",
        python_requires=requires_python(artifacts()),
        classifiers=classifiers(artifacts()),
        # Each module's types, as a stub-only package that type checkers find
        # beside it in site-packages.
        py_modules=modules,
        packages=sorted(packages),
        package_data=packages,
        ext_modules=[Extension(
            "_Elderpath",
            sources=module_sources(),
            include_dirs=INCLUDE_DIRS,
            libraries=setting("windows-libraries") if sys.platform == "win32" else [],
            language="c++",
        )],
        # python -m elderpath as a command of its own, for pipx and uvx too.
        entry_points={"console_scripts": ["elderpath = elderpath:main"]},
        cmdclass={"build_ext": BuildExt, "egg_info": EggInfo, "install": Install, "sdist": Sdist},
        options={"build": {"build_base": scratch}},
    )

"""Builds and installs _Elderpath, for Python 2.7 and 3: which executable started
this Python, and elderpath, which of its creators the user started it from. SWIG
generates the binding into the build directory; on Linux the module carries our
stand-in for the Win32 calls it makes.
"""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

# setuptools first: it puts its own distutils in place of the standard one.
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from distutils import log
from distutils.errors import DistutilsExecError
from distutils.spawn import find_executable

VERSION = "1.2.0"

INTERFACE = "libs/Elderpath/Elderpath.i"
INCLUDE_DIRS = ["libs/Elderpath", "libs/win32"]
STUBS = ("_Elderpath-stubs", "elderpath-stubs")


def module_sources(platform=sys.platform):
    """What the module is compiled from, as CMake compiles it: the lookup, the
    Win32 calls (Windows' own, or our stand-in), and the interface."""
    if platform == "win32":
        return ["libs/Elderpath/Elderpath.cpp", INTERFACE]
    if platform.startswith("linux"):
        return ["libs/Elderpath/Elderpath.cpp", "libs/win32/linux.cpp", INTERFACE]
    raise SystemExit("_Elderpath builds on Windows and Linux only, not on " + platform)


# Found and held to one rule as CMake does (cmake/Swig.cmake): SWIG 4.0 or 4.1
# for Python 2.7, whose support later releases drop; for Python 3, 4.2 or later
# for the module on the stable ABI, which loads in every Python 3 from 3.7, and
# 4.0 or 4.1 for a module bound to the running Python, which they cannot avoid.
# The environment variable SWIG (or build_ext's --swig) names the one to use.
SWIG_NAMES = ("swig4.0", "swig")
LIMITED_API = "0x03070000"  # the stable ABI of Python 3.7
LIMITED_TAG = "cp37"


def find_swig():
    for name in SWIG_NAMES:
        path = find_executable(name)
        if path:
            return path
    raise DistutilsExecError("No SWIG found (as swig4.0 or swig): install SWIG 4.1 (Debian's "
                             "'swig') or name one with the environment variable SWIG.")


def check_swig(swig, python2):
    """What SWIG at swig builds for Python 2.7 (python2 true) or 3: "python2",
    "abi3" (the stable-ABI module) or "bound" (a module for the running Python
    alone); raises where it builds nothing."""
    try:
        with open(os.devnull, "w") as quiet:
            output = subprocess.check_output([swig, "-version"], stderr=quiet).decode()
    except (OSError, subprocess.CalledProcessError):
        output = ""
    found = re.search(r"SWIG Version (\d+(?:\.\d+)*)", output)
    if not found:
        refuse("%s is not SWIG: its -version names no SWIG version." % swig)
    version = tuple(int(part) for part in found.group(1).split("."))
    if python2:
        if not (4, 0) <= version < (4, 2):
            refuse("SWIG %s found (%s), but the binding for Python 2.7 needs SWIG 4.0 or 4.1: "
                   "later releases drop Python 2." % (found.group(1), swig))
        return "python2"
    if version < (4, 0):
        refuse("SWIG %s found (%s), but the binding for Python 3 needs SWIG 4.0 or later "
               "(4.2 or later for the stable ABI)." % (found.group(1), swig))
    return "bound" if version < (4, 2) else "abi3"


def refuse(reason):
    raise DistutilsExecError(reason + " Name another with the environment variable SWIG.")


class BuildExt(build_ext):
    """Generates the binding into the build directory rather than beside the
    interface, on the stable ABI where the SWIG found allows it, and compiles
    C++17 with whichever compiler the platform has."""

    def finalize_options(self):
        # Judged before any file is named: .abi3.so for the stable-ABI module,
        # and a cp37-abi3 tag for a wheel of it.
        build_ext.finalize_options(self)
        self.swig = self.swig or os.environ.get("SWIG") or find_swig()
        outcome = check_swig(self.swig, python2=sys.version_info[0] == 2)
        if outcome == "abi3":
            for extension in self.extensions:
                extension.py_limited_api = True
                extension.define_macros.append(("Py_LIMITED_API", LIMITED_API))
            wheel = self.distribution.command_obj.get("bdist_wheel")
            if wheel is not None:
                wheel.py_limited_api = LIMITED_TAG
        log.info("SWIG %s builds %s", self.swig, {
            "python2": "the module for Python 2.7",
            "abi3": "the module on the stable ABI, for every Python 3 from 3.7",
            "bound": "a module for this Python alone: the stable ABI needs SWIG 4.2 or later",
        }[outcome])

    def swig_sources(self, sources, extension):
        self.mkpath(self.build_temp)
        wrapper = os.path.join(self.build_temp, "Elderpath_wrap.cpp")
        # Arguments are parsed by the interpreter, after the path buffer is taken.
        self.spawn([self.swig, "-python", "-c++", "-nofastunpack", "-outdir", self.build_temp,
                    "-o", wrapper] + ["-I" + path for path in INCLUDE_DIRS] + [INTERFACE])
        return [source for source in sources if source != INTERFACE] + [wrapper]

    def build_extensions(self):
        if self.compiler.compiler_type == "msvc":
            flags = ["/std:c++17", "/EHsc"]
        else:
            # The module exports its init function alone (SWIG marks it), not
            # the Win32 names of the stand-in it carries on Linux.
            flags = ["-std=c++17", "-fvisibility=hidden", "-fvisibility-inlines-hidden"]
        for extension in self.extensions:
            extension.extra_compile_args = flags + extension.extra_compile_args
        build_ext.build_extensions(self)  # an old-style class on Python 2


# The Pythons that the tests run each artifact in, by system and major version.
TESTED = {
    ("Microsoft :: Windows", 2): ["2.7"],
    ("Microsoft :: Windows", 3): ["3.11", "3.13"],
    ("POSIX :: Linux", 2): ["2.7"],
    ("POSIX :: Linux", 3): ["3.%d" % minor for minor in range(7, 14)],
}


def artifacts():
    """What this run makes, as keys of TESTED: an sdist serves them all; a wheel
    or an install the system and Python it is built for, or, for a wheel that
    scripts/pack-wheel packs on another system, the one that ELDERPATH_WHEEL
    names ("Windows 3")."""
    if "sdist" in sys.argv:
        return sorted(TESTED)
    named = os.environ.get("ELDERPATH_WHEEL")
    if named:
        system, major = named.split()
        return [("Microsoft :: Windows" if system == "Windows" else "POSIX :: Linux", int(major))]
    system = "Microsoft :: Windows" if sys.platform == "win32" else "POSIX :: Linux"
    return [(system, sys.version_info[0])]


def classifiers(served):
    """The classifiers of a package that serves the artifacts: only the systems
    and the Pythons that they are tested on."""
    pythons = []
    for major in sorted(set(major for _, major in served)):
        versions = set(version for artifact in served if artifact[1] == major
                       for version in TESTED[artifact])
        pythons += ["Programming Language :: Python :: %d" % major] + [
            "Programming Language :: Python :: " + version
            for version in sorted(versions, key=lambda version: int(version.split(".")[1]))]
    return (["License :: OSI Approved :: MIT License"]
            + ["Operating System :: " + system for system in sorted(set(s for s, _ in served))]
            + ["Programming Language :: C++"] + pythons
            + ["Programming Language :: Python :: Implementation :: CPython", "Typing :: Typed"])


def requires_python(served):
    """The Pythons that the artifacts serve: 2.7, or every Python 3 from 3.7 (the
    stable ABI's, open-ended), or both."""
    majors = set(major for _, major in served)
    if majors == {2}:
        return "==2.7.*"
    if majors == {3}:
        return ">=3.7"
    return ">=2.7, " + ", ".join("!=3.%d.*" % minor for minor in range(7))


def long_description():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.md")) as readme:
        return readme.read()


if __name__ == "__main__":
    # Everything a build makes goes to a directory of its own, so that the tree
    # it was run from, a user's clone or an unpacked sdist, is left as it was.
    # An editable install is the exception: pip asks egg_info for metadata
    # beside setup.py, and develop builds the module into the tree, where the
    # installed link points. (pip names its own egg-base for other installs.)
    # A PEP 517 front end (python -m build) runs egg_info through setuptools'
    # backend too, and wants nothing left beside setup.py.
    scratch = tempfile.mkdtemp(prefix="Elderpath-build-")
    atexit.register(shutil.rmtree, scratch, True)
    options = {"build": {"build_base": scratch}}
    backend = "setuptools.build_meta" in sys.modules
    if backend or not {"egg_info", "develop"} & set(sys.argv):
        options["egg_info"] = {"egg_base": scratch}
    setup(
        name="Elderpath",
        version=VERSION,
        description="Which executable started this Python: the full path of the parent "
                    "process's main executable, and of each creator above it",
        long_description=long_description(),
        long_description_content_type="text/markdown",
        license="MIT",
        python_requires=requires_python(artifacts()),
        classifiers=classifiers(artifacts()),
        py_modules=["elderpath"],
        # Each module's types, as a stub-only package that type checkers find
        # beside it in site-packages.
        packages=list(STUBS),
        package_data=dict((stubs, ["__init__.pyi"]) for stubs in STUBS),
        ext_modules=[Extension(
            "_Elderpath",
            sources=module_sources(),
            include_dirs=INCLUDE_DIRS,
            libraries=["psapi"] if sys.platform == "win32" else [],
            language="c++",
        )],
        cmdclass={"build_ext": BuildExt},
        options=options,
    )

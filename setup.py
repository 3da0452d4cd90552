"""Builds and installs _Elderpath, for Python 2.7 and 3: which executable started
this Python. SWIG 4.0 or 4.1 generates the binding into the build directory; on
Linux the module carries our stand-in for the Win32 calls it makes.
"""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
from distutils.errors import DistutilsExecError

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

VERSION = "1.0.0"

INTERFACE = "libs/Elderpath/Elderpath.i"
INCLUDE_DIRS = ["libs/Elderpath", "libs/win32"]


def module_sources(platform=sys.platform):
    """What the module is compiled from, as CMake compiles it: the lookup, the
    Win32 calls (Windows' own, or our stand-in), and the interface."""
    if platform == "win32":
        return ["libs/Elderpath/Elderpath.cpp", INTERFACE]
    if platform.startswith("linux"):
        return ["libs/Elderpath/Elderpath.cpp", "libs/win32/linux.cpp", INTERFACE]
    raise SystemExit("_Elderpath builds on Windows and Linux only, not on " + platform)


def swig_version(swig):
    try:
        output = subprocess.check_output([swig, "-version"]).decode()
    except OSError:
        raise DistutilsExecError("SWIG (%s) is needed to build _Elderpath: install SWIG 4.1 "
                                 "(Debian's 'swig') or name it with --swig" % swig)
    found = re.search(r"SWIG Version (\d+)\.(\d+)", output)
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0)


class BuildExt(build_ext):
    """Generates the binding into the build directory rather than beside the
    interface, and compiles C++17 with whichever compiler the platform has."""

    def swig_sources(self, sources, extension):
        swig = self.swig or "swig"
        version = swig_version(swig)
        if not (4, 0) <= version < (4, 2):
            raise DistutilsExecError(
                "SWIG %d.%d found, but _Elderpath's binding is built with SWIG 4.0 or 4.1: "
                "newer releases drop Python 2. Name another with --swig." % version)
        self.mkpath(self.build_temp)
        wrapper = os.path.join(self.build_temp, "Elderpath_wrap.cpp")
        # Arguments are parsed by the interpreter, after the path buffer is taken.
        self.spawn([swig, "-python", "-c++", "-nofastunpack", "-outdir", self.build_temp,
                    "-o", wrapper] + ["-I" + path for path in INCLUDE_DIRS] + [INTERFACE])
        return [source for source in sources if source != INTERFACE] + [wrapper]

    def build_extensions(self):
        if self.compiler.compiler_type == "msvc":
            flags = ["/std:c++17", "/EHsc"]
        else:
            flags = ["-std=c++17"]
        for extension in self.extensions:
            extension.extra_compile_args = flags + extension.extra_compile_args
        build_ext.build_extensions(self)  # an old-style class on Python 2


def long_description():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.md")) as readme:
        return readme.read()


if __name__ == "__main__":
    # Everything a build makes goes to a directory of its own, so that the tree
    # it was run from, a user's clone or an unpacked sdist, is left as it was.
    scratch = tempfile.mkdtemp(prefix="Elderpath-build-")
    atexit.register(shutil.rmtree, scratch, True)
    setup(
        name="Elderpath",
        version=VERSION,
        description="Which executable started this Python: the full path of the parent "
                    "process's main executable",
        long_description=long_description(),
        long_description_content_type="text/markdown",
        license="MIT",
        python_requires=">=2.7, !=3.0.*, !=3.1.*, !=3.2.*",
        classifiers=[
            "License :: OSI Approved :: MIT License",
            "Operating System :: Microsoft :: Windows",
            "Operating System :: POSIX :: Linux",
            "Programming Language :: C++",
            "Programming Language :: Python :: 2",
            "Programming Language :: Python :: 2.7",
            "Programming Language :: Python :: 3",
        ],
        ext_modules=[Extension(
            "_Elderpath",
            sources=module_sources(),
            include_dirs=INCLUDE_DIRS,
            libraries=["psapi"] if sys.platform == "win32" else [],
            language="c++",
        )],
        cmdclass={"build_ext": BuildExt},
        options={"build": {"build_base": scratch}, "egg_info": {"egg_base": scratch}},
    )

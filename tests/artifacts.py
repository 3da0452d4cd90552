"""What each artifact of the package holds, file by file: a wheel, the module
with elderpath beside it, the type stubs of both and its dist-info; an sdist,
the project's own files, its metadata and the bindings generated for it. For
Python 2.7 and 3."""
import hashlib
import os

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETTINGS = os.path.join(PROJECT, "libs", "settings.txt")
COLUMNS = ("kind", "version", "system", "processor", "runs", "from", "proves", "tier", "lock")
LISTS = ("runs", "proves", "lock")


def digest(path):
    """The SHA-256 of the file at path."""
    with open(path, "rb") as built:
        return hashlib.sha256(built.read()).hexdigest()


def setting(name):
    """The values of a setting in libs/settings.txt, as setup.py and CMake read
    them."""
    with open(SETTINGS) as settings:
        (values,) = [line.split()[1:] for line in settings
                     if not line.startswith("#") and line.split()[:1] == [name]]
    return values


def pythons():
    """The rows of pythons.txt, the Pythons that the tests run, each a dict of
    its columns, a list column as a list."""
    rows = []
    with open(os.path.join(PROJECT, "pythons.txt")) as table:
        for line in table:
            if line.startswith("#") or not line.split():
                continue
            row = dict(zip(COLUMNS, line.split()))
            for column in LISTS:
                row[column] = row[column].split(",")
            rows.append(row)
    return rows


# The stable-ABI module's file name on Linux.
ABI3_MODULE = "_Elderpath" + setting("abi3-suffix")[0]


def classifiers(metadata, prefix):
    """The classifiers of metadata that start with prefix, less the prefix."""
    return [line[len("Classifier: " + prefix):] for line in metadata.splitlines()
            if line.startswith("Classifier: " + prefix)]


def wheel_files(module, version):
    """Every file of the wheel of version whose module is the file module."""
    info = "Elderpath-%s.dist-info/" % version
    return sorted([module] + setting("ships")
                  + [info + name for name in
                     ("LICENSE", "METADATA", "RECORD", "WHEEL", "entry_points.txt",
                      "top_level.txt")])


# The bindings that the sdist carries, generated for it: for Python 2.7, and for
# the stable ABI.
WRAPPERS = ["libs/Elderpath/generated/python2/Elderpath_wrap.cpp",
            "libs/Elderpath/generated/abi3/Elderpath_wrap.cpp"]


def sdist_files(project_files):
    """Every file of the sdist of a tree of project_files, below its top folder."""
    return sorted(set(project_files) - set([".gitignore"])
                  | set(["PKG-INFO", "setup.cfg"] + WRAPPERS))

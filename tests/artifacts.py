"""What each artifact of the package holds, file by file: a wheel, the module
with elderpath beside it, the type stubs of both and its dist-info; an sdist,
the project's own files, its metadata and the bindings generated for it. For
Python 2.7 and 3."""
import hashlib


def digest(path):
    """The SHA-256 of the file at path."""
    with open(path, "rb") as built:
        return hashlib.sha256(built.read()).hexdigest()


def classifiers(metadata, prefix):
    """The classifiers of metadata that start with prefix, less the prefix."""
    return [line[len("Classifier: " + prefix):] for line in metadata.splitlines()
            if line.startswith("Classifier: " + prefix)]




def wheel_files(module, version):
    """Every file of the wheel of version whose module is the file module."""
    info = "Elderpath-%s.dist-info/" % version
    return sorted([module, "elderpath.py", "_Elderpath-stubs/__init__.pyi",
                   "elderpath-stubs/__init__.pyi"]
                  + [info + name for name in
                     ("LICENSE", "METADATA", "RECORD", "WHEEL", "top_level.txt")])


# The bindings that the sdist carries, generated for it: for Python 2.7, and for
# the stable ABI.
WRAPPERS = ["libs/Elderpath/generated/python2/Elderpath_wrap.cpp",
            "libs/Elderpath/generated/abi3/Elderpath_wrap.cpp"]


def sdist_files(project_files):
    """Every file of the sdist of a tree of project_files, below its top folder."""
    return sorted(set(project_files) - set([".gitignore"])
                  | set(["PKG-INFO", "setup.cfg"] + WRAPPERS))

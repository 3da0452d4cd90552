"""What the builds and installs that the tests run see of this machine: its
environment without the settings that would lead Python to another
_Elderpath, or pip to another folder of wheels or setup.py to another SWIG;
and, where a test wants no SWIG at all, a PATH without it. For Python 2.7
and 3."""
import os

SWIGS = ("swig", "swig4.0")
OUTSIDE = ("PYTHONPATH", "PYTHONHOME", "PYTHONUSERBASE", "SWIG")


def own_environment(**extra):
    """This environment without those settings (and pip's, PIP_*), with extra."""
    environment = dict((name, value) for name, value in os.environ.items()
                       if name not in OUTSIDE and not name.startswith("PIP_"))
    environment.update(extra)
    return environment


def path_without_swig(folder):
    """A PATH with every program of this one's but SWIG, as a machine without
    SWIG has: makes folder links to them, and returns it as the PATH."""
    os.mkdir(folder)
    for directory in reversed(os.environ["PATH"].split(os.pathsep)):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            program = os.path.join(directory, name)
            if name in SWIGS or os.path.isdir(program) or not os.access(program, os.X_OK):
                continue
            link = os.path.join(folder, name)
            if os.path.lexists(link):  # the first on PATH wins, as it would
                os.remove(link)
            os.symlink(program, link)
    assert not any(os.path.lexists(os.path.join(folder, name)) for name in SWIGS)
    return folder

"""A PATH with every program of this one's but SWIG, as a machine without SWIG
has: a folder of links to them. For Python 2.7 and 3."""
import os

SWIGS = ("swig", "swig4.0")


def path_without_swig(folder):
    """Makes folder the PATH's links; returns it as a PATH."""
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

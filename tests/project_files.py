"""The project's own files: those git tracks and those not yet added that
.gitignore does not name, as the working tree holds them. Tests that copy or
read the tree take these alone, so that what a user leaves in a clone (a
venv/, a dist/) changes nothing. For Python 2.7 and 3."""
import os
import shutil
import subprocess


def project_files(project):
    """The project's files, as paths relative to it, in order."""
    listed = subprocess.check_output(["git", "-C", project, "ls-files", "-z", "--cached",
                                      "--others", "--exclude-standard"]).decode("utf-8")
    # A file deleted but not yet staged is listed still.
    return sorted(set(name for name in listed.split("\0")
                      if name and os.path.isfile(os.path.join(project, name))))


def files_under(root):
    """Every file under root, as paths relative to it, in order."""
    return sorted(os.path.relpath(os.path.join(directory, name), root)
                  for directory, _, names in os.walk(root) for name in names)


def copy_project(project, destination):
    """Copies the project's files into destination; their paths."""
    names = project_files(project)
    for name in names:
        target = os.path.join(destination, name)
        if not os.path.isdir(os.path.dirname(target)):
            os.makedirs(os.path.dirname(target))
        shutil.copy(os.path.join(project, name), target)
    return names

# Wine 8.0's CopyFile2 is a stub that aborts the process; shutil.copy2, and so
# ensurepip, prefers it from Python 3.12 on. Without it shutil copies by hand.
import _winapi

del _winapi.CopyFile2

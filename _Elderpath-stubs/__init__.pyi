# The types of the extension module _Elderpath, for type checkers: on Python 3,
# Elderpath()'s path is bytes in the ANSI code page, ElderpathW()'s is text, and
# ElderpathsW() gives why its line of paths ends, and the paths.
from typing import List, Literal, Tuple

End = Literal["root", "exited", "reused", "refused", "limit"]

def Elderpath() -> Tuple[bool, bytes]: ...
def ElderpathW() -> Tuple[bool, str]: ...
def ElderpathsW() -> Tuple[End, List[str]]: ...

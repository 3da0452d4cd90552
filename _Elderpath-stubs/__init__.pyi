# The types of the extension module _Elderpath, for type checkers: on Python 3,
# Elderpath()'s path is bytes in the ANSI code page, ElderpathW()'s is text, and
# ElderpathsW() gives why its line of paths ends, and the paths. Literal comes
# from typing_extensions, which type checkers carry, since typing has it only
# from 3.8 on; the alias is the stubs' own, private, since the module has none.
from typing import List, Tuple

from typing_extensions import Literal

_End = Literal["root", "exited", "reused", "refused", "limit"]

def Elderpath() -> Tuple[bool, bytes]: ...
def ElderpathW() -> Tuple[bool, str]: ...
def ElderpathsW() -> Tuple[_End, List[str]]: ...

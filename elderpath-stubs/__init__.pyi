# The types of elderpath, for type checkers: the path of the program that started
# this Python, or None; the distribution's version; and the command line's entry.
from typing import Iterable, Optional, Sequence

__version__: str

def started_from(skip: Iterable[str] = ...) -> Optional[str]: ...
def main(arguments: Optional[Sequence[str]] = ...) -> int: ...

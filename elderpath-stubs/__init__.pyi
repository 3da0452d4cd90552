# The types of elderpath, for type checkers: the path of the program that started
# this Python, or None, passing over skip's file names and paths; the
# distribution's version; and the command line's entry, which takes a list of
# the command line's words, never one string.
from typing import Iterable, List, Optional, Tuple, Union

__version__: str

def started_from(skip: Iterable[str] = ...) -> Optional[str]: ...
def main(arguments: Optional[Union[List[str], Tuple[str, ...]]] = ...) -> int: ...

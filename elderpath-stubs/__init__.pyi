# The types of elderpath, for type checkers: the path of the program that started
# this Python, or None.
from typing import Iterable, Optional

def started_from(skip: Iterable[str] = ...) -> Optional[str]: ...

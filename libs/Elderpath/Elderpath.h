// Which executable started this process.
#pragma once

// Size of the buffer that Elderpath fills: Windows' MAX_PATH.
#define ELDERPATH_PATH_SIZE 260

// Writes the full path of the parent process's main executable into path, which
// must hold ELDERPATH_PATH_SIZE bytes, as a zero-terminated string in the ANSI
// code page (cut to fit). Returns false, with path's content undefined, when
// any step of the lookup fails.
bool Elderpath(char *path);

// Which executable started this process.
#pragma once

// Size of the buffer that Elderpath fills: Windows' MAX_PATH.
#define ELDERPATH_PATH_SIZE 260

// Size, in UTF-16 units, of the buffer that ElderpathW fills: the longest path
// Windows has, and its terminator.
#define ELDERPATH_WIDE_PATH_SIZE 32768

// Writes the full path of the parent process's main executable into path, which
// must hold ELDERPATH_PATH_SIZE bytes, as a zero-terminated string in the ANSI
// code page (cut to fit). Returns false, with path's content undefined, when
// any step of the lookup fails.
bool Elderpath(char *path);

// The same, whole and exact: path must hold ELDERPATH_WIDE_PATH_SIZE units and
// receives zero-terminated UTF-16, the parent's image name, which it reads with
// the limited access Windows (from Vista on) grants even where it refuses the
// full access Elderpath asks for. Before Vista, it asks full access and reads
// the loader's path.
bool ElderpathW(char16_t *path);

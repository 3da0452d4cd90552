// Which executables started this process: its creator, and the creators above it.
#pragma once

// Size of the buffer that Elderpath fills: Windows' MAX_PATH.
#define ELDERPATH_PATH_SIZE 260

// Size, in UTF-16 units, of the buffer that ElderpathW fills: the longest path
// Windows has, and its terminator.
#define ELDERPATH_WIDE_PATH_SIZE 32768

// The most creators ElderpathsW lists.
#define ELDERPATH_MOST_CREATORS 64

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

// Why a walk up the line of creators ended: ELDERPATH_END(member, word, gloss)
// for each end that the binding gives, as its word, glossed in its docstring.
#define ELDERPATH_ENDS(ELDERPATH_END)                                                              \
    /* the process last reached has no creator (its id is 0) */                                    \
    ELDERPATH_END(ELDERPATH_ROOT, "root", "the last has no creator")                               \
    /* the next creator's id names no process any more */                                          \
    ELDERPATH_END(ELDERPATH_EXITED, "exited", "the next has exited")                               \
    /* the id names a process younger than the one it would have created */                        \
    ELDERPATH_END(ELDERPATH_REUSED, "reused", "its id now names a younger process")                \
    /* the next creator, its creation time, its creator's id or its path cannot be read, or no     \
       handle is left */                                                                           \
    ELDERPATH_END(ELDERPATH_REFUSED, "refused", "it or its path is out of reach")                  \
    /* ELDERPATH_MOST_CREATORS are listed and the last has a creator */                            \
    ELDERPATH_END(ELDERPATH_LIMIT, "limit", ELDERPATH_TEXT(ELDERPATH_MOST_CREATORS) " are listed")
#define ELDERPATH_TEXT(number) ELDERPATH_SPELLED(number)
#define ELDERPATH_SPELLED(number) #number

#define ELDERPATH_END_MEMBER(member, word, gloss) member,
enum ElderpathEnd {
    ELDERPATH_ENDS(ELDERPATH_END_MEMBER)
    // found asked to stop: no word, since only the binding's gather asks, when
    // memory runs out.
    ELDERPATH_STOPPED,
};
#undef ELDERPATH_END_MEMBER

// Receives each creator's path, as ElderpathsW lists it; returns false to end the
// walk there.
typedef bool (*ElderpathFound)(void *context, const char16_t *path);

// Walks up the line of creators, nearest first, each step as ElderpathW takes its
// one: each creator's path goes into path (ELDERPATH_WIDE_PATH_SIZE units, as for
// ElderpathW) and then to found(context, path), which may keep a copy. Each
// creator is opened without inheritance and closed once the next is open.
// Returns why the walk ended.
ElderpathEnd ElderpathsW(char16_t *path, ElderpathFound found, void *context);

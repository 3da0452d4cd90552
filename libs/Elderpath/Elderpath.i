// Python binding of the lookup: Elderpath() -> (found, bytes in the ANSI code
// page), ElderpathW() -> (found, text), ElderpathsW() -> (end, [text, ...]).
// Threads are on for the module, so that it readies Python 2.7's, and used by
// ElderpathW and ElderpathsW alone, which let the interpreter lock go.
%module(threads="1") Elderpath
%nothread;

%{
#include <cstdlib>
#include <cstring>
#include "Elderpath.h"

// (found, text), taking over both references: NULL, with the error set, when
// text is NULL or the tuple cannot be made. SWIG's own output helper makes a
// list, and returns the flag alone when it cannot; and on success this touches
// no count, which headers before 3.12 would get wrong for the immortal True,
// False and empty string of 3.12 on.
static PyObject *ElderpathPair(PyObject *found, PyObject *text)
{
    PyObject *pair = text ? PyTuple_New(2) : NULL;
    if (!pair) {
        Py_XDECREF(text);
        Py_DECREF(found);
        return NULL;
    }
    PyTuple_SetItem(pair, 0, found);
    PyTuple_SetItem(pair, 1, text);
    return pair;
}

// The text of zero-terminated UTF-16 as a Python string, a lone surrogate
// kept as Windows allows it in a file name: through UTF-32, since Python 2's
// UTF-16 decoder refuses lone surrogates (Python 3's UTF-32 one needs
// "surrogatepass" for them).
static PyObject *ElderpathText(const char16_t *text)
{
    size_t units = 0;
    while (text[units])
        ++units;
    unsigned char *utf32 = static_cast<unsigned char *>(PyMem_Malloc(4 * units + 1));
    if (!utf32)
        return PyErr_NoMemory();
    size_t size = 0;
    for (size_t at = 0; at < units; ++at) {
        unsigned long code = text[at];
        if (code >= 0xD800 && code < 0xDC00 && at + 1 < units && text[at + 1] >= 0xDC00 &&
            text[at + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++at] - 0xDC00);
        for (int shift = 0; shift < 32; shift += 8)
            utf32[size++] = static_cast<unsigned char>(code >> shift);
    }
    int order = -1; // little-endian, so that a leading U+FEFF is a character
    PyObject *string = PyUnicode_DecodeUTF32(reinterpret_cast<const char *>(utf32),
                                             static_cast<Py_ssize_t>(size), "surrogatepass",
                                             &order);
    PyMem_Free(utf32);
    return string;
}

// The paths of a walk, end to end, each zero-terminated, in memory from malloc:
// they are gathered while the interpreter lock is let go, which PyMem_Malloc
// wants held.
struct ElderpathLine {
    char16_t *units;
    size_t size, capacity, count;
};

static bool ElderpathGather(void *context, const char16_t *path)
{
    ElderpathLine &line = *static_cast<ElderpathLine *>(context);
    size_t units = 1;
    while (path[units - 1])
        ++units;
    if (line.capacity - line.size < units) {
        size_t capacity = line.capacity ? 2 * line.capacity : 1024;
        if (capacity - line.size < units)
            capacity = line.size + units;
        void *grown = realloc(line.units, capacity * sizeof(char16_t));
        if (!grown)
            return false;
        line.units = static_cast<char16_t *>(grown);
        line.capacity = capacity;
    }
    memcpy(line.units + line.size, path, units * sizeof(char16_t));
    line.size += units;
    ++line.count;
    return true;
}

// The gathered paths as a list of text; NULL, with the error set, when memory
// runs out.
static PyObject *ElderpathPaths(const ElderpathLine &line)
{
    PyObject *paths = PyList_New(static_cast<Py_ssize_t>(line.count));
    const char16_t *path = line.units;
    for (size_t at = 0; paths && at < line.count; ++at) {
        PyObject *text = ElderpathText(path);
        if (!text) {
            Py_DECREF(paths);
            return NULL;
        }
        PyList_SetItem(paths, static_cast<Py_ssize_t>(at), text);
        while (*path++)
            ;
    }
    return paths;
}

// Why the walk ended, as the native str of each Python; MemoryError where it
// stopped, since the gather stops it only when memory runs out.
static PyObject *ElderpathEndText(ElderpathEnd end)
{
#define ELDERPATH_END_WORD(member, word, gloss) word,
    static const char *const names[] = {ELDERPATH_ENDS(ELDERPATH_END_WORD)};
#undef ELDERPATH_END_WORD
    if (end == ELDERPATH_STOPPED)
        return PyErr_NoMemory();
#if PY_VERSION_HEX >= 0x03000000
    return PyUnicode_FromString(names[end]);
#else
    return PyString_FromString(names[end]);
#endif
}

// A path buffer of units units for one call, in path; false, with MemoryError
// set, when it cannot be had.
template <typename Unit> static bool ElderpathBuffer(Unit *&path, size_t units)
{
    path = static_cast<Unit *>(PyMem_Malloc(units * sizeof(Unit)));
    if (!path)
        PyErr_NoMemory();
    return path != NULL;
}

// The functions' docstrings, which help() shows. On Python 3 each starts with
// the signature that inspect.signature() reads and that CPython and PyPy
// strip from __doc__; Elderpath's is that alone, so that its __doc__ is None,
// as on Python 2.7. SWIG's docstring feature cannot give them: it starts a
// docstring of more than one line with a line break, where the signature
// must stand first.
#if PY_VERSION_HEX >= 0x03000000
#define ELDERPATH_SIGNATURE(name) name "()\n--\n\n"
#else
#define ELDERPATH_SIGNATURE(name) ""
#endif
struct ElderpathDoc {
    const char *name, *text;
};
static const ElderpathDoc ElderpathDocs[] = {
#if PY_VERSION_HEX >= 0x03000000
    {"Elderpath", ELDERPATH_SIGNATURE("Elderpath")},
#endif
    {"ElderpathW", ELDERPATH_SIGNATURE("ElderpathW")
     "ElderpathW() -> (found, path)\n"
     "\n"
     "The full path of the executable of the process that started this one, as\n"
     "text and whole, in the kernel's name for the file, with found True. found is\n"
     "False, and path empty, when it cannot be had: the parent has exited, or\n"
     "refuses even the limited access that Windows grants for its image name (on\n"
     "Windows before Vista, the full access that its loader data needs). Other\n"
     "threads run while it looks."},
    {"ElderpathsW", ELDERPATH_SIGNATURE("ElderpathsW")
     "ElderpathsW() -> (end, paths)\n"
     "\n"
     "The line of processes that started this one, nearest first: paths[0] is\n"
     "the parent, as ElderpathW() gives it, and each next one the creator of the\n"
     "one before, each path as text, whole. end says why the list stops:\n"
#define ELDERPATH_END_GLOSS(member, word, gloss) "  '" word "': " gloss "\n"
     ELDERPATH_ENDS(ELDERPATH_END_GLOSS)
#undef ELDERPATH_END_GLOSS
     "paths is empty when the parent cannot be had. Other\n"
     "threads run while it looks."},
};
%}

// Each path buffer is the module's own, taken for one call: Python passes nothing.
%typemap(in, numinputs=0) char *path {
  if (!ElderpathBuffer($1, ELDERPATH_PATH_SIZE))
    SWIG_fail;
}
%typemap(in, numinputs=0) char16_t *path {
  if (!ElderpathBuffer($1, ELDERPATH_WIDE_PATH_SIZE))
    SWIG_fail;
}
%typemap(in, numinputs=0) (char16_t *path, ElderpathFound found, void *context)
    (ElderpathLine line) {
  line = ElderpathLine();
  if (!ElderpathBuffer($1, ELDERPATH_WIDE_PATH_SIZE))
    SWIG_fail;
  $2 = ElderpathGather;
  $3 = &line;
}
%typemap(freearg) char *path, char16_t *path "PyMem_Free($1);"
%typemap(freearg) (char16_t *path, ElderpathFound found, void *context) {
  PyMem_Free($1);
  free(line$argnum.units);
}

// The path comes from the buffer alone, and is empty when nothing was found,
// since the buffer need not hold text then.
%typemap(argout) char *path {
  const bool found = $result == Py_True;
  $result = ElderpathPair($result,
                          PyBytes_FromStringAndSize($1, found ? strnlen($1, ELDERPATH_PATH_SIZE) : 0));
  if (!$result)
    SWIG_fail;
}
%typemap(argout) char16_t *path {
  static const char16_t nothing[] = {0};
  const bool found = $result == Py_True;
  $result = ElderpathPair($result, ElderpathText(found ? $1 : nothing));
  if (!$result)
    SWIG_fail;
}

// (end, paths): the end first, then the paths, each taken over by the tuple.
%typemap(out) ElderpathEnd {
  $result = ElderpathEndText($1);
  if (!$result)
    SWIG_fail;
}
%typemap(argout) (char16_t *path, ElderpathFound found, void *context) {
  $result = ElderpathPair($result, ElderpathPaths(line$argnum));
  if (!$result)
    SWIG_fail;
}

// PyPy puts no __doc__ in a module's dict, so that the name would find the
// module type's docstring: the module's is None, as CPython has it. A failure
// leaves its error set, which fails the import.
//
// The functions read their docstrings from the method table when asked, so
// the docstrings above take their places there before any is asked for.
%init %{
#ifdef PYPY_VERSION
    PyDict_SetItemString(d, "__doc__", Py_None);
#endif
    for (PyMethodDef *method = SwigMethods; method->ml_name; ++method)
        for (const ElderpathDoc &doc : ElderpathDocs)
            if (strcmp(method->ml_name, doc.name) == 0)
                method->ml_doc = doc.text;
%}

bool Elderpath(char *path);

%thread ElderpathW;
bool ElderpathW(char16_t *path);

%thread ElderpathsW;
ElderpathEnd ElderpathsW(char16_t *path, ElderpathFound found, void *context);

// Python binding of the parent lookup: _Elderpath.Elderpath() -> (found, path).
%module Elderpath

%{
#include <cstring>
#include "Elderpath.h"
%}

// The path buffer is the module's own, taken for one call: Python passes nothing.
%typemap(in, numinputs=0) char *path {
  $1 = static_cast<char *>(PyMem_Malloc(ELDERPATH_PATH_SIZE));
  if (!$1) {
    PyErr_NoMemory();
    SWIG_fail;
  }
}

%typemap(freearg) char *path "PyMem_Free($1);"

// (found, path): path is bytes from the buffer alone, and empty when nothing was
// found, since the buffer need not hold text then. The tuple is built here, not
// with SWIG's output helper: that one makes a list, and when it cannot allocate
// it returns the flag alone, with the error still set, instead of failing.
%typemap(argout) char *path {
  const bool found = $result == Py_True;
  PyObject *text = PyBytes_FromStringAndSize($1, found ? strnlen($1, ELDERPATH_PATH_SIZE) : 0);
  PyObject *pair = text ? PyTuple_Pack(2, $result, text) : NULL;
  Py_XDECREF(text);
  Py_DECREF($result);
  $result = pair;
  if (!pair)
    SWIG_fail;
}

bool Elderpath(char *path);

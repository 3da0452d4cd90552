// A second SWIG module, for the tests alone: imported before _Elderpath, it
// makes the type registry that _Elderpath must join, with a char * type of its
// own for _Elderpath's to be merged with.
%module Elderpeer

%inline %{
int ElderpeerLength(const char *text)
{
    int length = 0;
    while (text && text[length])
        ++length;
    return length;
}
%}

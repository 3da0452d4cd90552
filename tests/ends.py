"""The words that ElderpathsW() gives for why its walk ended, in the order of
the C++ enum ElderpathEnd, for the tests of every Python."""
ENDS = ("root", "exited", "reused", "refused", "limit")

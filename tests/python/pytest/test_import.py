"""A project's test suite that only imports the module and calls it, run by
pytest with every warning an error: it passes, and so does the interpreter's
exit after it."""
import _Elderpath


def test_each_function_answers():
    assert _Elderpath.Elderpath()[0] is True
    assert _Elderpath.ElderpathW()[0] is True
    assert _Elderpath.ElderpathsW()[1][:1] == [_Elderpath.ElderpathW()[1]]

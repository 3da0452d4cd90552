"""The reused-id choreography that the Wine tests share: ids.exe hands an
exited creator's id to a younger process, and the test looks meanwhile.
Python 2.7 and 3.
"""


def while_reused(start_ids, creator, look, **wait):
    """What look() gives while the id creator, of a creator that has exited,
    names a younger process, which ids.exe (started as start_ids("reuse",
    creator)) then ends; wait goes to the wait for ids.exe (a timeout)."""
    reuser = start_ids("reuse", creator)
    try:
        newcomer = reuser.stdout.readline().strip().decode()
        if newcomer != creator:
            raise AssertionError("the creator's id was not handed to a new process")
        found = look()
    finally:
        reuser.communicate(b"\n", **wait)
    if reuser.returncode != 0:
        raise AssertionError("ids.exe failed, status %d" % reuser.returncode)
    return found

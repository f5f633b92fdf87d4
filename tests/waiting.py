"""Waiting for what another process does: the program's window, the sound it plays into the
capture, the files it writes. Every wait in the tests polls its condition until a deadline; none
sleeps for a guessed while."""
import os
import time


class TimedOut(Exception):
    pass


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Calls predicate until it returns a true value, which is returned; raises TimedOut after
    timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimedOut("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def open_by_any_process(path):
    """Whether a process on this machine holds the file open (a writer, or the wineserver
    for a Windows program's handle)."""
    target = os.path.realpath(path)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        fds = "/proc/%s/fd" % pid
        try:
            names = os.listdir(fds)
        except OSError:
            continue
        for fd in names:
            try:
                if os.readlink(os.path.join(fds, fd)) == target:
                    return True
            except OSError:
                continue
    return False

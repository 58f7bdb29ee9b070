"""What a running tamarack-cli is doing, seen from outside through /proc."""

import os
import time


def holds_unfinished_file(pid, folder):
    """Whether process pid holds a file open in folder that has no final
    name yet: unnamed, or under a temporary name where the file system has
    no unnamed files."""
    prefixes = tuple(os.path.join(os.path.realpath(folder), start) for start in ("#", ".tamarack-"))
    try:
        handles = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for handle in handles:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, handle)).startswith(prefixes):
                return True
        except OSError:
            pass
    return False


def wait_until_writing(process, folder, timeout=20):
    """Waits until process writes a file in folder; False when it ended or took too long."""
    deadline = time.monotonic() + timeout
    while process.poll() is None and time.monotonic() < deadline:
        if holds_unfinished_file(process.pid, folder):
            return True
        time.sleep(0.005)
    return False

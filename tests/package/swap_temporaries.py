#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
"""Swaps each temporary the launcher makes in a folder for a link to a file.

Usage: swap_temporaries.py FOLDER TARGET

What another user who may write FOLDER can do: watch it (inotify) and, as
soon as a name starting with ".seed-" appears there, rename a link to
TARGET over it, so that whatever then opens that name by path writes
TARGET. Prints "ready" once it watches, then one line for each swap made;
runs until it is killed.
"""
import ctypes
import os
import struct
import sys

IN_CREATE = 0x100
HEADER = struct.Struct("iIII")


def main():
    folder, target = sys.argv[1], sys.argv[2]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init()
    if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(folder), IN_CREATE) < 0:
        print("cannot watch %s: %s" % (folder, os.strerror(ctypes.get_errno())), file=sys.stderr)
        return 1
    print("ready", flush=True)
    swaps = 0
    while True:
        events = os.read(fd, 65536)
        at = 0
        while at < len(events):
            _, _, _, size = HEADER.unpack_from(events, at)
            name = events[at + HEADER.size:at + HEADER.size + size].rstrip(b"\0")
            at += HEADER.size + size
            if not name.startswith(b".seed-"):
                continue
            swaps += 1
            link = os.path.join(os.fsencode(folder), b".swap-%d" % swaps)
            try:
                os.symlink(os.fsencode(target), link)
                os.rename(link, os.path.join(os.fsencode(folder), name))
                print("swapped %s" % os.fsdecode(name), flush=True)
            except OSError as error:
                print("could not swap %s: %s" % (os.fsdecode(name), error), flush=True)


if __name__ == "__main__":
    sys.exit(main())

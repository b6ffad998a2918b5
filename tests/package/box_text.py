#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
"""Prints the text of the error box of a running program, as a screen reader
reads it through AT-SPI: the name of the box's one label that has a name.

Usage: box_text.py APPLICATION TITLE

Waits up to 20 s for APPLICATION to show a box titled TITLE on the
accessibility bus. Exits 1, printing the tree it saw, when there is none, or
when the box has not exactly one named label.
"""
import sys
import time

import pyatspi


def descendants(node, depth=0):
    yield node, depth
    for child in node:
        if child is not None:
            yield from descendants(child, depth + 1)


def box_labels(application, title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != application:
            continue
        for window in app:
            if window is not None and window.name == title:
                return [node.name for node, _ in descendants(window)
                        if node.getRole() == pyatspi.ROLE_LABEL and node.name]
    return None


def main():
    application, title = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + 20
    labels = None
    while time.monotonic() < deadline:
        labels = box_labels(application, title)
        if labels:
            break
        time.sleep(0.2)
    if labels is not None and len(labels) == 1:
        print(labels[0])
        return 0
    print("no box %r of %r with one named label; labels %r; the tree seen:"
          % (title, application, labels), file=sys.stderr)
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None:
            for node, depth in descendants(app):
                print("  | %s%s %r" % ("  " * depth, node.getRoleName(), node.name),
                      file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
"""Checks what a screen reader sees of the running game through AT-SPI.

Usage: atspi_tree.py stake|window

  stake   the stake dialog: its edit box is named by its prompt, which
          labels it, and answers the question for the word at its end
  window  the main window: a frame; the reel, the coins and both payout
          columns named; both buttons described; the status line a
          notification, named by its caption, or once the window is active
          by what it announced then, the caption and the coins; no unnamed
          text (the hidden fields) in the tree; the columns asked about one
          past their end answer as at it

Waits up to 20 s for the game to show up on the accessibility bus. Prints
each failed check and exits 1 when one failed; prints the tree it saw then.
"""
import sys
import time

import pyatspi

APP = "Tambrel"
PROMPT = "Введите вашу сумму в руб.(max 250)"


class Hung(Exception):
    """The game did not answer a question: asking again will not help."""


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == APP:
            return app
    return None


def descendants(node, depth=0):
    yield node, depth
    for child in node:
        if child is not None:
            yield from descendants(child, depth + 1)


def describe(node, depth):
    text = ""
    if "Text" in pyatspi.listInterfaces(node):
        text = " text=%r" % node.queryText().getText(0, -1)
    return "%s%s %r desc=%r%s" % ("  " * depth, node.getRoleName(), node.name,
                                  node.description, text)


def window_of(app, role, name):
    for child in app:
        if child is not None and child.getRole() == role and child.name == name:
            return child
    return None


def check_stake(app, failures):
    dialog = window_of(app, pyatspi.ROLE_DIALOG, "Добро пожаловать!")
    if dialog is None:
        failures.append("no dialog \"Добро пожаловать!\"")
        return
    boxes = [n for n, _ in descendants(dialog) if n.getRole() == pyatspi.ROLE_TEXT]
    if len(boxes) != 1:
        failures.append("the stake dialog has %d text boxes, expected 1" % len(boxes))
        return
    box = boxes[0]
    if box.name != PROMPT:
        failures.append("the stake box is named %r, expected the prompt" % box.name)
    labels = [rel.getTarget(i) for rel in box.getRelationSet()
              if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for i in range(rel.getNTargets())]
    if [label.name for label in labels] != [PROMPT]:
        failures.append("the stake box is labelled by %r, expected the prompt"
                        % [label.name for label in labels])
    # The word at the end of "100", asked directly: a game that never
    # answers leaves the question to D-Bus's timeout.
    text = box.queryText()
    began = time.monotonic()
    try:
        text.getTextAtOffset(text.characterCount, pyatspi.TEXT_BOUNDARY_WORD_START)
    except Exception as error:  # the call's timeout, or the game gone
        failures.append("no answer to the word at the end of the stake box: %s" % error)
    if time.monotonic() - began > 5:
        failures.append("the word at the end of the stake box took %.1f s"
                        % (time.monotonic() - began))
    if time.monotonic() - began > 5 or failures and failures[-1].startswith("no answer"):
        raise Hung()


def check_window(app, failures):
    frame = window_of(app, pyatspi.ROLE_FRAME, "Tambrel v1.2")
    if frame is None:
        failures.append("no frame \"Tambrel v1.2\" (roles: %s)"
                        % [(c.getRoleName(), c.name) for c in app if c is not None])
        return
    nodes = [n for n, _ in descendants(frame)]
    texts = {n.name for n in nodes if n.getRole() == pyatspi.ROLE_TEXT}
    for name in ("Выпавшее число", "Ваши монеты", "Выигрышные числа",
                 "Во сколько раз выигрыш"):
        if name not in texts:
            failures.append("no text named %r" % name)
    if "" in texts:
        failures.append("an unnamed text (a hidden field) is in the tree")
    buttons = {n.name: n.description for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    for name, description in (("Кинуть", "Бросок стоит одну монету"),
                              ("Выход", "Сохранить выручку и выйти")):
        if buttons.get(name) != description:
            failures.append("the button %r is described %r, expected %r"
                            % (name, buttons.get(name), description))
    # A reader's review asks the payout columns about one past their end:
    # the answers are those at the end (and the game prints nothing, which
    # the caller checks).
    for column in (n for n in nodes if n.getRole() == pyatspi.ROLE_TEXT
                   and n.name in ("Выигрышные числа", "Во сколько раз выигрыш")):
        text = column.queryText()
        count = text.characterCount
        whole = text.getText(0, -1)
        if text.getText(0, count + 1) != whole:
            failures.append("the column %r gives %r for one past its end"
                            % (column.name, text.getText(0, count + 1)))
        text.getRangeExtents(0, count + 1, pyatspi.DESKTOP_COORDS)
        text.getCharacterExtents(count + 1, pyatspi.DESKTOP_COORDS)
        text.getTextAtOffset(count + 1, pyatspi.TEXT_BOUNDARY_LINE_START)
        text.getTextBeforeOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
    notes = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_NOTIFICATION]
    coins = next((n.queryText().getText(0, -1) for n in nodes
                  if n.getRole() == pyatspi.ROLE_TEXT and n.name == "Ваши монеты"), "")
    if notes not in (["Кидайте монету"], ["Кидайте монету Ваши монеты " + coins]):
        failures.append("the notifications are %r, expected the status line" % notes)


def main():
    stage = sys.argv[1]
    deadline = time.monotonic() + 20
    failures = []
    while True:
        failures = []
        app = find_app()
        if app is None:
            failures.append("the game is not on the accessibility bus")
        elif stage == "stake":
            try:
                check_stake(app, failures)
            except Hung:
                app = None
                break
        else:
            check_window(app, failures)
        if not failures or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    for failure in failures:
        print("FAIL: AT-SPI: " + failure, file=sys.stderr)
    if failures and app is not None:
        print("the tree seen:", file=sys.stderr)
        for node, depth in descendants(app):
            print("  | " + describe(node, depth), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

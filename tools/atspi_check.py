#!/usr/bin/python3
"""Reads the running window through the accessibility bus (AT-SPI), as a screen reader does,
and checks what it offers: both password fields are password text, every field that takes
text has a name, and the choice labelled Strength names AES-256, its default.
Usage: atspi_check.py [seconds to wait for the window]  (tools/atspi_check.sh runs it)."""
import sys
import time

import pyatspi

TITLE = "Parvex Encryptor Decryptor"


def find_window(deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name.startswith(TITLE):
                    return window
        time.sleep(0.5)
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def labels_of(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name.replace("&", ""))
    return names


def main():
    wait = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    window = find_window(time.time() + wait)
    if window is None:
        print("atspi_check: the window did not appear on the accessibility bus")
        return 1
    failures = []
    passwords, fields, combos, strength = [], [], [], None
    for node in walk(window):
        role = node.getRole()
        if role == pyatspi.ROLE_PASSWORD_TEXT:
            passwords.append(node.name)
        if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY):
            fields.append(node)
        if role == pyatspi.ROLE_COMBO_BOX:
            combos.append("%s (labelled by %r)" % (node.name, labels_of(node)))
            # A choice is named by what it shows; its caption labels it.
            if "Strength" in labels_of(node):
                strength = node
    if sorted(passwords) != ["Owner Password", "User Password"]:
        failures.append("password text fields: %r (want the User and Owner Password fields)" % passwords)
    unnamed = [str(f.getRoleName()) for f in fields if not f.name]
    if unnamed:
        failures.append("fields without an accessible name: %d (%s)" % (len(unnamed), ", ".join(unnamed)))
    if len(fields) < 10:
        failures.append("only %d text fields found" % len(fields))
    if strength is None:
        failures.append("no choice labelled Strength (choices: %s)" % "; ".join(combos))
    elif strength.name != "AES-256":
        failures.append("the Strength choice names %r, not AES-256" % strength.name)
    for f in failures:
        print("atspi_check: " + f)
    print("atspi_check: %d text fields, password fields %r, %s" %
          (len(fields), passwords, "ok" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

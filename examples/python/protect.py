#!/usr/bin/env python3
"""Encrypts a PDF under a user and an owner password, prints its facts, and decrypts it again
in memory: the Python module parvex (from the build tree: PYTHONPATH=build/python)."""
import sys

import parvex

if len(sys.argv) != 3:
    sys.exit("usage: protect.py IN.pdf OUT.pdf")
source, target = sys.argv[1], sys.argv[2]
parvex.encrypt(source, target, user_password="reader", owner_password="author", allow=["print", "copy"])
facts = parvex.info(target, password="reader")
print(f"{target}: {facts['pages']} pages, {facts['method']} {facts['key_bits']}-bit, "
      f"modify {'allowed' if facts['permissions']['modify'] else 'denied'}")
try:
    parvex.decrypt(target, None, password="guess")
except parvex.WrongPassword as error:
    print(f"wrong password: {error}")
plain = parvex.decrypt(target, None, password="author")  # bytes, never written under a name
print(f"decrypted in memory: {len(plain)} bytes, encrypted: {parvex.info(plain)['encrypted']}")

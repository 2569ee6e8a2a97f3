#!/usr/bin/python3
"""Prints one line per text-string entry of a PDF's /Info, as pikepdf reads it: the key, the
UTF-8 of its decoded text, the bytes stored, and the bytes a writer should store for that
text (PDFDocEncoding when every character has a byte there, else UTF-16BE after FE FF); the
three values in hexadecimal, the four fields separated by tabs.
Usage: info_strings.py FILE"""
import sys

import pikepdf


def expected_bytes(text):
    try:
        stored = text.encode("pdfdoc")
        if not stored.startswith((b"\xfe\xff", b"\xff\xfe", b"\xef\xbb\xbf")):
            return stored
    except ValueError:  # pikepdf raises it for some characters the encoding lacks
        pass
    return b"\xfe\xff" + text.encode("utf-16-be")


with pikepdf.open(sys.argv[1]) as pdf:
    for key, value in pdf.docinfo.items():
        if isinstance(value, pikepdf.String):
            text = str(value)
            print("\t".join([key[1:], text.encode("utf-8").hex(), bytes(value).hex(), expected_bytes(text).hex()]))

#!/usr/bin/env python3
"""Makes damaged copies of tests/data/aes_r6.pdf (AES-256, user password "user", owner "owner"),
each of the same length as the source, so no offset moves:

  aes_r6_ue_corrupt.pdf  /UE replaced by other bytes: the user password checks, but the key it
                         gives is wrong (its /Perms does not decrypt to "adb"); the owner
                         password still gives the right key
  aes_r6_bad_pad.pdf     the /Title string and the page's content stream encrypted again with
                         padding bytes of 0x11 (not PKCS#5)
  aes_r6_iv_only.pdf     the /Title string cut to its 16-byte IV
  aes_r6_cut.pdf         the /Title string cut to its IV and half a block

The file key comes from qpdf (--show-encryption-key); AES from python3-cryptography.
usage: tools/make_aes_damage_fixtures.py   (writes into tests/data; needs qpdf)
"""
import hashlib
import json
import os
import re
import subprocess
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
SOURCE = os.path.join(DATA, "aes_r6.pdf")


def file_key():
    got = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=encrypt", "--show-encryption-key",
                                     "--password=owner", SOURCE], check=True, capture_output=True).stdout)
    return bytes.fromhex(got["encrypt"]["parameters"]["key"])


def cbc(key, iv, data, decrypt=False):
    cipher = Cipher(algorithms.AES(key), modes.CBC(iv))
    op = cipher.decryptor() if decrypt else cipher.encryptor()
    return op.update(data) + op.finalize()


def bad_padding(key, value):
    """The value decrypted and encrypted again under its own IV, its PKCS#5 padding bytes made 0x11."""
    iv, body = value[:16], value[16:]
    plain = cbc(key, iv, body, decrypt=True)
    pad = plain[-1]
    assert 1 <= pad <= 16 and plain.endswith(bytes([pad]) * pad)
    return iv + cbc(key, iv, plain[:-pad] + b"\x11" * pad)


def title_span(data):
    m = re.search(rb"/Title <([0-9a-f]+)>", data)
    return m.start(1), m.end(1), bytes.fromhex(m.group(1).decode())


def replace_hex(data, start, end, value):
    text = value.hex().encode()
    assert len(text) <= end - start
    # The string keeps its place: white space after the closing bracket takes up the rest.
    return data[:start] + text + b">" + b" " * (end - start - len(text)) + data[end + 1:]


def main():
    source = open(SOURCE, "rb").read()
    key = file_key()
    start, end, title = title_span(source)

    # /UE: 32 other bytes.
    m = re.search(rb"/UE <([0-9a-f]{64})>", source)
    other = hashlib.sha256(b"not the user key").hexdigest().encode()
    write("aes_r6_ue_corrupt.pdf", source[:m.start(1)] + other + source[m.end(1):])

    # Padding that is not PKCS#5, in a string and in a stream's data.
    damaged = replace_hex(source, start, end, bad_padding(key, title))
    m = re.search(rb"/Length (\d+)[^>]*>>\nstream\n", damaged)
    at, length = m.end(), int(m.group(1))
    damaged = damaged[:at] + bad_padding(key, damaged[at:at + length]) + damaged[at + length:]
    write("aes_r6_bad_pad.pdf", damaged)

    write("aes_r6_iv_only.pdf", replace_hex(source, start, end, title[:16]))
    write("aes_r6_cut.pdf", replace_hex(source, start, end, title[:24]))
    return 0


def write(name, data):
    assert len(data) == os.path.getsize(SOURCE), name
    with open(os.path.join(DATA, name), "wb") as f:
        f.write(data)
    # qpdf still reads it with the owner password.
    subprocess.run(["qpdf", "--password=owner", "--check", os.path.join(DATA, name)], capture_output=True)
    print(name)


if __name__ == "__main__":
    sys.exit(main())

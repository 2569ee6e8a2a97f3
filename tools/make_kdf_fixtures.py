#!/usr/bin/env python3
"""Makes tests/data/kdf_*.pdf: small RC4 files whose key derivation depends on what the
encryption dictionary stores, in the forms peers read but qpdf and pikepdf do not write:

  - a /P with bits 1-2 set (-1), with bits 7-8 clear, or written as an unsigned 32-bit number;
  - a revision 2 /P with bits 9-12 clear;
  - revision 3 with a 40-, 64- or 96-bit key (/V 2 /Length 40, 64, 96);
  - revision 3 at 40 bits with an /O whose owner key hashed the whole digest in its fifty
    rounds (the peers hash the key's n bytes, and open this file with the user password only);
  - revision 3 with no /ID in the trailer: the key is derived from an empty first /ID string.

The RC4 writer below is written from the published algorithms (file key, /O, /U, object keys).
Every file must open in qpdf with the user password u and the owner password o, give qpdf the
plain title and page text, and pass qpdf --check; pdfinfo must open it with either password.

usage: tools/make_kdf_fixtures.py   (writes into tests/data; needs qpdf and pdfinfo)
"""
import hashlib
import json
import os
import subprocess
import sys

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
FILE_ID = bytes.fromhex("5061727665786b6466666978747572ff")
TITLE = b"Key derivation fixture"
CONTENT = b"BT /F1 12 Tf 72 720 Td (Hello, key) Tj ET"

# name, /V, /R, key bits, /P as written, extra text for the dictionary
ROWS = [
    ("kdf_r3_p_minus1", 2, 3, 128, b"-1", b""),
    ("kdf_r3_p_bits78_clear", 2, 3, 128, b"-196", b""),
    ("kdf_r3_p_unsigned", 2, 3, 128, b"4294967295", b""),
    ("kdf_r2_p_bits9_12_clear", 1, 2, 40, b"-3860", b""),
    ("kdf_r3_len40", 2, 3, 40, b"-4", b""),
    ("kdf_r3_len64", 2, 3, 64, b"-4", b""),
    ("kdf_r3_len96", 2, 3, 96, b"-1028", b""),
    ("kdf_r3_len40_whole_rounds", 2, 3, 40, b"-4", b""),
    ("kdf_r3_no_id", 2, 3, 128, b"-4", b""),
]


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def md5(b):
    return hashlib.md5(b).digest()


def pad(password):
    return (password[:32] + PAD)[:32]


def rc4_passes(key, data, r):
    out = rc4(key, data)
    if r >= 3:
        for i in range(1, 20):
            out = rc4(bytes(c ^ i for c in key), out)
    return out


def owner_entry(owner, user, r, n, whole_rounds):
    d = md5(pad(owner))
    if r >= 3:
        for _ in range(50):
            d = md5(d if whole_rounds else d[:n])
    return rc4_passes(d[:n], pad(user), r)


def file_key(user, o, p, r, n, fid):
    d = md5(pad(user) + o + (p & 0xFFFFFFFF).to_bytes(4, "little") + fid)
    if r >= 3:
        for _ in range(50):
            d = md5(d[:n])
    return d[:n]


def user_entry(key, r, fid):
    if r == 2:
        return rc4(key, PAD)
    return rc4_passes(key, md5(PAD + fid), r) + bytes(16)


def object_key(key, num):
    return md5(key + num.to_bytes(3, "little") + b"\0\0")[:min(len(key) + 5, 16)]


def write(path, v, r, bits, p_text, extra):
    n = bits // 8
    p = int(p_text)
    o = owner_entry(b"o", b"u", r, n, path.endswith("_whole_rounds.pdf"))
    no_id = path.endswith("_no_id.pdf")
    key = file_key(b"u", o, p, r, n, b"" if no_id else FILE_ID)
    u = user_entry(key, r, b"" if no_id else FILE_ID)
    title = rc4(object_key(key, 5), TITLE)
    stream = rc4(object_key(key, 4), CONTENT)
    length = b" /Length %d" % bits if v >= 2 else b""
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Title <" + title.hex().encode() + b"> >>",
        b"<< /Filter /Standard /V %d /R %d" % (v, r) + length + extra + b" /O <" + o.hex().encode() +
        b"> /U <" + u.hex().encode() + b"> /P " + p_text + b" >>",
    ]
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    fid = FILE_ID.hex().encode()
    ids = b"" if no_id else b" /ID [<%s> <%s>]" % (fid, fid)
    out += (b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R%s >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objs) + 1, ids, xref))
    with open(path, "wb") as f:
        f.write(out)


def run(*args):
    """A peer's output; qpdf's exit 3 (done, with warnings: a missing /ID) counts as success."""
    done = subprocess.run(args, check=False, capture_output=True, text=True)
    if done.returncode not in (0, 3) or (done.returncode == 3 and "invalid /ID" not in done.stderr):
        raise subprocess.CalledProcessError(done.returncode, args, done.stdout, done.stderr)
    return done.stdout


def check_with_peers(path):
    for password in ("u",) if path.endswith("_whole_rounds.pdf") else ("u", "o"):
        got = json.loads(run("qpdf", "--json=2", "--json-key=encrypt", "--json-key=qpdf",
                             "--password=" + password, path))
        assert got["encrypt"]["userpasswordmatched" if password == "u" else "ownerpasswordmatched"], path
        objs = got["qpdf"][1]
        assert objs["obj:5 0 R"]["value"]["/Title"] == "u:" + TITLE.decode(), path
        run("qpdf", "--check", "--password=" + password, path)
        plain = subprocess.run(["qpdf", "--password=" + password, "--decrypt", "--qdf", path, "-"],
                               check=False, capture_output=True).stdout
        assert CONTENT in plain, path
    for option, password in (("-upw", "u"),) if path.endswith("_whole_rounds.pdf") else (("-upw", "u"), ("-opw", "o")):
        assert "Title:           " + TITLE.decode() in run("pdfinfo", option, password, path), path


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
    for name, v, r, bits, p_text, extra in ROWS:
        path = os.path.join(out, name + ".pdf")
        write(path, v, r, bits, p_text, extra)
        check_with_peers(path)
        print(name, "checked by qpdf and pdfinfo")
    return 0


if __name__ == "__main__":
    sys.exit(main())

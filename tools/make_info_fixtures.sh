#!/usr/bin/env bash
# Writes the information-field fixtures tests/data/info_*.pdf:
#   info_texts.pdf   one page; /Title in UTF-16BE (with a character Windows-1252 lacks and one
#                    outside the basic plane), /Author in PDFDocEncoding with byte 0x92 (the
#                    trade mark sign), /Subject an indirect string, /Keywords a stream
#   info_direct.pdf  /Info written as a direct dictionary in the trailer
#   info_rc4.pdf     info_texts.pdf encrypted by qpdf, RC4 128-bit, user "user", owner "owner"
#   info_unicode.pdf one page; one /Info entry per kind of text string, as hex strings: UTF-16BE
#                    (Cyrillic, CJK, emoji, an odd byte count, 5 KB), UTF-16LE and UTF-8 after
#                    their byte order marks, PDFDocEncoding (ASCII, Latin-1, the bytes above 127
#                    that differ from Latin-1, the undefined bytes), an empty string, two dates
#                    and a name
#   info_cjk.pdf     one page; a Chinese /Title and a Cyrillic /Author in UTF-16BE (the
#                    window's screenshot of a file in other scripts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/tests/data"
mkdir -p "$out"

python3 - "$out" <<'PY'
import sys

out = sys.argv[1]


def write(name, objects, trailer_extra):
    b = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num, body in objects:
        offsets[num] = len(b)
        b += b"%d 0 obj\n%s\nendobj\n" % (num, body)
    xref = len(b)
    top = max(offsets)
    b += b"xref\n0 %d\n0000000000 65535 f \n" % (top + 1)
    for n in range(1, top + 1):
        b += b"%010d 00000 n \n" % offsets[n]
    b += b"trailer\n<< /Size %d /Root 1 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (top + 1, trailer_extra, xref)
    with open("%s/%s" % (out, name), "wb") as f:
        f.write(b)


content = b"BT /F1 24 Tf 72 700 Td (Information) Tj ET"
page = [
    (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
    (2, b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>"),
    (4, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)),
]
title = "Caf\u00e9 \u20ac \u0411 \U0001F600".encode("utf-16-be")
keywords = b"one, two"
write("info_texts.pdf", page + [
    (5, b"<< /Title <FEFF%s> /Author (Brand\x92 Corp) /Subject 6 0 R /Keywords 7 0 R >>" % title.hex().encode()),
    (6, b"(Indirect subject)"),
    (7, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(keywords), keywords)),
], b"/Info 5 0 R")
write("info_direct.pdf", page, b"/Info << /Title (Direct title) /Author (Direct author) >>")


def utf16be(text):
    return b"\xfe\xff" + text.encode("utf-16-be")


entries = [
    (b"Title", utf16be("\u65e5\u672c\u8a9e\u306e\u984c\u540d \u4e2d\u6587\u6807\u9898")),
    (b"Author", utf16be("\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432")),
    (b"Subject", bytes(range(0x80, 0x9F)) + bytes(range(0x18, 0x20)) + b" \xa0"),
    (b"Keywords", "Caf\u00e9, na\u00efve, \u00fcber, \u00a9 \u00ff".encode("latin-1")),
    (b"Creator", b"Euro \xa0 and trade mark \x92"),
    (b"Producer", b"Plain ASCII producer 1.0"),
    (b"Emoji", utf16be("Party \U0001F389 smile \U0001F600 \U0001D11E")),
    (b"OddLength", utf16be("Odd") + b"\x00"),
    (b"LittleEndian", b"\xff\xfe" + "Little \u00e9ndian \u2713 \U0001F600".encode("utf-16-le")),
    (b"Utf8Mark", b"\xef\xbb\xbf" + "UTF-8 \u00e9 \u65e5".encode("utf-8")),
    (b"Undefined", b"a\x7fb\x9fc\xadd"),
    (b"Empty", b""),
    (b"Long", utf16be(("Long text \u0434\u043b\u0438\u043d\u043d\u044b\u0439 \u9577\u3044 " * 200)[:2600])),
    (b"CreationDate", b"D:20240102030405+01'00'"),
    (b"ModDate", b"D:20250607080910Z"),
]
info = b"<< " + b" ".join(b"/%s <%s>" % (key, value.hex().encode()) for key, value in entries)
write("info_unicode.pdf", page + [(5, info + b" /Trapped /False >>")], b"/Info 5 0 R")
cjk = [(b"Title", utf16be("\u5e74\u5ea6\u62a5\u544a\uff1a\u6570\u636e\u4e0e\u5206\u6790")),
       (b"Author", utf16be("\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432")),
       (b"Subject", b"Information in other scripts"), (b"Producer", b"Parvex fixtures")]
write("info_cjk.pdf", page + [(5, b"<< " + b" ".join(b"/%s <%s>" % (k, v.hex().encode()) for k, v in cjk) + b" >>")],
      b"/Info 5 0 R")
PY

qpdf --allow-weak-crypto --static-id --encrypt user owner 128 --use-aes=n -- \
  "$out/info_texts.pdf" "$out/info_rc4.pdf"

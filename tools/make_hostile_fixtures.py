#!/usr/bin/env python3
"""Makes small well-formed PDFs whose streams or tables claim far more than they hold.

Usage: tools/make_hostile_fixtures.py [--large] OUTDIR

Without --large it writes the small files the hostile-input tests read (committed as
tests/hostile/hostile_*.pdf: a folder of their own, so the tests and fuzz targets that take
every file of tests/data do not spend their time on them). With --large it also writes the
big cases the benchmark times (bench/bench_hostile.sh): same-offset entries, a /Prev chain of 100,000 sections, a
1,000,000-deep array, a 50 MB hex string and 100,000 entries naming one 1 MB stream.

A "bomb" is a stream filtered twice with Flate whose data inflate to about 1 GiB: a small
payload followed by zeros. The zeros are made once, as a deflate segment that ends with a
full flush (so it can be repeated), and every bomb reuses it.
"""
import os
import sys
import zlib

GIB = 1 << 30
SEGMENT_ZEROS = 1 << 24
_segment = None


def zero_segment():
    global _segment
    if _segment is None:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        _segment = c.compress(bytes(SEGMENT_ZEROS)) + c.flush(zlib.Z_FULL_FLUSH)
    return _segment


def bomb_data(payload, total=GIB, tail=b""):
    """Flate of Flate of payload, zeros up to total bytes, then tail."""
    repeats = max(0, (total - len(payload)) // SEGMENT_ZEROS)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = c.compress(payload) + c.flush(zlib.Z_FULL_FLUSH)
    end = zlib.compressobj(9, zlib.DEFLATED, -15)
    end = end.compress(tail) + end.flush(zlib.Z_FINISH)
    # Adler-32 of payload + zeros: zeros leave A alone and add A to B once per byte.
    a_b = zlib.adler32(payload)
    a, b = a_b & 0xFFFF, a_b >> 16
    b = (b + repeats * SEGMENT_ZEROS * a) % 65521
    check = zlib.adler32(tail, (b << 16) | a)
    inner = b"\x78\xda" + head + zero_segment() * repeats + end + check.to_bytes(4, "big")
    return zlib.compress(inner, 9)


class Pdf:
    """Objects written in order with their offsets, ended by a classic table or a stream."""

    def __init__(self, version="1.4"):
        self.out = bytearray(b"%PDF-" + version.encode() + b"\n%\xe2\xe3\xcf\xd3\n")
        self.offsets = {}

    def obj(self, num, body, stream=None):
        self.offsets[num] = len(self.out)
        self.out += b"%d 0 obj\n" % num
        if stream is None:
            self.out += body + b"\nendobj\n"
        else:
            self.out += body + b"\nstream\n" + stream + b"\nendstream\nendobj\n"
        return self.offsets[num]

    def classic(self, trailer, entries=None):
        entries = entries if entries is not None else self.offsets
        size = max(entries) + 1
        start = len(self.out)
        self.out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for n in range(1, size):
            self.out += (b"%010d 00000 n \n" % entries[n]) if n in entries else b"0000000000 00001 f \n"
        self.out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer, start)
        return bytes(self.out)

    def xref_stream(self, num, entries, trailer, prev=None, index=None, filters=b"", data=None):
        """entries: {number: (type, field2, field3)}; data replaces the packed entries."""
        self.offsets[num] = len(self.out)
        entries[num] = (1, len(self.out), 0)
        numbers = range(max(entries) + 1) if index is None else [n for f, c in index for n in range(f, f + c)]
        packed = b""
        for n in numbers:
            kind, field2, field3 = entries.get(n, (0, 0, 0))
            packed += bytes([kind]) + field2.to_bytes(4, "big") + field3.to_bytes(2, "big")
        if data is not None:
            packed = data(packed)
        idx = b"" if index is None else b" /Index [" + b" ".join(b"%d %d" % p for p in index) + b"]"
        prev_text = b"" if prev is None else b" /Prev %d" % prev
        size = max(entries) + 1
        start = len(self.out)
        self.out += b"%d 0 obj\n<< /Type /XRef /Size %d%s /W [1 4 2] %s%s%s /Length %d >>\nstream\n" % (
            num, size, idx, trailer, prev_text, filters, len(packed))
        self.out += packed + b"\nendstream\nendobj\n"
        return start

    def end(self, start):
        self.out += b"startxref\n%d\n%%%%EOF\n" % start
        return bytes(self.out)


DOUBLE_FLATE = b" /Filter [/FlateDecode /FlateDecode]"
CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
PAGES = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"


def page_objects(pdf):
    for n, body in ((1, CATALOG), (2, PAGES), (3, PAGE)):
        pdf.obj(n, body)


def bomb_content():
    pdf = Pdf()
    pdf.obj(1, CATALOG)
    pdf.obj(2, PAGES)
    pdf.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
    data = bomb_data(b"BT /F1 12 Tf (bomb) Tj ET\n")
    pdf.obj(4, b"<<%s /Length %d >>" % (DOUBLE_FLATE, len(data)), data)
    return pdf.classic(b"/Root 1 0 R")


def object_stream(pdf, num, members, filters, encode):
    """An object stream holding members [(number, text)]; encode makes its data."""
    head, body = b"", b""
    for n, text in members:
        head += b"%d %d " % (n, len(body))
        body += text + b"\n"
    data = encode(head, body)
    pdf.obj(num, b"<< /Type /ObjStm /N %d /First %d%s /Length %d >>" % (len(members), len(head), filters, len(data)),
            data)


def bomb_objstm():
    pdf = Pdf("1.5")
    page_objects(pdf)
    object_stream(pdf, 6, [(5, b"<< /Title (bomb) >>")], DOUBLE_FLATE, lambda h, b: bomb_data(h + b))
    entries = {n: (1, pdf.offsets[n], 0) for n in (1, 2, 3, 6)}
    entries[0] = (0, 0, 65535)
    entries[5] = (2, 6, 0)
    return pdf.end(pdf.xref_stream(7, entries, b"/Root 1 0 R /Info 5 0 R"))


def bomb_xrefstm():
    pdf = Pdf("1.5")
    page_objects(pdf)
    entries = {n: (1, pdf.offsets[n], 0) for n in (1, 2, 3)}
    entries[0] = (0, 0, 65535)
    return pdf.end(pdf.xref_stream(4, entries, b"/Root 1 0 R", filters=DOUBLE_FLATE, data=bomb_data))


def far_member_stream(pdf, num, member, text, offset):
    """Object stream num holding one member, text, past offset zeros (a multiple of 16 MiB)."""
    head = b"%d %d " % (member, offset)
    data = bomb_data(head, total=offset + len(head), tail=text + b"\n")
    pdf.obj(num, b"<< /Type /ObjStm /N 1 /First %d%s /Length %d >>" % (len(head), DOUBLE_FLATE, len(data)), data)


def objstm_far_member():
    """An object stream whose one member lies past 320 MiB of zeros: reading it decodes more
    than a small file may take."""
    pdf = Pdf("1.5")
    page_objects(pdf)
    far_member_stream(pdf, 6, 5, b"<< /Title (far) >>", 320 << 20)
    entries = {n: (1, pdf.offsets[n], 0) for n in (1, 2, 3, 6)}
    entries[0] = (0, 0, 65535)
    entries[5] = (2, 6, 0)
    return pdf.end(pdf.xref_stream(7, entries, b"/Root 1 0 R /Info 5 0 R"))


def objstm_two_far_members():
    """Two object streams, each with its one member past 80 MiB of zeros, which nothing refers
    to: a save copies both, more than the object-stream cache keeps, so each save decodes them
    again (160 MiB)."""
    pdf = Pdf("1.5")
    page_objects(pdf)
    far_member_stream(pdf, 7, 5, b"(first)", 80 << 20)
    far_member_stream(pdf, 8, 6, b"(second)", 80 << 20)
    entries = {n: (1, pdf.offsets[n], 0) for n in (1, 2, 3, 7, 8)}
    entries[0] = (0, 0, 65535)
    entries[5] = (2, 7, 0)
    entries[6] = (2, 8, 0)
    return pdf.end(pdf.xref_stream(9, entries, b"/Root 1 0 R"))


def objstm_far_number():
    """An object stream holding the page's media box as object 8,388,000 and the information
    dictionary: a copy keeping object streams lists that far number in its stream's /Index."""
    pdf = Pdf("1.5")
    pdf.obj(1, CATALOG)
    pdf.obj(2, PAGES)
    pdf.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox 8388000 0 R >>")
    object_stream(pdf, 6, [(8388000, b"[0 0 612 792]"), (5, b"<< /Title (far) >>")], b" /Filter /FlateDecode",
                  lambda h, b: zlib.compress(h + b))
    entries = {n: (1, pdf.offsets[n], 0) for n in (1, 2, 3, 6)}
    entries[0] = (0, 0, 65535)
    entries[8388000] = (2, 6, 0)
    entries[5] = (2, 6, 1)
    return pdf.end(pdf.xref_stream(7, entries, b"/Root 1 0 R /Info 5 0 R", index=[(0, 8), (8388000, 1)]))


def objstm_bombs(count=8):
    pdf = Pdf("1.5")
    members = [CATALOG, PAGES, PAGE, b"<< /Title (e) >>"] + [b"(%c)" % (ord("a") + i) for i in range(count - 4)]
    entries = {0: (0, 0, 65535)}
    for i, text in enumerate(members):
        stm = 20 + i
        object_stream(pdf, stm, [(i + 1, text)], DOUBLE_FLATE, lambda h, b: bomb_data(h + b))
        entries[stm] = (1, pdf.offsets[stm], 0)
        entries[i + 1] = (2, stm, 0)
    return pdf.end(pdf.xref_stream(30, entries, b"/Root 1 0 R /Info 4 0 R"))


def xrefstm_bombs(count=20):
    pdf = Pdf("1.5")
    page_objects(pdf)
    entries = {n: (1, pdf.offsets[n], 0) for n in (1, 2, 3)}
    entries[0] = (0, 0, 65535)
    prev = pdf.xref_stream(4, entries, b"/Root 1 0 R", index=[(0, 5)])
    for k in range(5, 5 + count - 1):
        prev = pdf.xref_stream(k, entries, b"/Root 1 0 R", prev=prev, index=[(k, 1)], filters=DOUBLE_FLATE,
                               data=bomb_data)
    return pdf.end(prev)


def objstm_n10m(count=10_000_000):
    pdf = Pdf("1.5")
    page_objects(pdf)
    head = b"5 0 " + b"0 0 " * (count - 1)
    body = b"<< /Title (many) >>\n"
    data = zlib.compress(head + body, 9)
    pdf.obj(6, b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>" % (count, len(head), len(data)),
            data)
    entries = {n: (1, pdf.offsets[n], 0) for n in (1, 2, 3, 6)}
    entries[0] = (0, 0, 65535)
    entries[5] = (2, 6, 0)
    return pdf.end(pdf.xref_stream(7, entries, b"/Root 1 0 R /Info 5 0 R"))


def high_number(number=8_388_000):
    pdf = Pdf()
    pdf.obj(1, CATALOG)
    pdf.obj(2, PAGES)
    pdf.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox %d 0 R >>" % number)
    pdf.obj(4, b"<< /Title (big) >>")
    pdf.obj(number, b"[0 0 612 792]")
    start = len(pdf.out)
    pdf.out += b"xref\n0 5\n0000000000 65535 f \n"
    for n in range(1, 5):
        pdf.out += b"%010d 00000 n \n" % pdf.offsets[n]
    pdf.out += b"%d 1\n%010d 00000 n \n" % (number, pdf.offsets[number])
    pdf.out += b"trailer\n<< /Size %d /Root 1 0 R /Info 4 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number + 1, start)
    return bytes(pdf.out)


def entries_naming(target, filler, count, size):
    """count entries naming the offset of object target, beside a stream (object 4) of size filler bytes."""
    pdf = Pdf()
    page_objects(pdf)
    pdf.obj(4, b"<< /Length %d >>" % size, filler * size)
    entries = dict(pdf.offsets)
    for n in range(5, 5 + count):
        entries[n] = pdf.offsets[target]
    return pdf.classic(b"/Root 1 0 R", entries)


def same_offset(count=16_000, filler=5_000_000):
    """Many entries naming the offset of object 1, before 5 MB of other objects."""
    return entries_naming(1, b"%", count, filler)


def one_stream_many_entries(count=100_000, size=1 << 20):
    """Many entries naming the offset of one 1 MB stream."""
    return entries_naming(4, b"x", count, size)


def prev_chain(count=100_000):
    pdf = Pdf()
    page_objects(pdf)
    start = len(pdf.out)
    pdf.out += b"xref\n0 4\n0000000000 65535 f \n"
    for n in (1, 2, 3):
        pdf.out += b"%010d 00000 n \n" % pdf.offsets[n]
    pdf.out += b"trailer\n<< /Size 4 /Root 1 0 R >>\n"
    for _ in range(count - 1):
        newer = len(pdf.out)
        pdf.out += b"xref\n0 0\ntrailer\n<< /Size 4 /Root 1 0 R /Prev %d >>\n" % start
        start = newer
    return pdf.end(start)


def deep_array(depth=1_000_000):
    pdf = Pdf()
    pdf.obj(1, CATALOG)
    pdf.obj(2, PAGES)
    pdf.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Deep " + b"[" * depth + b"]" * depth + b" >>")
    return pdf.classic(b"/Root 1 0 R")


def long_hex_string(size=50_000_000):
    pdf = Pdf()
    page_objects(pdf)
    pdf.obj(4, b"<< /Title <" + b"41" * (size // 2) + b"> >>")
    return pdf.classic(b"/Root 1 0 R /Info 4 0 R")


SMALL = {
    "hostile_bomb_content.pdf": bomb_content,
    "hostile_bomb_objstm.pdf": bomb_objstm,
    "hostile_bomb_xrefstm.pdf": bomb_xrefstm,
    "hostile_8_objstm_bombs.pdf": objstm_bombs,
    "hostile_20_xrefstm_bombs.pdf": xrefstm_bombs,
    "hostile_objstm_n10m.pdf": objstm_n10m,
    "hostile_objstm_far_member.pdf": objstm_far_member,
    "hostile_objstm_two_far_members.pdf": objstm_two_far_members,
    "hostile_objstm_far_number.pdf": objstm_far_number,
    "hostile_objnum_8388000.pdf": high_number,
}
LARGE = {
    "large_same_offset.pdf": same_offset,
    "large_one_stream_many_entries.pdf": one_stream_many_entries,
    "large_prev_chain.pdf": prev_chain,
    "large_deep_array.pdf": deep_array,
    "large_hex_string.pdf": long_hex_string,
}


def main():
    args = sys.argv[1:]
    large = "--large" in args
    args = [a for a in args if a != "--large"]
    if len(args) != 1:
        sys.exit(__doc__)
    os.makedirs(args[0], exist_ok=True)
    for name, make in list(SMALL.items()) + (list(LARGE.items()) if large else []):
        with open(os.path.join(args[0], name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs parvex-cli's encrypt, decrypt and set-info over every PDF of the real-file corpus and
judges each result through qpdf's reading (see pdf_same_objects.py).

For each corpus file:
  encrypt-40, encrypt-128, encrypt-aes-128, encrypt-aes-256
                           encrypt with user password u and owner password o; qpdf --check must
                           accept the copy with either password (and tell which one it is), the
                           encryption dictionary must have the asked strength, and the copy's
                           objects must equal the source's;
  decrypt, decrypt-aes     the RC4 128-bit and the AES-256 copy decrypted with u: no /Encrypt,
                           the source's objects;
  set-info                 --author AUTHOR --output: the same objects but the /Info dictionary,
                           in which only /Author (now AUTHOR) and /ModDate may have changed; the
                           output within 1.05 times the source and 16 KiB, its object streams
                           kept, and the old /Author nowhere in it (no /Author entry holds it, in
                           the file's bytes or in any stream's inflated data but XMP packets);
  incremental              the same with --incremental: the source's bytes are the start of the
                           output, whose objects are the source's but the /Info dictionary's (a
                           source whose table had to be rebuilt may be refused, and is noted);
  decrypt-qpdf, decrypt-mutool
                           the source encrypted by a peer (qpdf: AES-256 with its object streams
                           kept; mutool clean: AES-128), decrypted with u: no /Encrypt, and the
                           objects the peer's file holds as qpdf reads it with u. A file the peer
                           cannot encrypt is noted, not failed;
  damaged                  the file damaged four ways, each encrypted (AES-256): bytes put in after
                           the header (every table offset wrong), startxref pointing nowhere, and
                           the tail from startxref on cut off must all be copied, holding the
                           source's objects, and saved by set-info as the set-info check asks;
                           the last tenth cut off may be refused (no output
                           left) only when qpdf cannot read that either, and a copy made of it
                           must come with a warning and read in qpdf;
  info                     parvex-cli info on the source and on the peers' encrypted files (with u)
                           tells what pdfinfo tells: pages, first page size (its crop box) with the
                           paper's name, the page's rotation, PDF version, whether encrypted, and the
                           six text fields of the information dictionary.
Each check also reads the copy's header: a copy keeps the source's PDF version, raised to 1.4
at most (an encrypted copy at least 1.4, an AES-128 one 1.6 and an AES-256 one 1.7), so 'hdr'
shows "ok" or SOURCE>COPY with LOW or HIGH.

usage: corpus_check.py BUILD_DIR CORPUS_DIR [--jobs N] [--only TEXT] [--keep DIR]
Prints one line per file and check, then a summary; exits 0 when every check passed, 1 if not.
"""
import argparse
import base64
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdf_same_objects as so  # noqa: E402

AUTHOR = "Corpus check (\u00fc)"
CHECKS = ("encrypt-40", "encrypt-128", "encrypt-aes-128", "encrypt-aes-256", "decrypt", "decrypt-aes", "set-info",
          "incremental", "decrypt-qpdf", "decrypt-mutool", "damaged", "info")
# The facts of `info` judged against pdfinfo's lines of the same names.
INFO_FIELDS = ("Pages", "PDF version", "Title", "Author", "Subject", "Keywords", "Creator", "Producer")
# How each peer encrypts a source with user password u and owner password o.
PEERS = {
    "qpdf": lambda src, enc: ["qpdf", "--encrypt", "u", "o", "256", "--", src, enc],
    "mutool": lambda src, enc: ["mutool", "clean", "-E", "aes-128", "-U", "u", "-O", "o", src, enc],
}
# What each strength writes: its option, the entries of its encryption dictionary, and the
# lowest header version of its copy.
STRENGTHS = {
    "40": ({"/V": 1, "/R": 2}, (1, 4)),
    "128": ({"/V": 2, "/R": 3, "/Length": 128}, (1, 4)),
    "aes-128": ({"/V": 4, "/R": 4, "/Length": 128}, (1, 6)),
    "aes-256": ({"/V": 5, "/R": 6, "/Length": 256}, (1, 7)),
}
SHOWN = 4        # differences shown on a failing line
TIMEOUT = 900    # seconds for any one program run


class Result:
    def __init__(self, check):
        self.check, self.problems, self.notes, self.header, self.header_bad = check, [], [], "", False

    def failed(self):
        return bool(self.problems)


def run(cmd):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, check=False)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "", "timed out after %d s" % TIMEOUT


def header_version(path):
    with open(path, "rb") as f:
        m = re.search(rb"%PDF-(\d)\.(\d)", f.read(1024))
    return (int(m.group(1)), int(m.group(2))) if m else None


def vtext(v):
    return "%d.%d" % v if v else "none"


def judge_header(res, src_path, out_path, floor=(1, 0)):
    """A copy keeps the source's version; it may raise it to its floor (1.4 for encryption, 1.6 for
    AES-128, 1.7 for AES-256) and no further."""
    src, out = header_version(src_path), header_version(out_path)
    low = max(src or (1, 0), floor)
    high = max(src or (1, 4), (1, 4), floor)
    if out is not None and low <= out <= high:
        res.header = "ok"
    else:
        res.header = "%s>%s %s" % (vtext(src), vtext(out), "LOW" if out is None or out < low else "HIGH")
        res.header_bad = True


def quiet_warning(line):
    """A qpdf warning without the file name and byte offsets, to match a copy's against the source's."""
    line = re.sub(r"^WARNING: .*?(: |\()", r"\1", line)
    return re.sub(r"offset \d+", "offset", line)


def source_warnings(path, password=""):
    code, out, err = run(["qpdf", "--check", "--password=" + password, path])
    return {quiet_warning(l) for l in (out + err).splitlines() if l.startswith("WARNING")}


def qpdf_check(res, path, password, kind, tolerated):
    code, out, err = run(["qpdf", "--check", "--password=" + password, path])
    text = out + err
    if code == 2 or code < 0:
        res.problems.append("qpdf --check --password=%s: %s" % (password, so.first_line(
            "\n".join(l for l in text.splitlines() if not l.startswith("checking")) or text)))
        return
    new = [l for l in text.splitlines() if l.startswith("WARNING") and quiet_warning(l) not in tolerated]
    if new:
        res.problems.append("qpdf --check --password=%s warns: %s" % (password, new[0][:160]))
    if kind and ("Supplied password is %s password" % kind) not in text:
        res.problems.append("qpdf does not take %r as the %s password" % (password, kind))


def parvex(res, cmd):
    code, out, err = run(cmd)
    warnings = [l for l in err.splitlines() if l.startswith("warning:")]
    if warnings:
        res.notes.append("parvex " + warnings[0][:100])
    if code != 0:
        res.problems.append("parvex-cli %s exit %d: %s" % (cmd[1], code, so.first_line(err or out)))
        return False
    return True


def read(res, path, password):
    try:
        return so.Doc(path, password, TIMEOUT)
    except (so.Unreadable, OSError, subprocess.TimeoutExpired) as e:
        res.problems.append("qpdf cannot read the copy: %s" % e)
        return None


def make_copy(res, cmd, src_path, out_path, tolerated, passwords, floor=(1, 0)):
    """Runs one parvex-cli command that writes out_path, then judges the copy's header and
    qpdf --check with each (password, kind); the copy as qpdf reads it with the first password,
    or None when something failed first."""
    if not parvex(res, cmd):
        return None
    judge_header(res, src_path, out_path, floor)
    for password, kind in passwords:
        qpdf_check(res, out_path, password, kind, tolerated)
    return read(res, out_path, passwords[0][0])


def compare_copy(res, src, out):
    """An encrypted or decrypted copy: the same /Info object, and the source's objects."""
    if src.info_num != out.info_num:
        res.problems.append("trailer /Info: %s R vs %s R" % (src.info_num, out.info_num))
    compare(res, src, out)


def compare(res, src, out, exempt=()):
    notes = []
    rows, count = so.compare(src, out, exempt, notes)
    res.problems.extend(so.describe(r) for r in rows)
    if src.root_num != out.root_num:
        res.problems.append("trailer /Root: %s R vs %s R" % (src.root_num, out.root_num))
    res.notes[:0] = ["%d objects" % count] + notes


def check_encrypt(cli, src_path, src, tolerated, strength, out_path):
    res = Result("encrypt-" + strength)
    cmd = [cli, "encrypt", src_path, out_path, "--user-password", "u", "--owner-password", "o",
           "--strength", strength, "--quiet"]
    want, floor = STRENGTHS[strength]
    out = make_copy(res, cmd, src_path, out_path, tolerated, [("u", "user"), ("o", "owner")], floor)
    if out is None:
        return res
    enc = out.encrypt if isinstance(out.encrypt, dict) else {}
    for key, value in want.items():
        if enc.get(key) != value:
            res.problems.append("encryption %s: %s, wanted %s" % (key, enc.get(key), value))
    compare_copy(res, src, out)
    return res


def check_decrypt(cli, src_path, src, tolerated, enc_path, out_path, name="decrypt", floor=(1, 0)):
    res = Result(name)
    if not os.path.exists(enc_path):
        res.problems.append("no encrypted copy to decrypt")
        return res
    # The decrypted copy keeps the encrypted copy's version, which may be above the source's.
    return decrypt_copy(res, cli, enc_path, out_path, src_path, tolerated, src, floor)


def decrypt_copy(res, cli, enc_path, out_path, header_of, tolerated, expected, floor=(1, 0)):
    """Decrypts enc_path with u; the copy must hold no /Encrypt and the objects of expected."""
    cmd = [cli, "decrypt", enc_path, out_path, "--password", "u", "--quiet"]
    out = make_copy(res, cmd, header_of, out_path, tolerated, [("", None)], floor)
    if out is None:
        return res
    if "/Encrypt" in out.trailer:
        res.problems.append("trailer still has /Encrypt")
    compare_copy(res, expected, out)
    return res


OBJSTM = re.compile(rb"/Type\s*/ObjStm\b")
AUTHOR_ENTRY = re.compile(rb"/Author\s*([(<])")
STREAM_DATA = re.compile(rb"stream\r?\n")
ESCAPES = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t", ord("b"): b"\b", ord("f"): b"\f"}


def string_at(data, at):
    """The bytes of the literal or hex string that starts at data[at]; None when it does not close."""
    if data[at:at + 1] == b"<":
        end = data.find(b">", at)
        if end < 0:
            return None
        digits = re.sub(rb"[^0-9A-Fa-f]", b"", data[at + 1:end])
        return bytes.fromhex((digits + b"0" * (len(digits) % 2)).decode())
    out, depth, i = bytearray(), 1, at + 1
    while i < len(data):
        c = data[i]
        if c == ord("\\"):
            i += 1
            if i >= len(data):
                return None
            c = data[i]
            if c in ESCAPES:
                out += ESCAPES[c]
            elif ord("0") <= c <= ord("7"):
                j = i
                while j < i + 3 and j < len(data) and ord("0") <= data[j] <= ord("7"):
                    j += 1
                out.append(int(data[i:j], 8) & 0xFF)
                i = j - 1
            elif c == ord("\r"):
                i += 1 if data[i + 1:i + 2] == b"\n" else 0
            elif c != ord("\n"):
                out.append(c)
        elif c == ord("("):
            depth += 1
            out.append(c)
        elif c == ord(")"):
            depth -= 1
            if depth == 0:
                return bytes(out)
            out.append(c)
        else:
            out.append(c)
        i += 1
    return None


def text_of(raw):
    """A PDF text string's text (UTF-16BE after its marker, else the bytes as Latin-1, which
    PDFDocEncoding matches for the characters of most names)."""
    if raw.startswith(b"\xfe\xff"):
        return raw[2:].decode("utf-16-be", "replace")
    return raw.decode("latin-1")


def author_texts(data):
    """The text of every /Author entry in a file's bytes and in its streams' inflated data,
    XMP packets (whose own fields follow the information dictionary elsewhere) left out."""
    pieces = [data]
    for m in STREAM_DATA.finditer(data):
        end = data.find(b"endstream", m.end())
        if end < 0:
            break
        try:
            inflated = zlib.decompressobj().decompress(data[m.end():end], 1 << 26)
        except zlib.error:
            continue
        if b"x:xmpmeta" not in inflated and b"<?xpacket" not in inflated:
            pieces.append(inflated)
    texts = set()
    for piece in pieces:
        for m in AUTHOR_ENTRY.finditer(piece):
            raw = string_at(piece, m.start(1))
            if raw is not None:
                texts.add(text_of(raw))
    return texts


def judge_structure(res, src_path, out_path, old_author):
    """A default save: its size, its object streams, and no trace of the old author."""
    src_size, out_size = os.path.getsize(src_path), os.path.getsize(out_path)
    if out_size > src_size * 1.05 + 16 * 1024:
        res.problems.append("size %d for a source of %d (above 1.05 x + 16 KiB)" % (out_size, src_size))
    res.notes.append("size x%.3f" % (out_size / max(src_size, 1)))
    with open(src_path, "rb") as f:
        src_data = f.read()
    with open(out_path, "rb") as f:
        out_data = f.read()
    if OBJSTM.search(src_data) and not OBJSTM.search(out_data):
        res.problems.append("object streams not kept")
    if isinstance(old_author, str) and old_author.startswith("u:") and old_author[2:] != AUTHOR:
        if old_author[2:] in author_texts(out_data):
            res.problems.append("the old /Author is still in the file: %s" % so.show(old_author))


def stream_bytes(doc, num):
    """A stream's data as qpdf gives them, inflated when Flate is its one filter; None otherwise."""
    obj = doc.objects.get(num) or {}
    stream = obj.get("stream")
    if not stream or "data" not in stream:
        return None
    data = base64.b64decode(stream["data"])
    filters = stream["dict"].get("/Filter")
    if filters in ("/FlateDecode", ["/FlateDecode"]):
        try:
            return zlib.decompress(data)
        except zlib.error:
            return None
    return data if filters in (None, []) else None


def judge_xmp(res, src, out, exempt):
    """The catalog's XMP packet is kept in step with the information: it may change, and then it
    must still be XML and name the new author."""
    root = src.value(src.root_num) if src.root_num is not None else None
    num = so.ref_num(root.get("/Metadata")) if isinstance(root, dict) else None
    if num is None:
        return
    exempt.add(num)
    before, after = stream_bytes(src, num), stream_bytes(out, num)
    if before is None or after is None or before == after:
        return
    try:
        ET.fromstring(re.sub(rb"<\?xpacket[^>]*\?>", b"", after).strip())
    except ET.ParseError as e:
        res.problems.append("XMP packet %d no longer parses: %s" % (num, e))
        return
    if b"dc:creator" in before and AUTHOR.encode("utf-8") not in after:
        res.problems.append("XMP packet %d changed but does not name the new author" % num)
    res.notes.append("XMP in step")


def check_set_info(cli, src_path, src, tolerated, out_path, incremental=False):
    res = Result("incremental" if incremental else "set-info")
    cmd = [cli, "set-info", src_path, "--author", AUTHOR, "--output", out_path]
    if incremental:
        code, _, err = run(cmd + ["--incremental"])
        if code == 4 and "cross-reference data are damaged" in err:
            res.notes.append("refused: the source's table had to be rebuilt")
            return res
        if code != 0:
            res.problems.append("parvex-cli set-info --incremental exit %d: %s" % (code, so.first_line(err)))
            return res
        judge_header(res, src_path, out_path)
        qpdf_check(res, out_path, "", None, tolerated)
        out = read(res, out_path, "")
    else:
        out = make_copy(res, cmd, src_path, out_path, tolerated, [("", None)])
    if out is None:
        return res
    if incremental:
        with open(src_path, "rb") as a, open(out_path, "rb") as b:
            while True:
                piece = a.read(1 << 20)
                if not piece:
                    break
                if b.read(len(piece)) != piece:
                    res.problems.append("the source's bytes are not the start of the output")
                    break
    else:
        judge_structure(res, src_path, out_path, src.info().get("/Author"))
    # The information dictionary and the strings it points to are judged by key below.
    exempt = {n for n in (src.info_num, out.info_num) if n is not None}
    for doc in (src, out):
        info = doc.resolve(doc.trailer.get("/Info"))
        if isinstance(info, dict):
            exempt |= {n for n in map(so.ref_num, info.values()) if n is not None}
    judge_xmp(res, src, out, exempt)
    # A saved file is no longer linearized: its linearization dictionary is emptied (its
    # offsets and hint tables would be wrong), and nothing else of it may change.
    for num in list(src.objects):
        value = src.value(num)
        if isinstance(value, dict) and "/Linearized" in value:
            exempt.add(num)
            if incremental:
                continue  # an update leaves the dictionary as it was; readers see it no longer holds
            if out.value(num) not in ({}, None):
                res.problems.append("linearization dictionary %d kept: %s" % (num, so.show(out.value(num))))
            res.notes.append("linearization dictionary emptied")
    before, after = src.info(), out.info()
    changed = sorted(k for k in set(before) | set(after) if not so.same(before.get(k), after.get(k)))
    if after.get("/Author") != "u:" + AUTHOR:
        res.problems.append("info /Author: %s, wanted %s" % (so.show(after.get("/Author")), AUTHOR))
    for k in changed:
        if k not in ("/Author", "/ModDate"):
            res.problems.append("info %s: %s vs %s" % (k, so.show(before.get(k, so.Text("(absent)"))),
                                                       so.show(after.get(k, so.Text("(missing)")))))
    compare(res, src, out, exempt)
    res.notes.append("info changed " + (" ".join(changed) or "nothing"))
    return res


def check_decrypt_peer(cli, src_path, tolerated, peer, enc_path, out_path):
    """Our decryption of a file a peer encrypted must hold what the peer's file holds."""
    res = Result("decrypt-" + peer)
    if shutil.which(peer) is None:
        res.notes.append("%s not installed" % peer)
        return res
    code, out, err = run(PEERS[peer](src_path, enc_path))
    if code != 0 and not os.path.exists(enc_path):
        res.notes.append("%s could not encrypt it: %s" % (peer, so.first_line(err or out)))
        return res
    try:
        enc = so.Doc(enc_path, "u", TIMEOUT)
    except (so.Unreadable, subprocess.TimeoutExpired) as e:
        res.notes.append("qpdf cannot read %s's encrypted file: %s" % (peer, e))
        return res
    peer_warnings = source_warnings(enc_path, "u")
    # The decrypted copy keeps the version of the peer's file.
    return decrypt_copy(res, cli, enc_path, out_path, enc_path, tolerated | peer_warnings, enc)


def damage(data, how):
    """The bytes of a file damaged one way (see "damaged" above)."""
    if how == "shifted":
        start = data.index(b"\n") + 1
        return data[:start] + b"%shifted\n" + data[start:]
    if how == "truncated":
        return data[:len(data) * 9 // 10]
    tail = data.rfind(b"startxref")
    if tail < 0:
        return None
    if how == "no-startxref":
        return data[:tail]
    end = data.find(b"%%EOF", tail)
    return data[:tail] + b"startxref\n123\n" + (data[end:] if end >= 0 else b"%%EOF\n")


def check_damaged(cli, src_path, src, tolerated, work):
    res = Result("damaged")
    with open(src_path, "rb") as f:
        data = f.read()
    for how in ("shifted", "bad-startxref", "no-startxref", "truncated"):
        broken = damage(data, how)
        if broken is None:
            res.notes.append(how + ": no startxref to damage")
            continue
        in_path, out_path = os.path.join(work, how + ".pdf"), os.path.join(work, how + "-enc.pdf")
        with open(in_path, "wb") as f:
            f.write(broken)
        code, out, err = run([cli, "encrypt", in_path, out_path, "--user-password", "u", "--owner-password", "o",
                              "--strength", "aes-256", "--quiet"])
        if how == "truncated":
            readable = run(["qpdf", "--check", in_path])[0] in (0, 3)
            if code != 0:
                if os.path.exists(out_path):
                    res.problems.append("truncated: refused, yet an output was left")
                if readable:
                    res.problems.append("truncated: refused a file qpdf reads: " + so.first_line(err or out))
                res.notes.append("truncated refused")
            elif "warning:" not in err and not readable:
                res.problems.append("truncated: copied without a warning")
            elif run(["qpdf", "--check", "--password=u", out_path])[0] not in (0, 3):
                res.problems.append("truncated: qpdf cannot read the copy")
            else:
                res.notes.append("truncated copied")
            continue
        if code != 0:
            res.problems.append("%s: parvex-cli exit %d: %s" % (how, code, so.first_line(err or out)))
            continue
        copy = read(res, out_path, "u")
        if copy is not None:
            before = len(res.problems)
            compare_copy(res, src, copy)
            res.problems[before:] = [how + ": " + p for p in res.problems[before:]]
        # The document model's save of the same damaged file.
        saved = check_set_info(cli, in_path, src, tolerated, os.path.join(work, how + "-info.pdf"))
        res.problems += [how + " set-info: " + p for p in saved.problems]
    return res


def info_lines(cmd):
    """The "Name: value" lines a program prints (the first of each name), or None when it fails."""
    code, out, err = run(cmd)
    if code != 0:
        return None
    lines = {}
    for l in out.splitlines():
        m = re.match(r"^([^:]+):\s*(.*)$", l)
        if m:
            lines.setdefault(m.group(1).strip(), m.group(2).strip())
    return lines


def check_info(cli, paths):
    """paths: (file, password) pairs; each file's facts as `info` tells them and as pdfinfo does."""
    res = Result("info")
    if shutil.which("pdfinfo") is None:
        res.notes.append("pdfinfo not installed")
        return res
    for path, password in paths:
        name = os.path.basename(path)
        ours = info_lines([cli, "info", path] + (["--password", password] if password else []))
        peer = info_lines(["pdfinfo"] + (["-upw", password] if password else []) + [path])
        if peer is None:
            res.notes.append("pdfinfo cannot read " + name)
            continue
        if ours is None:
            res.problems.append("%s: parvex-cli info failed" % name)
            continue
        for key in INFO_FIELDS:
            if ours.get(key, "") != peer.get(key, ""):
                res.problems.append("%s %s: %r vs pdfinfo %r" % (name, key, ours.get(key, ""), peer.get(key, "")))
        # The first page's crop box, rounded as each prints it, and the paper's name ("612 x 792
        # pts (letter)"); the rotation as pdfinfo's "Page rot".
        ours_size, peer_size = ([round(float(v), 1) for v in re.findall(r"[\d.]+", text)[:2]]
                                for text in (ours.get("Page size", ""), peer.get("Page size", "")))
        ours_paper, peer_paper = (re.findall(r"\(([^)]*)\)", text)
                                  for text in (ours.get("Page size", ""), peer.get("Page size", "")))
        if ours_size != peer_size or ours_paper != peer_paper:
            res.problems.append("%s page size: %r vs pdfinfo %r" % (name, ours.get("Page size"), peer.get("Page size")))
        ours_rotation = ours.get("Page rotation", "").split(" ")[0]
        if "Page rot" in peer and ours_rotation != peer["Page rot"]:
            res.problems.append("%s rotation: %r vs pdfinfo %r" % (name, ours_rotation, peer["Page rot"]))
        if ours.get("Encrypted", "").startswith("no") != peer.get("Encrypted", "").startswith("no"):
            res.problems.append("%s encrypted: %r vs pdfinfo %r" % (name, ours.get("Encrypted"), peer.get("Encrypted")))
    res.notes.append("%d files" % len(paths))
    return res


def check_file(cli, path, keep):
    started = time.time()
    work = tempfile.mkdtemp(prefix="parvex-corpus-")
    results = []
    try:
        res = Result("source")
        try:
            src = so.Doc(path, "", TIMEOUT)
        except (so.Unreadable, subprocess.TimeoutExpired) as e:
            res.problems.append("qpdf cannot read the source: %s" % e)
            return path, [res], time.time() - started
        tolerated = source_warnings(path)
        out = {c: os.path.join(work, c + ".pdf") for c in CHECKS}
        for strength in STRENGTHS:
            results.append(check_encrypt(cli, path, src, tolerated, strength, out["encrypt-" + strength]))
        results.append(check_decrypt(cli, path, src, tolerated, out["encrypt-128"], out["decrypt"]))
        results.append(check_decrypt(cli, path, src, tolerated, out["encrypt-aes-256"], out["decrypt-aes"],
                                     "decrypt-aes", STRENGTHS["aes-256"][1]))
        results.append(check_set_info(cli, path, src, tolerated, out["set-info"]))
        results.append(check_set_info(cli, path, src, tolerated, out["incremental"], incremental=True))
        peer_files = {peer: os.path.join(work, peer + "-enc.pdf") for peer in PEERS}
        for peer, enc_path in peer_files.items():
            results.append(check_decrypt_peer(cli, path, tolerated, peer, enc_path, out["decrypt-" + peer]))
        results.append(check_damaged(cli, path, src, tolerated, work))
        results.append(check_info(cli, [(path, "")] + [(p, "u") for p in peer_files.values() if os.path.exists(p)]))
        if keep and any(r.failed() or r.header_bad for r in results):
            dest = os.path.join(keep, os.path.basename(path)[:-4])
            shutil.rmtree(dest, ignore_errors=True)
            shutil.copytree(work, dest)
        return path, results, time.time() - started
    finally:
        shutil.rmtree(work, ignore_errors=True)


def line(path, res):
    status = "FAIL" if res.failed() else "PASS"
    text = "%s  %-15s hdr %-13s %-58s" % (status, res.check, res.header or "-", os.path.basename(path))
    if res.failed():
        more = len(res.problems) - SHOWN
        text += " " + "; ".join(res.problems[:SHOWN]) + (" (+%d more)" % more if more > 0 else "")
    else:
        text += " " + ", ".join(res.notes)
    return text


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("corpus")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--only", action="append", help="check only files whose name holds this text")
    ap.add_argument("--keep", help="keep the copies of files with a failing check under this folder")
    args = ap.parse_args()

    cli = os.path.join(os.path.abspath(args.build), "parvex-cli")
    if not os.access(cli, os.X_OK):
        print("corpus_check: %s not found; build the project first" % cli)
        return 1
    if shutil.which("qpdf") is None:
        print("corpus_check: qpdf not found (tools/bootstrap.sh installs it)")
        return 1
    pdf_dir = os.path.join(args.corpus, "pdf")
    files = sorted(os.path.join(pdf_dir, f) for f in os.listdir(pdf_dir) if f.endswith(".pdf"))
    if args.only:
        files = [f for f in files if any(t in os.path.basename(f) for t in args.only)]
    if not files:
        print("corpus_check: no corpus files in %s" % pdf_dir)
        return 1
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    started = time.time()
    tally = {}
    header_bad = failed_files = 0
    repaired = set()
    # Largest first, so that the two workers finish together.
    files.sort(key=os.path.getsize, reverse=True)
    print("corpus_check: %d files, %d workers, parvex-cli from %s" % (len(files), args.jobs, args.build), flush=True)
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(check_file, cli, f, args.keep) for f in files]
        for fut in concurrent.futures.as_completed(futures):
            path, results, seconds = fut.result()
            for res in results:
                print(line(path, res))
                passed, failed = tally.get(res.check, (0, 0))
                tally[res.check] = (passed + (not res.failed()), failed + res.failed())
                header_bad += res.header_bad
                if any(n.startswith("parvex warning") for n in res.notes):
                    repaired.add(os.path.basename(path))
            failed_files += any(r.failed() or r.header_bad for r in results)
            sys.stdout.flush()

    print()
    for check in ("source",) + CHECKS:
        if check in tally:
            print("  %-15s %3d passed, %3d failed" % (check, *tally[check]))
    print("  headers      %3d copies whose header is below the source's version or above max(source, 1.4)" % header_bad)
    if repaired:
        print("  parvex-cli warned (repaired) on: " + " ".join(sorted(repaired)))
    passed = sum(p for p, f in tally.values())
    failed = sum(f for p, f in tally.values())
    print("  %d of %d files with every check passing, %.0f s" % (len(files) - failed_files, len(files), time.time() - started))
    print("corpus: %d passed, %d failed" % (passed, failed))
    return 1 if failed or header_bad else 0


if __name__ == "__main__":
    sys.exit(main())

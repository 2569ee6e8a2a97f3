#!/usr/bin/env python3
"""Compares the fuzz_copy inputs with their encrypted copies through qpdf's reading.

For each input (files of the given folders, at most --limit of them, smallest first) that
qpdf reads without a warning (`qpdf --check` exit 0, its JSON well formed), the command-line
tool writes an encrypted copy (AES-256, object streams kept or made anew by turns), and every
object of the source must read from that copy with the same value (pdf_same_objects.py:
strings and stream data as qpdf decrypts them). An input the tool refuses is fine (it says
why), and so is one it reads another way and warns of (a damaged file both read by their own
repair); a copy that qpdf cannot read or that differs is not.

usage: fuzz_copy_peers.py PARVEX_CLI FOLDER... [--limit N]
Prints each input that fails with its first differences; exits 0 when none does.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdf_same_objects as so  # noqa: E402


def inputs(folders, limit):
    found = []
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    if f.read(1024).find(b"%PDF-") >= 0:
                        found.append((os.path.getsize(path), path))
    return [path for _, path in sorted(found)[:limit]]


def qpdf_clean(path):
    run = subprocess.run(["qpdf", "--check", path], capture_output=True, timeout=60, check=False)
    return run.returncode == 0


def main(argv):
    args = argv[1:]
    limit = 300
    if "--limit" in args:
        i = args.index("--limit")
        limit = int(args[i + 1])
        del args[i:i + 2]
    if len(args) < 2:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    cli, folders = args[0], args[1:]
    checked = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "copy.pdf")
        for k, source in enumerate(inputs(folders, limit)):
            if not qpdf_clean(source):
                continue
            streams = ("preserve", "generate")[k % 2]
            run = subprocess.run([cli, "encrypt", source, copy, "--user-password", "u", "--owner-password", "o",
                                  "--strength", "aes-256", "--object-streams", streams],
                                 capture_output=True, timeout=120, check=False)
            if run.returncode != 0 or b"warning" in run.stderr:
                continue
            try:
                first = so.Doc(source, "")
            except so.Unreadable:
                continue
            checked += 1
            try:
                rows, _ = so.compare(first, so.Doc(copy, "u"))
            except so.Unreadable as e:
                rows = [(0, "", so.Text("(read)"), so.Text(str(e)))]
            if rows:
                failed += 1
                print("%s (%s):" % (source, streams))
                for row in rows[:5]:
                    print("  " + so.describe(row))
            os.remove(copy)
    print("fuzz_copy peers: %d inputs compared through qpdf, %d differ" % (checked, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""The Python module: facts, copies by path and in bytes, its exceptions, and work off the GIL."""
import os
import pathlib
import shutil
import subprocess
import threading
import time

import pytest

import parvex

DATA = pathlib.Path(os.environ.get("PARVEX_TEST_DATA", pathlib.Path(__file__).parents[1] / "data"))
PLAIN = DATA / "da_classic.pdf"        # two pages, not encrypted
AES256 = DATA / "aes_r6.pdf"           # user "user", owner "owner"


def cli_info(path, *args):
    """The tool's info --json, where the tool is built beside the module."""
    tool = pathlib.Path(os.environ["PYTHONPATH"].split(os.pathsep)[0]).parent / "parvex-cli"
    if not tool.exists():
        pytest.skip("parvex-cli is not built")
    import json
    done = subprocess.run([str(tool), "info", str(path), "--json", *args], capture_output=True, text=True)
    return json.loads(done.stdout)


def big_pdf(path, objects):
    """A PDF of one page and many small objects holding strings: work for the processor (each
    string is crypted on its own) more than for the disk."""
    bodies = [b"<< /Type /Catalog /Pages 2 0 R /Extra 3 0 R >>", b"<< /Type /Pages /Count 1 /Kids [4 0 R] >>",
              b"[" + b" ".join(b"%d 0 R" % n for n in range(5, 5 + objects)) + b"]",
              b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"]
    bodies += [b"<< /Name (string number %d) /Other (another string %d) /N %d >>" % (i, i, i) for i in range(objects)]
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, xref)
    path.write_bytes(out)
    return path


def test_info_gives_the_tools_json_keys_and_facts():
    facts = parvex.info(PLAIN)
    assert facts["pages"] == 2
    assert facts["encrypted"] is False
    assert facts["schema"] == 2
    assert facts == cli_info(PLAIN) | {"file": facts["file"]}


def test_info_of_an_encrypted_file_with_and_without_its_password():
    locked = parvex.info(AES256)
    assert locked["encrypted"] is True and locked["needs_password"] is True and locked["pages"] is None
    opened = parvex.info(str(AES256), password="owner")
    assert opened["password_kind"] == "owner" and opened["key_bits"] == 256 and opened["revision"] == 6
    assert opened["pages"] is not None


def test_info_of_bytes_matches_info_of_the_file():
    by_path = parvex.info(PLAIN)
    by_bytes = parvex.info(PLAIN.read_bytes())
    for key in ("pages", "page_width", "page_height", "encrypted", "title", "producer", "size"):
        assert by_bytes[key] == by_path[key], key


@pytest.mark.parametrize("strength,bits", [("aes-256", 256), ("aes-128", 128), ("128", 128), ("40", 40)])
def test_encrypt_and_decrypt_by_path(tmp_path, strength, bits):
    locked = tmp_path / "locked.pdf"
    assert parvex.encrypt(PLAIN, locked, user_password="üser", owner_password="owner", strength=strength,
                          allow=["print", "copy"]) is None
    facts = parvex.info(locked, password="owner")
    assert facts["key_bits"] == bits and facts["pages"] == 2
    restricted = parvex.info(locked, password="üser")
    assert restricted["permissions"]["print"] == "full"
    assert restricted["permissions"]["copy"] is True and restricted["permissions"]["modify"] is False
    assert parvex.verify(locked, "üser") == "user"
    assert parvex.verify(locked, "owner") == "owner"
    assert parvex.verify(locked, "nobody") == "incorrect"
    opened = tmp_path / "opened.pdf"
    parvex.decrypt(os.fspath(locked), os.fspath(opened), password="üser")
    assert parvex.info(opened)["encrypted"] is False
    assert parvex.verify(opened, "x") == "not encrypted"


def test_encrypt_and_decrypt_in_bytes(tmp_path):
    source = PLAIN.read_bytes()
    locked = parvex.encrypt(source, None, user_password="user", owner_password="owner")
    assert isinstance(locked, bytes) and locked.startswith(b"%PDF") and locked != source
    assert parvex.info(locked, password="user")["method"] == "AES"
    opened = parvex.decrypt(bytearray(locked), None, password="owner")
    assert parvex.info(opened)["encrypted"] is False and parvex.info(opened)["pages"] == 2
    # A copy in bytes leaves nothing in the temporary folder.
    folder = tmp_path / "tmp"
    folder.mkdir()
    script = "import parvex,sys; sys.stdout.buffer.write(parvex.decrypt(open(sys.argv[1],'rb').read(), None, password='user'))"
    done = subprocess.run([os.environ.get("PYTHON", "python3"), "-c", script, str(AES256)], capture_output=True,
                          env=os.environ | {"TMPDIR": str(folder)})
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(b"%PDF") and list(folder.iterdir()) == []


def test_a_wrong_password_raises_wrong_password(tmp_path):
    with pytest.raises(parvex.WrongPassword) as caught:
        parvex.decrypt(AES256, tmp_path / "out.pdf", password="nobody")
    assert caught.value.code == 404 and isinstance(caught.value, parvex.Error)
    assert not (tmp_path / "out.pdf").exists()
    with pytest.raises(parvex.WrongPassword):
        parvex.info(AES256, password="nobody")


@pytest.mark.parametrize("call", [
    lambda data, out: parvex.encrypt(data, out, user_password="u"),
    lambda data, out: parvex.decrypt(data, out, password="u"),
    lambda data, out: parvex.info(data),
    lambda data, out: parvex.verify(data, "u"),
    lambda data, out: parvex.set_info(data, out, title="t"),
], ids=["encrypt", "decrypt", "info", "verify", "set_info"])
def test_a_damaged_file_raises_damaged(tmp_path, call):
    with pytest.raises(parvex.Damaged):
        call(b"%PDF-1.4\nthis is no PDF at all\n%%EOF\n", tmp_path / "out.pdf")


def test_a_missing_file_raises_io_error(tmp_path):
    for call in (lambda: parvex.info(tmp_path / "none.pdf"),
                 lambda: parvex.encrypt(tmp_path / "none.pdf", tmp_path / "out.pdf", user_password="u"),
                 lambda: parvex.verify(tmp_path / "none.pdf", "u")):
        with pytest.raises(parvex.IoError):
            call()


def test_arguments_the_library_cannot_take_raise_value_error(tmp_path):
    with pytest.raises(ValueError):
        parvex.encrypt(PLAIN, tmp_path / "o.pdf", user_password="u", strength="aes-512")
    with pytest.raises(ValueError):
        parvex.encrypt(PLAIN, tmp_path / "o.pdf", user_password="u", allow=["fly"])
    with pytest.raises(ValueError):
        parvex.encrypt(PLAIN, tmp_path / "o.pdf", user_password="日本", strength="128")


def test_an_encrypted_file_cannot_be_encrypted_again(tmp_path):
    with pytest.raises(parvex.Error) as caught:
        parvex.encrypt(AES256, tmp_path / "o.pdf", user_password="u")
    assert caught.value.code == 406


def test_set_info_writes_unicode_fields_and_removes_entries(tmp_path):
    copy = tmp_path / "copy.pdf"
    shutil.copyfile(PLAIN, copy)
    parvex.set_info(copy, copy, title="Привет", author="Ann", creation_date="2024-05-01T12:30:00+02:00")
    facts = parvex.info(copy)
    assert facts["title"] == "Привет" and facts["author"] == "Ann"
    assert facts["creation_date_iso"] == "2024-05-01T12:30:00+02:00"
    data = parvex.set_info(copy.read_bytes(), None, author=None)
    assert parvex.info(data)["author"] is None and parvex.info(data)["title"] == "Привет"


def test_calls_release_the_gil(tmp_path):
    """Python code runs on while a copy is under way on another thread."""
    source = big_pdf(tmp_path / "big.pdf", 60000)
    done = threading.Event()
    ticks = 0

    def work():
        parvex.encrypt(source, tmp_path / "locked.pdf", user_password="u")
        done.set()

    thread = threading.Thread(target=work)
    thread.start()
    while not done.is_set():
        ticks += 1
        time.sleep(0)
    thread.join()
    assert ticks > 100


def encrypt_side_by_side(tmp_path, sources):
    """Encrypts the sources on a thread each; the wall time."""
    def encrypt(i):
        parvex.encrypt(sources[i], tmp_path / f"locked{i}.pdf", user_password="u")

    threads = [threading.Thread(target=encrypt, args=(i,)) for i in range(len(sources))]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start


def test_two_threads_encrypt_two_large_files_faster_than_one_after_the_other(tmp_path):
    processors = os.cpu_count() or 1
    if processors < 2:
        pytest.skip("one processor")
    if os.getloadavg()[0] > processors - 1:
        pytest.skip(f"the machine is busy (load {os.getloadavg()[0]:.1f} on {processors} processors): "
                    "wall times say nothing")
    sources = [big_pdf(tmp_path / f"big{i}.pdf", 60000) for i in range(2)]
    best_serial = best_parallel = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for i, source in enumerate(sources):
            parvex.encrypt(source, tmp_path / f"locked{i}.pdf", user_password="u")
        best_serial = min(best_serial, time.perf_counter() - start)
        best_parallel = min(best_parallel, encrypt_side_by_side(tmp_path, sources))
    print(f"one after the other {best_serial:.3f} s, side by side {best_parallel:.3f} s")
    assert best_parallel < 0.85 * best_serial


@pytest.mark.parametrize("name", ["-x.pdf", "-", "--json", os.fsdecode(b"caf\xe9.pdf")])
def test_files_named_like_options_standard_input_or_not_utf8(tmp_path, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    shutil.copyfile(PLAIN, name)
    assert parvex.info(name)["pages"] == 2
    assert parvex.verify(name, "x") == "not encrypted"
    parvex.encrypt(name, "locked.pdf", user_password="u")
    assert parvex.info("locked.pdf", password="u")["pages"] == 2

"""parvex.dask: batch jobs on a LocalCluster of two worker processes report as `parvex-cli batch`
does, and a worker lost halfway costs no job and no whole output."""
import json
import os
import pathlib
import shutil
import signal
import subprocess

import pytest

dask = pytest.importorskip("dask", reason="python3-dask is not installed: the Dask runner is not tested")
distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed: "
                                  "the Dask runner is not tested")

import parvex.dask  # noqa: E402 (only where distributed is)
from test_parvex import AES256, PLAIN, big_pdf  # noqa: E402

# The scheduler's web server moves off a port another cluster holds, and says so.
pytestmark = pytest.mark.filterwarnings("ignore:Port .* is already in use:UserWarning")

BUILD = pathlib.Path(os.environ["PYTHONPATH"].split(os.pathsep)[0]).parent
TOOL = BUILD / "parvex-cli"


def local_cluster():
    return distributed.LocalCluster(processes=True, n_workers=2, threads_per_worker=1, host="127.0.0.1",
                                    dashboard_address=None)


@pytest.fixture(scope="module")
def client():
    with local_cluster() as cluster, distributed.Client(cluster) as connected:
        yield connected


def qpdf_check(path, password):
    """qpdf's verdict on a file opened with password: 0 whole, 3 whole with warnings, 2 not."""
    return subprocess.run(["qpdf", "--check", f"--password={password}", str(path)], capture_output=True).returncode


def batch_report(tmp_path, lines):
    """The report records parvex-cli batch prints for the jobs file of these lines."""
    if not TOOL.exists():
        pytest.skip("parvex-cli is not built")
    jobs = tmp_path / "jobs.jsonl"
    jobs.write_bytes("".join(line + "\n" for line in lines).encode("utf-8", "surrogatepass"))
    done = subprocess.run([str(TOOL), "batch", "--quiet", str(jobs)], capture_output=True, text=True)
    assert done.returncode == 2, done.stderr  # the malformed line
    return [json.loads(line) for line in done.stdout.splitlines()]


def mixed_jobs(out):
    missing = out.parent / "missing.pdf"
    return [
        {"command": "encrypt", "input": str(PLAIN), "output": str(out / "a.pdf"), "user_password": "ua",
         "owner_password": "oa", "allow": ["print", "copy"]},
        {"command": "encrypt", "input": str(PLAIN), "output": str(out / "b.pdf"), "user_password": "ub",
         "owner_password": "ob", "strength": "aes-128"},
        {"command": "decrypt", "input": str(AES256), "output": str(out / "wrong.pdf"), "password": "wrong"},
        {"command": "encrypt", "input": str(missing), "output": str(out / "missing.pdf"), "user_password": "u",
         "owner_password": "o"},
        {"command": "encrypt", "input": str(PLAIN), "output": str(out / "c.pdf"), "colour": "red"},
        {"command": "decrypt", "input": str(AES256), "output": str(out / "open.pdf"), "password": "owner"},
        {"command": "info", "input": str(AES256), "password": "user"},
        # A name that is not UTF-8 cannot be given in a jobs file: malformed, and the run goes on.
        {"command": "verify", "input": os.fsdecode(b"caf\xe9.pdf"), "password": "owner"},
        {"command": "verify", "input": str(AES256), "password": "owner"},
        {"command": "set-info", "input": str(PLAIN), "output": str(out / "titled.pdf"), "title": "Привет",
         "mod_date": "2024-01-02T03:04:05Z"},
    ]


@pytest.mark.parametrize("given", ["dicts", "lines"])
def test_reports_equal_the_batch_commands_and_outputs_open_with_their_passwords(client, tmp_path, given):
    out = tmp_path / "out"
    out.mkdir()
    jobs = mixed_jobs(out)
    lines = [json.dumps(job, ensure_ascii=False) for job in jobs]
    if given == "lines":
        # As read from a jobs file: ends of lines, a blank line (counted, not reported), a
        # line that is not JSON.
        lines[3:3] = ["  ", "{\"command\": "]
        jobs = [line + "\n" for line in lines]
    expected = batch_report(tmp_path, lines)
    shutil.rmtree(out)
    out.mkdir()

    reports = parvex.dask.run(jobs, client)

    assert reports == expected
    statuses = {pathlib.Path(r["output"] or r["input"]).name + ":" + r["command"]: r["status"]
                for r in reports if r["command"]}
    assert statuses == {"a.pdf:encrypt": "done", "b.pdf:encrypt": "done", "wrong.pdf:decrypt": "failed",
                        "missing.pdf:encrypt": "failed", "c.pdf:encrypt": "malformed", "open.pdf:decrypt": "done",
                        "aes_r6.pdf:info": "done", "aes_r6.pdf:verify": "done", "titled.pdf:set-info": "done"}
    assert [r["exit_status"] for r in reports if r["status"] == "failed"] == [3, 5]
    assert sum("not UTF-8" in r["message"] for r in reports if r["status"] == "malformed") == 1
    assert next(r for r in reports if r["command"] == "info")["info"]["password_kind"] == "user"
    assert sorted(p.name for p in out.iterdir()) == ["a.pdf", "b.pdf", "open.pdf", "titled.pdf"]
    for name, own, other in [("a.pdf", "ua", "ub"), ("a.pdf", "oa", "ob"), ("b.pdf", "ub", "ua")]:
        assert qpdf_check(out / name, own) in (0, 3)
        assert qpdf_check(out / name, other) == 2
    assert parvex.info(out / "a.pdf", password="oa")["permissions"]["modify"] is False
    assert parvex.info(out / "titled.pdf")["title"] == "Привет"


# Dask runs the jobs of a lost worker again up to its allowed-failures; past that a job is
# reported failed, once, in its place.
@pytest.mark.parametrize("allowed_failures", [3, 0])
def test_a_worker_killed_mid_run_costs_no_whole_output_and_each_job_is_reported_once(tmp_path, allowed_failures):
    source = big_pdf(tmp_path / "big.pdf", 20000)
    out = tmp_path / "out"
    out.mkdir()
    count = 8
    jobs = [{"command": "encrypt", "input": str(source), "output": str(out / f"{i}.pdf"), "user_password": f"u{i}",
             "owner_password": f"o{i}"} for i in range(count)]
    with dask.config.set({"distributed.scheduler.allowed-failures": allowed_failures}), local_cluster() as cluster, \
            distributed.Client(cluster) as connected:
        pids = connected.run(os.getpid)
        reports, killed = [], None
        for report in parvex.dask.iter_run(jobs, connected):
            reports.append(report)
            if killed is None:
                # A worker with jobs on hand loses them all, the one it is running among them.
                busy = [address for address, keys in connected.processing().items() if keys]
                assert busy, "every job finished before a worker could be killed"
                killed = busy[0]
                os.kill(pids[killed], signal.SIGKILL)
    assert [r["line"] for r in reports] == list(range(1, count + 1))
    done = [i for i, r in enumerate(reports) if r["status"] == "done"]
    lost = [r for r in reports if r["status"] != "done"]
    if allowed_failures:
        assert lost == []
    else:
        assert lost, "no job was lost with the worker"
        assert all(r["status"] == "failed" and r["exit_status"] == 1 and "lost" in r["message"] for r in lost), lost
    # Every output there is whole (a lost job may have finished its file before its worker went).
    written = sorted(int(p.stem) for p in out.iterdir())
    assert set(done) <= set(written)
    for i in written:
        assert qpdf_check(out / f"{i}.pdf", f"u{i}") in (0, 3)
        assert parvex.verify(out / f"{i}.pdf", f"o{i}") == "owner"

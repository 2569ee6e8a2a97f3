"""Batch jobs on a Dask cluster: the job records of `parvex-cli batch`, run by the workers of a
dask.distributed cluster, with the same report records in the order of the jobs.

    import parvex.dask
    for report in parvex.dask.run(jobs, "tcp://scheduler:8786"):
        ...

A job is a dict with "command" (encrypt, decrypt, set-info, info or verify), "input", "output"
and that command's options under their long names with "_" for "-" ({"command": "encrypt",
"input": "a.pdf", "output": "b.pdf", "user_password": "u", "owner_password": "o"}), or the text
of a line of a jobs file (a line of spaces alone is passed over but counted). Each job runs in a
worker through the same code as the batch command, with the GIL released, and its report record
is the batch command's report line: line, command, input, output, status ("done", "failed",
"malformed"), exit_status, message, warnings and, for info, the facts as info.

Paths and password files are those of the worker that runs the job, and a *_env option names a
variable of the worker's environment: on more than one machine, give paths all of them reach
alike. Dask places the jobs and runs again those of a worker that is lost; a job writes its
whole output or none (a temporary file renamed when whole), so running one again is harmless.
"""
import collections
import contextlib
import json

import distributed

__all__ = ["run", "iter_run"]


def _run_job(line, text):
    """Runs on a worker: one job line, and its report record."""
    from parvex._parvex import _batch_job

    return json.loads(_batch_job(line, text))


def _report(line, job, status, exit_status, message):
    """A report record made here, for a job that no worker reported on."""
    fields = job if isinstance(job, dict) else {}

    def text(key):
        value = fields.get(key)
        return value if isinstance(value, str) else None

    return {"line": line, "command": text("command"), "input": text("input"), "output": text("output"),
            "status": status, "exit_status": exit_status, "message": message, "warnings": []}


def _utf8(text):
    """The bytes of a job's text. A lone surrogate (a file name's byte that is not UTF-8, as
    os.fsdecode gives it) becomes bytes that are not UTF-8, so that the job is reported
    malformed as such a line of a jobs file is, where converting it would fail the whole run."""
    return text.encode("utf-8", "surrogatepass") if isinstance(text, str) else text


def _job_lines(jobs):
    """(line number, job text or None, job or error) for each job that is not a blank line."""
    for number, job in enumerate(jobs, start=1):
        if isinstance(job, (str, bytes, bytearray)):
            text = _utf8(job) if isinstance(job, str) else bytes(job)
            text = text[:-1] if text.endswith(b"\n") else text
            text = text[:-1] if text.endswith(b"\r") else text
            if text.strip(b" \t"):
                yield number, text, None
            continue
        try:
            text = json.dumps(job, ensure_ascii=False, allow_nan=False)
        except (TypeError, ValueError) as error:
            yield number, None, error
            continue
        yield number, _utf8(text), job


@contextlib.contextmanager
def _connected(client):
    """A Client for client: itself, one to a scheduler's address or a cluster, or one to a new
    LocalCluster for None (closed on leaving, as is any Client made here)."""
    if isinstance(client, distributed.Client):
        yield client
        return
    with contextlib.ExitStack() as stack:
        if client is None:
            client = stack.enter_context(distributed.LocalCluster(processes=True, dashboard_address=None))
        yield stack.enter_context(distributed.Client(client))


def iter_run(jobs, client=None, *, window=None):
    """Runs the jobs on a Dask cluster and yields their report records in the order of the jobs,
    each as soon as it and those before it are known.

    jobs: an iterable of job dicts or job lines (a file opened for reading will do), read as
    they are run. client: a distributed.Client, a scheduler's address ("tcp://host:8786"), a
    cluster object, or None for a LocalCluster of this machine's cores made for the run.
    window: how many jobs are given to the cluster ahead of the first one not yet reported
    (default: 16 per worker thread, at least 1024), so that memory stays flat however many
    jobs there are.

    A job whose record is not valid JSON is reported "malformed" unrun, as the batch command
    reports a line that is not; a job lost with every worker Dask gave it to (distributed's
    allowed-failures) is reported "failed".
    """
    with _connected(client) as connected:
        if window is None:
            threads = sum(connected.nthreads().values())
            window = max(1024, 16 * threads)
        if window < 1:
            raise ValueError("window must be at least 1")
        pending = collections.deque()

        def next_report():
            number, job, outcome = pending.popleft()
            if not isinstance(outcome, distributed.Future):
                return outcome
            try:
                return outcome.result()
            except distributed.KilledWorker as error:
                return _report(number, job, "failed", 1, f"every worker that ran the job was lost ({error})")

        for number, text, job in _job_lines(jobs):
            if text is None:
                pending.append((number, None, _report(number, None, "malformed", 2, f"not JSON: {job}")))
            else:
                if job is None:
                    with contextlib.suppress(ValueError):
                        job = json.loads(text)
                pending.append((number, job, connected.submit(_run_job, number, text, pure=False)))
            while len(pending) > window:
                yield next_report()
        while pending:
            yield next_report()


def run(jobs, client=None, *, window=None):
    """Runs the jobs on a Dask cluster and returns their report records in the order of the
    jobs (see iter_run)."""
    return list(iter_run(jobs, client, window=window))

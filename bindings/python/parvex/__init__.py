# The package parvex: the names of its compiled part (parvex._parvex), its documentation
# included, and parvex.dask, which runs batch jobs on a Dask cluster.
import importlib as _importlib

from ._parvex import *  # noqa: F401,F403 (the package's functions and errors are the compiled part's)
from ._parvex import __doc__, __version__  # noqa: F401


def __getattr__(name):
    # parvex.dask on first use, so that `import parvex` does not load Dask.
    if name == "dask":
        return _importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")

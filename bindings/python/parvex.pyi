"""Protect and unprotect PDF files: encrypted and decrypted copies, facts, password checks and
information fields. Inputs are paths or the file's bytes; an output of None returns bytes."""
import os
from typing import Any, Iterable, Literal, Optional, Union, overload

__version__: str

Input = Union[str, os.PathLike[str], bytes, bytearray, memoryview]
Output = Union[str, os.PathLike[str]]
Strength = Literal["aes-256", "256", "aes-128", "128", "40"]
Right = Literal["print", "print-low", "modify", "copy", "annotate", "fill-forms", "accessibility", "assemble", "all", "none"]

class Error(Exception):
    """A failure of the library."""
    code: Optional[int]

class WrongPassword(Error):
    """The password opens nothing."""

class Damaged(Error):
    """The file is not a PDF file or is damaged beyond reading."""

class Unsupported(Error):
    """The file's encryption is not handled (another security handler)."""

class IoError(Error):
    """A file could not be read or written."""

@overload
def encrypt(input: Input, output: None, *, user_password: str, owner_password: Optional[str] = None,
            strength: Strength = "aes-256", allow: Union[None, Right, Iterable[Right]] = None) -> bytes: ...
@overload
def encrypt(input: Input, output: Output, *, user_password: str, owner_password: Optional[str] = None,
            strength: Strength = "aes-256", allow: Union[None, Right, Iterable[Right]] = None) -> None: ...
@overload
def decrypt(input: Input, output: None, *, password: str) -> bytes: ...
@overload
def decrypt(input: Input, output: Output, *, password: str) -> None: ...
def info(input: Input, *, password: Optional[str] = None) -> dict[str, Any]: ...
def verify(input: Input, password: str) -> Literal["user", "owner", "both", "incorrect", "not encrypted"]: ...
@overload
def set_info(input: Input, output: None, **fields: Optional[str]) -> bytes: ...
@overload
def set_info(input: Input, output: Output, **fields: Optional[str]) -> None: ...

// The Python module parvex (its compiled part, parvex._parvex): the library's operations on paths or bytes, its failures raised as
// parvex.Error and its subclasses. Each call works with the GIL released and on objects of its
// own, so calls from several Python threads run at once.
#include <Python.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Batch.h"
#include "ParvexOps.h"

namespace py = pybind11;
using namespace parvexops;

namespace {

// The exception classes, made once when the module is imported (owned by the module).
struct TErrors {
  PyObject* Base = nullptr;
  PyObject* WrongPassword = nullptr;
  PyObject* Damaged = nullptr;
  PyObject* Unsupported = nullptr;
  PyObject* Io = nullptr;
};
TErrors gErrors;

// Chooses the exception class from the failure's kind, falling back to parvex.Error for any kind
// the switch does not name. It builds the instance with the message and attaches a code attribute,
// then throws error_already_set so pybind11 hands the pending error to Python. It calls the Python
// API, so it must run with the GIL held, which is why Run calls it only after leaving its released
// scope.
[[noreturn]] void Raise(const TFailure& failure) {
  PyObject* type = gErrors.Base;
  switch (failure.Kind) {
    case TFailureKind::WrongPassword: type = gErrors.WrongPassword; break;
    case TFailureKind::Damaged: type = gErrors.Damaged; break;
    case TFailureKind::Unsupported: type = gErrors.Unsupported; break;
    case TFailureKind::Io: type = gErrors.Io; break;
    // Invalid arguments become the built-in ValueError, not a parvex class, so they carry no code
    // attribute.
    case TFailureKind::Invalid: throw py::value_error(failure.Message);
    default: break;
  }
  // PyObject_CallFunction returns a new reference, which reinterpret_steal takes over; if the call
  // fails, its Python error is already set and error_already_set carries it.
  py::object error = py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", failure.Message.c_str()));
  if (!error) throw py::error_already_set();
  // A code of 0 means the library gave none, so Python sees None rather than 0.
  error.attr("code") = failure.Code ? py::object(py::int_(failure.Code)) : py::object(py::none());
  // Setting the ready-made instance as the pending error keeps the code attribute, which raising
  // by type and message alone would lose.
  PyErr_SetObject(type, error.ptr());
  throw py::error_already_set();
}

// A path (str, bytes-like names go through os.PathLike) as the bytes the system takes.
std::string PathText(const py::handle& path) {
  // os.fsencode turns str or os.PathLike into bytes in the filesystem encoding and passes bytes
  // through, so undecodable names survive; os is looked up on every call.
  return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

// The input of a call: bytes (or any buffer such as bytearray) are the file's bytes, anything
// else is a path.
TInput InputOf(const py::handle& input) {
  // bytes are tested first and copied directly; other buffer objects (bytearray, memoryview) are
  // copied through bytes(). A str exposes no buffer, so it falls through to the path case.
  if (py::isinstance<py::bytes>(input)) return TInput::Bytes(input.cast<std::string>());
  if (PyObject_CheckBuffer(input.ptr()))
    return TInput::Bytes(py::bytes(py::module_::import("builtins").attr("bytes")(input)).cast<std::string>());
  return TInput::Path(PathText(input));
}

// None leaves the path empty, meaning the copy is returned as bytes. An empty path given
// explicitly is refused, so it cannot silently stand for None.
TOutput OutputOf(const py::handle& output) {
  TOutput out;
  if (!output.is_none()) {
    out.Path = PathText(output);
    if (out.Path.empty()) throw py::value_error("the output path is empty; give None for bytes");
  }
  return out;
}

// Runs an operation without the GIL and raises its failure.
template <typename TBody>
void Run(TBody&& body) {
  // The body runs with the GIL released and must touch no Python object, which is why each caller
  // converts its arguments beforehand. The GIL is taken back when released goes out of scope at
  // the closing brace, before Raise uses the Python API.
  TFailure failure;
  {
    py::gil_scoped_release released;
    failure = body();
  }
  if (failure) Raise(failure);
}

py::object Result(const TOutput& output) {
  if (output.ToBytes()) return py::bytes(output.Bytes);
  return py::none();
}

// None for owner_password is passed on as the empty string. The strength text is forwarded
// unchecked; the library judges it.
py::object PyEncrypt(const py::handle& input, const py::handle& output, const std::string& userPassword,
                   const std::optional<std::string>& ownerPassword, const std::string& strength,
                   const std::optional<py::object>& allow) {
  TProtection protection;
  protection.UserPassword = userPassword;
  protection.OwnerPassword = ownerPassword.value_or("");
  protection.Strength = strength;
  // A single str is wrapped as a one-name list, since iterating it would yield its characters. Any
  // other iterable has each item converted with str(), so non-str items pass as their text.
  if (allow && !allow->is_none()) {
    if (py::isinstance<py::str>(*allow)) {
      protection.Allow = std::vector<std::string>{allow->cast<std::string>()};
    } else {
      std::vector<std::string> names;
      for (const py::handle name : *allow) names.push_back(py::str(name).cast<std::string>());
      protection.Allow = std::move(names);
    }
  }
  // Both conversions call into Python (os.fsencode, bytes()), so they must happen here, before Run
  // drops the GIL.
  const TInput in = InputOf(input);
  TOutput out = OutputOf(output);
  Run([&] { return parvexops::Encrypt(in, out, protection); });
  return Result(out);
}

py::object PyDecrypt(const py::handle& input, const py::handle& output, const std::string& password) {
  const TInput in = InputOf(input);
  TOutput out = OutputOf(output);
  Run([&] { return parvexops::Decrypt(in, out, password); });
  return Result(out);
}

// The library reports the facts as JSON text, and json.loads turns it into a dict with the keys of
// `parvex-cli info --json`.
py::object Info(const py::handle& input, const std::optional<std::string>& password) {
  const TInput in = InputOf(input);
  std::string json;
  Run([&] { return InfoJson(in, password, json); });
  return py::module_::import("json").attr("loads")(py::str(json));
}

py::object VerifyPassword(const py::handle& input, const std::string& password) {
  const TInput in = InputOf(input);
  std::string verdict;
  Run([&] { return parvexops::Verify(in, password, verdict); });
  return py::str(verdict);
}

// The information keys by their Python names; any other name is used as the key itself.
std::string InfoKeyOf(const std::string& name) {
  // Only these lowercase names are translated, e.g. title becomes Title. Any other name, such as
  // Title itself or a custom key, is passed through unchanged.
  static const std::pair<const char*, const char*> kNames[] = {
      {"title", "Title"},       {"author", "Author"},   {"subject", "Subject"},
      {"keywords", "Keywords"}, {"creator", "Creator"}, {"producer", "Producer"},
      {"creation_date", "CreationDate"}, {"mod_date", "ModDate"}, {"trapped", "Trapped"},
  };
  for (const auto& [python, key] : kNames)
    if (name == python) return key;
  return name;
}

py::object SetInfoFields(const py::handle& input, const py::handle& output, const py::kwargs& fields) {
  TInfoChanges changes;
  // Keyword arguments keep their call order, so the changes reach the library in the order given.
  // A value that is neither str nor None raises TypeError before the input is read.
  for (const auto& [name, value] : fields) {
    const std::string key = InfoKeyOf(name.cast<std::string>());
    if (value.is_none()) changes.emplace_back(key, std::nullopt);
    else if (py::isinstance<py::str>(value)) changes.emplace_back(key, value.cast<std::string>());
    else throw py::type_error("the value of " + name.cast<std::string>() + " must be a str, or None to remove it");
  }
  const TInput in = InputOf(input);
  TOutput out = OutputOf(output);
  Run([&] { return parvexops::SetInfo(in, out, changes); });
  return Result(out);
}

// One job of a batch, by the number and text of its line, run as `parvex-cli batch` runs it:
// its report line. The passwords a job names by file or variable are read here.
std::string BatchJob(size_t lineNumber, const std::string& text) {
  // The GIL stays released for the whole job, since lineNumber and text are already C++ copies.
  // RunBatchJob wraps the system password source so that standard input is never read and nobody
  // is prompted. It returns the report line without its final newline.
  py::gil_scoped_release released;
  return cli::RunBatchJob(lineNumber, text, cli::SystemPasswordSource());
}

// The name is qualified as parvex.<name> for the class's repr. The returned pointer is kept in
// gErrors for Raise to use for as long as the module lives.
PyObject* NewError(py::module_& module, const char* name, PyObject* base, const char* doc) {
  const std::string qualified = std::string("parvex.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (!type) throw py::error_already_set();
  module.add_object(name, py::handle(type));  // the module keeps a reference
  return type;
}

}  // namespace

PYBIND11_MODULE(_parvex, m) {
  m.doc() =
      "Protect and unprotect PDF files: encrypted and decrypted copies, facts, password checks and\n"
      "information fields. Every function takes a path (str or os.PathLike) or the file's bytes,\n"
      "and writes to a path or, given None as the output, returns the bytes. Calls release the\n"
      "GIL, so calls from several threads run at once. Failures raise parvex.Error or a subclass;\n"
      "its code attribute is the library's error code (None where there is none).";

  // Error is made first because the other four take it as their base, so `except parvex.Error`
  // catches all of them.
  gErrors.Base = NewError(m, "Error", PyExc_Exception, "A failure of the library.");
  gErrors.WrongPassword = NewError(m, "WrongPassword", gErrors.Base, "The password opens nothing.");
  gErrors.Damaged = NewError(m, "Damaged", gErrors.Base, "The file is not a PDF file or is damaged beyond reading.");
  gErrors.Unsupported = NewError(m, "Unsupported", gErrors.Base,
                                 "The file's encryption is not handled (another security handler).");
  gErrors.Io = NewError(m, "IoError", gErrors.Base, "A file could not be read or written.");

  // Only input and output may be given by position; the passwords and options after kw_only must
  // be named.
  m.def("encrypt", &PyEncrypt, py::arg("input"), py::arg("output"), py::kw_only(), py::arg("user_password"),
        py::arg("owner_password") = py::none(), py::arg("strength") = "aes-256", py::arg("allow") = py::none(),
        "Writes an encrypted copy of an unencrypted PDF.\n\n"
        "strength: 'aes-256' (or '256'), 'aes-128', '128' (RC4) or '40' (RC4).\n"
        "allow: None (every right), a name or a list of names of the rights granted: 'print',\n"
        "'print-low', 'modify', 'copy', 'annotate', 'fill-forms', 'accessibility', 'assemble',\n"
        "'all', 'none'. owner_password None: the user password's.\n"
        "Returns the copy's bytes when output is None, else None. The output is replaced only\n"
        "once the copy is complete and reads back whole.");
  m.def("decrypt", &PyDecrypt, py::arg("input"), py::arg("output"), py::kw_only(), py::arg("password"),
        "Writes a decrypted copy given the user or the owner password; raises WrongPassword for\n"
        "any other. Returns the copy's bytes when output is None, else None. A copy in bytes is\n"
        "never written under a name.");
  m.def("info", &Info, py::arg("input"), py::kw_only(), py::arg("password") = py::none(),
        "The facts of a PDF as a dict with the keys of `parvex-cli info --json`: pages,\n"
        "page_width, page_height, encrypted, method, key_bits, permissions, title, ...\n"
        "Without the password of a file that needs one, needs_password is True and the pages\n"
        "and information are None.");
  m.def("verify", &VerifyPassword, py::arg("input"), py::arg("password"),
        "Which password this is: 'user', 'owner', 'both', 'incorrect' or 'not encrypted'.");
  m.def("set_info", &SetInfoFields, py::arg("input"), py::arg("output"),
        "Changes information fields of an unencrypted PDF and writes it to output (which may be\n"
        "the input's path; None returns the bytes). Fields by name: title, author, subject,\n"
        "keywords, creator, producer, creation_date, mod_date (ISO 8601 or PDF dates), trapped,\n"
        "or any other key as it is spelled in the file; a value of None removes the entry.\n"
        "Text is stored in PDFDocEncoding where it can be, else as UTF-16.");
  m.def("_batch_job", &BatchJob, py::arg("line"), py::arg("text"),
        "Runs one job line of `parvex-cli batch` (JSON text) and returns its report line (JSON\n"
        "text), as the batch command prints it; line is the number the report gives it.");
  m.attr("__version__") = PARVEX_VERSION;
}

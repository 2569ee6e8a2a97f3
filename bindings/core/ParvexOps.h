#pragma once
// The operations the language bindings offer (the Python module, the C interface), over the
// library's facade: each call uses a TNorvex of its own, so distinct calls may run on distinct
// threads at once. Input is a file or bytes, output a file or bytes; passwords and text are
// UTF-8. A failure is a TFailure: its kind (what a binding turns into its error type), the
// library's code, and a sentence saying why.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TNorvex;

namespace parvexops {

enum class TFailureKind : uint8_t {
  None,
  WrongPassword,  // the password opens nothing
  Damaged,        // not a PDF file, or damaged beyond reading (or its key data)
  Unsupported,    // an encryption that is not handled
  Io,             // a file could not be read or written
  Invalid,        // an argument the call cannot take (a strength, a right, a key, text that is not UTF-8)
  State,          // the file is in the wrong state (already encrypted; not encrypted)
  Cancelled,      // the caller's progress function asked to stop
  Other,          // want of memory, or a fault of the library
};

struct TFailure {
  TFailureKind Kind = TFailureKind::None;
  int32_t Code = 0;  // the facade's code (TNorvex::TErrorCode), 0 where it has none
  std::string Message;
  int SystemError = 0;  // the system's reason (an errno value) of an Io failure, 0 where none is known
  explicit operator bool() const { return Kind != TFailureKind::None; }
};

// The kind of failure a code of the facade (TNorvex::TErrorCode) is.
TFailureKind KindOfCode(int32_t code);
// The failure the facade's last error code says, its message starting with what.
TFailure FailureOf(const TNorvex& library, const std::string& what);

// A file by its path, or bytes held in memory.
struct TInput {
  bool IsBytes = false;
  std::string PathOrBytes;
  static TInput Path(std::string path) { return {false, std::move(path)}; }
  static TInput Bytes(std::string bytes) { return {true, std::move(bytes)}; }
};

// Where a copy goes: a path, or (an empty path) bytes returned in Bytes.
struct TOutput {
  std::string Path;
  std::string Bytes;
  bool ToBytes() const { return Path.empty(); }
};

struct TProtection {
  std::string UserPassword;
  std::string OwnerPassword;  // empty: the user password's
  std::string Strength = "aes-256";  // aes-256 (256), aes-128, 128 or 40
  // Names of the rights granted: print, print-low, modify, copy, annotate, fill-forms,
  // accessibility, assemble, or all / none. None given: all.
  std::optional<std::vector<std::string>> Allow;
};

// Called with the percentage done of a copy when it changes, on the thread that runs it; false
// stops the copy (a Cancelled failure; nothing is written).
using TProgress = std::function<bool(int32_t percent)>;

TFailure Encrypt(const TInput& input, TOutput& output, const TProtection& protection, const TProgress& progress = {});
TFailure Decrypt(const TInput& input, TOutput& output, const std::string& password, const TProgress& progress = {});
// A copy of an encrypted input under a new protection, given its user or owner password;
// nothing decrypted is written.
TFailure Reprotect(const TInput& input, TOutput& output, const std::string& password, const TProtection& protection,
                   const TProgress& progress = {});

// The facts `parvex-cli info --json` prints, as that JSON text (the same keys). An encryption
// that is not handled is no failure: its facts say so ("supported": false).
TFailure InfoJson(const TInput& input, const std::optional<std::string>& password, std::string& json);

// Which password this is: "user", "owner", "both", "incorrect" or "not encrypted".
TFailure Verify(const TInput& input, const std::string& password, std::string& verdict);

// Changes of information entries, in order: a key (without the solidus) and its UTF-8 value,
// or none to remove the entry. Dates (CreationDate, ModDate) may be given in ISO 8601.
using TInfoChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;
TFailure SetInfo(const TInput& input, TOutput& output, const TInfoChanges& changes);

}  // namespace parvexops

#include "ParvexOps.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <sstream>

#include "Commands.h"
#include "PasswordText.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/platform/uPlatform.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/syntax/uPDFExtra.h"

namespace parvexops {

namespace {

TFailure Fail(TFailureKind kind, std::string message, int32_t code = 0) { return {kind, code, std::move(message)}; }

// An input as the library reads it: a path as it is, bytes through a file of the temporary
// folder that no name leads to (read by the name of its descriptor), gone when this goes.
class TInputFile {
 public:
  explicit TInputFile(const TInput& input) {
    if (!input.IsBytes) {
      FName = input.PathOrBytes;
      return;
    }
    FHandle = platform::MakeNamelessFile(platform::TempFolder());
    if (FHandle < 0) {
      FError = errno;
      return;
    }
    const std::string& bytes = input.PathOrBytes;
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t put = ::write(FHandle, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        FError = put < 0 ? errno : EIO;
        return;
      }
      done += static_cast<size_t>(put);
    }
    FName = "/dev/fd/" + std::to_string(FHandle);
  }
  ~TInputFile() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  const std::string& Name() const { return FName; }
  // How the bytes could not be kept; none for a path.
  TFailure Problem() const {
    if (!FError) return {};
    TFailure failure =
        Fail(TFailureKind::Io, std::string("cannot keep the bytes in a temporary file: ") + std::strerror(FError));
    failure.SystemError = FError;
    return failure;
  }
  // The input as messages name it.
  std::string Shown(const TInput& input) const { return input.IsBytes ? "(bytes)" : input.PathOrBytes; }

 private:
  std::string FName;
  int FHandle = -1;
  int FError = 0;
};

// Runs a copy to a path, or to bytes through a file that never has a name.
TFailure CopyTo(TOutput& output, const std::function<TFailure(const std::string& target)>& copy) {
  if (!output.ToBytes()) return copy(output.Path);
  platform::TKeptCopy kept;
  TFailure failure = copy(kept.Target());
  if (failure) return failure;
  if (!kept.Read(output.Bytes)) {
    const int error = errno;
    failure = Fail(TFailureKind::Io, std::string("cannot read the copy back: ") + std::strerror(error));
    failure.SystemError = error;
  }
  return failure;
}

// Hands the copy's progress to the caller; an answer to stop is thrown into the copy, which
// the facade's boundary catches (the copy then fails and writes nothing).
struct TStopRequested {};

class TProgressWatch {
 public:
  TProgressWatch(TNorvex& library, const TProgress& progress) {
    if (!progress) return;
    library.OnProgress = [this, &progress](int32_t percent) {
      if (progress(percent)) return;
      FStopped = true;
      throw TStopRequested();
    };
  }
  // The failure of a copy the caller stopped; none otherwise.
  TFailure Failure() const {
    if (!FStopped) return {};
    return Fail(TFailureKind::Cancelled, "stopped by the caller; nothing was written");
  }

 private:
  bool FStopped = false;
};

TFailure NoMemory() { return Fail(TFailureKind::Other, "not enough memory", TNorvex::kCodeNoMemory); }

std::string Lower(const std::string& text) {
  std::string word;
  for (const char c : text)
    if (c != '-' && c != '_' && c != ' ') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

bool StrengthOf(const std::string& name, int32_t& strength) {
  const std::string word = Lower(name);
  if (word == "40" || word == "rc440") strength = TNorvex::kStrengthRC4_40;
  else if (word == "128" || word == "rc4128") strength = TNorvex::kStrengthRC4_128;
  else if (word == "aes128") strength = TNorvex::kStrengthAES_128;
  else if (word == "256" || word == "aes256" || word == "aes") strength = TNorvex::kStrengthAES_256;
  else return false;
  return true;
}

// The rights named; false, naming the one not known, for a name that is none.
bool RightsOf(const std::optional<std::vector<std::string>>& names, TNorvex::TRights& rights, std::string& unknown) {
  const TNorvex::TRights all{true, true, true, true, true, true, true, true};
  if (!names) return rights = all, true;
  rights = {};
  for (const std::string& name : *names) {
    const std::string word = Lower(name);
    if (word == "all") rights = all;
    else if (word == "none") rights = {};
    else if (word == "print") rights.Print = rights.PrintHighQuality = true;
    else if (word == "printlow") rights.Print = true;
    else if (word == "modify") rights.Modify = true;
    else if (word == "copy") rights.Copy = true;
    else if (word == "annotate") rights.Annotate = true;
    else if (word == "fillforms") rights.FillForms = true;
    else if (word == "accessibility") rights.Accessibility = true;
    else if (word == "assemble") rights.Assemble = true;
    else return unknown = name, false;
  }
  return true;
}

// Loads the input into the library; a failure for one that is missing or no PDF.
TFailure Load(TNorvex& library, const TInput& input) {
  if (input.IsBytes) {
    if (library.LoadFromString(input.PathOrBytes) == 1) return {};
  } else {
    if (!platform::FileExists(input.PathOrBytes))
      return Fail(TFailureKind::Io, input.PathOrBytes + ": cannot open the file: " + std::strerror(ENOENT),
                  TNorvex::kCodeInputUnopened);
    if (library.LoadFromFile(input.PathOrBytes) == 1) return {};
  }
  if (library.LastErrorCode() == TNorvex::kCodeNoMemory) return NoMemory();
  if (library.LastErrorCode() == TNorvex::kCodeInternal) return FailureOf(library, input.IsBytes ? "(bytes)" : input.PathOrBytes);
  const std::string shown = input.IsBytes ? "(bytes)" : input.PathOrBytes;
  return Fail(TFailureKind::Damaged, shown + ": the file is not a PDF file or is damaged beyond reading",
              TNorvex::kCodeDamaged);
}

// The failure info's JSON or messages name: by the tool's exit status.
TFailureKind KindOfExitStatus(int status) {
  switch (status) {
    case 2: return TFailureKind::Invalid;
    case 3: return TFailureKind::WrongPassword;
    case 4: return TFailureKind::Damaged;
    case 5: return TFailureKind::Io;
    case 6: return TFailureKind::Unsupported;
    default: return TFailureKind::Other;
  }
}

}  // namespace

// What a facade code says of the call, with the system's reason for a file that could not be
// read or written and what the library warned of.
TFailure FailureOf(const TNorvex& library, const std::string& what) {
  const int32_t code = library.LastErrorCode();
  TFailureKind kind = KindOfCode(code);
  if (kind == TFailureKind::None) kind = TFailureKind::Other;
  std::string message = what + ": " + library.LastErrorMessage();
  int system = 0;
  if (kind == TFailureKind::Io) {
    system = platform::LastSystemError();
    if (system) message += std::string(" (") + std::strerror(system) + ")";
  }
  for (const std::string& warning : library.Warnings()) message += "; " + warning;
  TFailure failure = Fail(kind, message, code);
  failure.SystemError = system;
  return failure;
}

TFailureKind KindOfCode(int32_t code) {
  switch (code) {
    case TNorvex::kCodeNone: return TFailureKind::None;
    case TNorvex::kCodeWrongPassword:
    case TNorvex::kCodeNotRecipient:
    case TNorvex::kCodeKeyUnreadable: return TFailureKind::WrongPassword;
    case TNorvex::kCodeDamaged:
    case TNorvex::kCodeCopyUnsound:
    case TNorvex::kCodeKeyDamaged: return TFailureKind::Damaged;
    case TNorvex::kCodeNotStandard:
    case TNorvex::kCodeNotCertificate: return TFailureKind::Unsupported;
    case TNorvex::kCodeInputUnopened:
    case TNorvex::kCodeOutputUnreplaced:
    case TNorvex::kCodeWriteFailed:
    case TNorvex::kCodeSourceChanged: return TFailureKind::Io;
    case TNorvex::kCodeAlreadyEncrypted:
    case TNorvex::kCodeProtectionLocked:
    case TNorvex::kCodeInfoEncrypted: return TFailureKind::State;
    case TNorvex::kCodeBadStrength:
    case TNorvex::kCodeBadPermissions:
    case TNorvex::kCodeInfoItem:
    case TNorvex::kCodeInfoText:
    case TNorvex::kCodeInfoKey:
    case TNorvex::kCodeNoHandle:
    case TNorvex::kCodeNoPage: return TFailureKind::Invalid;
    default: return TFailureKind::Other;
  }
}

namespace {

// The strength, rights and passwords (as the strength wants their bytes) of a new protection.
TFailure NewProtection(const TProtection& protection, int32_t& strength, TNorvex::TRights& rights, std::string& user,
                       std::string& owner) {
  if (!StrengthOf(protection.Strength, strength))
    return Fail(TFailureKind::Invalid, "the strength must be aes-256 (or 256), aes-128, 128 or 40, not '" +
                                           protection.Strength + "'");
  std::string unknown;
  if (!RightsOf(protection.Allow, rights, unknown))
    return Fail(TFailureKind::Invalid, "'" + unknown + "' is no right (print, print-low, modify, copy, annotate, "
                                       "fill-forms, accessibility, assemble, all, none)");
  std::string problem;
  if (!passwordtext::ForNewFile(protection.UserPassword, strength, user, problem))
    return Fail(TFailureKind::Invalid, "user password: " + problem);
  if (!passwordtext::ForNewFile(protection.OwnerPassword, strength, owner, problem))
    return Fail(TFailureKind::Invalid, "owner password: " + problem);
  return {};
}

// Runs a copy with a library of its own, to a path or to bytes: done, stopped by the caller,
// or the library's failure.
TFailure RunCopy(const TInput& input, const TInputFile& in, TOutput& output, const TProgress& progress,
                 const std::function<int32_t(TNorvex& library, const std::string& target)>& copy) {
  return CopyTo(output, [&](const std::string& target) -> TFailure {
    TNorvex library;
    const TProgressWatch watch(library, progress);
    if (copy(library, target) == 1) return {};
    if (TFailure stopped = watch.Failure()) return stopped;
    return FailureOf(library, in.Shown(input));
  });
}

// Calls open with each form the password may have been hashed in, until one is not refused as
// wrong; open's last result.
int32_t WithPasswordForms(const TNorvex& library, const std::string& password,
                          const std::function<int32_t(const std::string& form)>& open) {
  int32_t result = 0;
  passwordtext::TryForms(password, [&](const std::string& form) {
    result = open(form);
    return result == 1 || library.LastErrorCode() != TNorvex::kCodeWrongPassword ? 1 : 0;
  });
  return result;
}

// The tool's commands keep the last failure in one place, so one runs at a time.
std::mutex gToolLock;

}  // namespace

TFailure Encrypt(const TInput& input, TOutput& output, const TProtection& protection, const TProgress& progress) try {
  int32_t strength = 0;
  TNorvex::TRights rights;
  std::string user, owner;
  if (TFailure failure = NewProtection(protection, strength, rights, user, owner)) return failure;
  const TInputFile in(input);
  if (TFailure failure = in.Problem()) return failure;
  return RunCopy(input, in, output, progress, [&](TNorvex& library, const std::string& target) {
    return library.EncryptFile(in.Name(), target, owner, user, strength, library.Permissions(rights));
  });
} catch (const std::bad_alloc&) {
  return NoMemory();
}

TFailure Decrypt(const TInput& input, TOutput& output, const std::string& password, const TProgress& progress) try {
  const TInputFile in(input);
  if (TFailure failure = in.Problem()) return failure;
  return RunCopy(input, in, output, progress, [&](TNorvex& library, const std::string& target) {
    return WithPasswordForms(library, password,
                             [&](const std::string& form) { return library.DecryptFile(in.Name(), target, form); });
  });
} catch (const std::bad_alloc&) {
  return NoMemory();
}

TFailure Reprotect(const TInput& input, TOutput& output, const std::string& password, const TProtection& protection,
                   const TProgress& progress) try {
  int32_t strength = 0;
  TNorvex::TRights rights;
  std::string user, owner;
  if (TFailure failure = NewProtection(protection, strength, rights, user, owner)) return failure;
  const TInputFile in(input);
  if (TFailure failure = in.Problem()) return failure;
  return RunCopy(input, in, output, progress, [&](TNorvex& library, const std::string& target) {
    return WithPasswordForms(library, password, [&](const std::string& form) {
      return library.ReprotectFile(in.Name(), target, form, owner, user, strength, library.Permissions(rights));
    });
  });
} catch (const std::bad_alloc&) {
  return NoMemory();
}

TFailure InfoJson(const TInput& input, const std::optional<std::string>& password, std::string& json) try {
  json.clear();
  // A name the tool would read as an option, or as standard input, is given through its folder.
  std::string file = input.IsBytes ? "-" : input.PathOrBytes;
  if (!input.IsBytes && !file.empty() && file[0] == '-') file = "./" + file;
  std::vector<std::string> argv = {"info", file, "--json", "--quiet"};
  if (password) argv.push_back("--password=" + *password);
  cli::PasswordSource none;
  none.ReadFile = [](const std::string&) { return std::string(); };
  none.IsInteractive = [] { return false; };
  none.Prompt = [](const std::string&) { return std::string(); };
  none.Environment = [](const std::string&) { return std::optional<std::string>(); };
  std::istringstream bytes(input.IsBytes ? input.PathOrBytes : std::string());
  std::ostringstream out, err;
  int status;
  {
    const std::lock_guard<std::mutex> hold(gToolLock);
    status = cli::RunCli(argv, out, err, none, &bytes);
  }
  json = out.str();
  // The facts are printed whenever they could be read (also of an encryption not handled);
  // otherwise the JSON holds only the error.
  if (status == 0 || (json.find("\"error\":") == std::string::npos && !json.empty())) return {};
  std::string message = err.str();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (const size_t cut = message.find('\n'); cut != std::string::npos) message.resize(cut);
  const std::string program = "parvex-cli: ";
  if (message.rfind(program, 0) == 0) message.erase(0, program.size());
  if (message.rfind("info: ", 0) == 0) message.erase(0, 6);
  json.clear();
  return Fail(KindOfExitStatus(status), message.empty() ? "the facts could not be read" : message);
} catch (const std::bad_alloc&) {
  return NoMemory();
}

TFailure Verify(const TInput& input, const std::string& password, std::string& verdict) try {
  verdict.clear();
  TNorvex library;
  if (TFailure failure = Load(library, input)) return failure;
  const int32_t answer = passwordtext::TryForms(password, [&](const std::string& form) {
    return library.SetPassword(form);
  });
  switch (answer) {
    case TNorvex::kPasswordUser: verdict = "user"; break;
    case TNorvex::kPasswordOwner: verdict = "owner"; break;
    case TNorvex::kPasswordBoth: verdict = "both"; break;
    case TNorvex::kPasswordNotEncrypted: verdict = "not encrypted"; break;
    case TNorvex::kPasswordUnsupported:
      return Fail(TFailureKind::Unsupported, "the encryption is not handled: " + library.EncryptionProblem());
    default:
      if (library.LastErrorCode() == TNorvex::kCodeKeyDamaged) return FailureOf(library, "the password");
      verdict = "incorrect";
  }
  return {};
} catch (const std::bad_alloc&) {
  return NoMemory();
}

TFailure SetInfo(const TInput& input, TOutput& output, const TInfoChanges& changes) try {
  TNorvex library;
  if (TFailure failure = Load(library, input)) return failure;
  if (library.Encrypted() != TNorvex::kKindNone)
    return Fail(TFailureKind::State, "the file is encrypted: decrypt it first", TNorvex::kCodeInfoEncrypted);
  for (const auto& [key, value] : changes) {
    int32_t done;
    if (!value) {
      done = library.RemoveInfoValue(key);
    } else {
      std::string text = *value;
      if ((key == "CreationDate" || key == "ModDate") && text.rfind("D:", 0) != 0) {
        text = Iso8601ToPdfDate(*value);
        if (text.empty())
          return Fail(TFailureKind::Invalid, key + " must be a date such as 2024-05-01 or 2024-05-01T12:30:00+02:00");
      }
      done = library.SetInfoValue(key, text);
    }
    if (done != 1 && library.LastErrorCode() != TNorvex::kCodeNone) return FailureOf(library, key);
  }
  return CopyTo(output, [&](const std::string& target) -> TFailure {
    if (library.SaveToFile(target) == 1) return {};
    return FailureOf(library, output.ToBytes() ? "(bytes)" : output.Path);
  });
} catch (const std::bad_alloc&) {
  return NoMemory();
}

}  // namespace parvexops

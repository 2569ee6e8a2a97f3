#include "Commands.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>

#include "Batch.h"
#include "Help.h"
#include "Json.h"
#include "PasswordText.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/platform/uPlatform.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecret.h"
#include "pdf/syntax/uPDFExtra.h"
#include "pdf/syntax/uPDFText.h"

namespace cli {

namespace {

const char* kProgram = "parvex-cli";

// The information items in facade order, with their option and JSON names.
struct InfoItem {
  int Index;
  const char* Option;
  const char* Label;
  const char* Key;  // in the information dictionary; none for the version
};
constexpr InfoItem kInfoItems[] = {
    {0, "version", "PDF version", ""},      {1, "author", "Author", "Author"},
    {2, "title", "Title", "Title"},         {3, "subject", "Subject", "Subject"},
    {4, "keywords", "Keywords", "Keywords"}, {5, "creator", "Creator", "Creator"},
    {6, "producer", "Producer", "Producer"},
};

// The shape of info's JSON: raised whenever a key changes meaning or goes away.
constexpr int kInfoSchema = 2;

// Whether a locked file hides the item: the information dictionary is encrypted, but the
// version stands in the file's header, readable without a password.
bool NeedsPassword(const InfoItem& item, bool locked) { return locked && item.Index != 0; }

// The permissions as the window shows them, with the security item that answers each.
struct PermissionItem {
  int Item;
  const char* Key;
  const char* Label;
};
constexpr PermissionItem kPermissionItems[] = {
    {TNorvex::kItemPrint, "print", "Printing"},
    {TNorvex::kItemModify, "modify", "Changing the document"},
    {TNorvex::kItemCopy, "copy", "Content copying and extraction"},
    {TNorvex::kItemAnnotate, "annotate", "Authoring comments and form fields"},
    {TNorvex::kItemFillForms, "fill_forms", "Signing and filling in form fields"},
    {TNorvex::kItemAccessibility, "accessibility", "Content accessibility"},
    {TNorvex::kItemAssemble, "assemble", "Document assembly"},
};

// The last failure a command reported: what --json prints in place of its result. One per
// thread, as a batch runs commands on several at once.
struct TFailure {
  int32_t Code = 0;  // the library's result code; 0 when the failure was not the library's
  int Status = kExitOk;
  std::string Message;
  bool ResultPrinted = false;  // the command's JSON result is out, the failure noted in it
};
thread_local TFailure gFailure;

int Fail(std::ostream& err, const std::string& file, const std::string& reason, int status, int32_t code = 0) {
  err << kProgram << ": " << file << ": " << reason << "\n";
  gFailure = {code, status, file + ": " + reason, false};
  return status;
}

// A failure for a library result code, in words; the number goes to --json output only.
int FailCode(std::ostream& err, const std::string& file, int32_t code, const std::string& reason = "") {
  return Fail(err, file, ResultCodeText(code) + reason, ExitStatusForCode(code), code);
}

// A failure with the library's last code, in its own words.
int FailLastCode(std::ostream& err, const std::string& file, const TNorvex& library, const std::string& reason = "") {
  const int32_t code = library.LastErrorCode();
  const std::string message = library.LastErrorMessage();
  if (message.empty()) return FailCode(err, file, code, reason);
  return Fail(err, file, message + reason, ExitStatusForCode(code), code);
}

// What the library had to repair in the files it read for one command, each said once.
class TRepairNotes {
 public:
  TRepairNotes(TNorvex& library, const Args& args) : FLibrary(library) { library.AllowRepair = !args.Has("no-repair"); }
  // Takes the warnings of the library's last operation.
  void Collect() {
    FRepaired = FRepaired || FLibrary.Repaired();
    for (const std::string& warning : FLibrary.Warnings())
      if (std::find(FWarnings.begin(), FWarnings.end(), warning) == FWarnings.end()) FWarnings.push_back(warning);
  }
  // One line per warning not printed before on the error stream.
  void Print(std::ostream& err, const std::string& file) {
    Collect();
    for (; FPrinted < FWarnings.size(); ++FPrinted)
      err << kProgram << ": warning: " << file << ": " << FWarnings[FPrinted] << "\n";
  }
  // The reason a file could not be read at all, in brackets; empty when none was given.
  std::string Reason() {
    Collect();
    return FWarnings.empty() ? std::string() : " (" + FWarnings.back() + ")";
  }
  bool Repaired() const { return FRepaired; }
  const std::vector<std::string>& Warnings() const { return FWarnings; }

 private:
  TNorvex& FLibrary;
  bool FRepaired = false;
  std::vector<std::string> FWarnings;
  size_t FPrinted = 0;
};

// A JSON object whose members keep the order they were added in; values are JSON text.
class TJsonObject {
 public:
  void Add(const std::string& key, const std::string& value) { FMembers.emplace_back(key, value); }
  // The value of a member added before; null when there is none.
  std::string Get(const std::string& key) const {
    for (const auto& [name, value] : FMembers)
      if (name == key) return value;
    return "null";
  }
  // The object with one member a line, indented for the nesting level it stands at.
  std::string Text(int indent) const {
    if (FMembers.empty()) return "{}";
    const std::string inner(static_cast<size_t>(indent) + 2, ' ');
    std::string text = "{";
    for (size_t i = 0; i < FMembers.size(); ++i)
      text += (i ? ",\n" : "\n") + inner + JsonString(FMembers[i].first) + ": " + FMembers[i].second;
    return text + "\n" + std::string(static_cast<size_t>(indent), ' ') + "}";
  }

 private:
  std::vector<std::pair<std::string, std::string>> FMembers;
};

// A measurement in the shortest form that reads back exactly ("612", "595.28").
std::string Measure(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The file's modification time, local, as "YYYY-MM-DD hh:mm:ss"; empty when it cannot be read.
std::string LocalTimeText(const std::string& file) {
  platform::TDateTime t;
  if (!platform::FileModified(file, t)) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  return buf;
}

// The name pdfinfo gives a page size, either way up: letter within a point, or A0 to A6, whose
// heights run from the fourth root of two metres down by a factor of the square root of two, when
// each side is within 1 percent of the size's and the area within half a percent; empty for any
// other size.
std::string PaperName(double width, double height) {
  const double shorter = std::min(width, height), longer = std::max(width, height);
  if (std::fabs(shorter - 612) < 1 && std::fabs(longer - 792) < 1) return "letter";
  double isoLonger = std::sqrt(std::sqrt(2.0)) * 7200 / 2.54, isoShorter = isoLonger / std::sqrt(2.0);
  for (int size = 0; size <= 6; ++size) {
    if (std::fabs(shorter / isoShorter - 1) < 0.01 && std::fabs(longer / isoLonger - 1) < 0.01 &&
        std::fabs(shorter * longer / (isoShorter * isoLonger) - 1) < 0.005)
      return "A" + std::to_string(size);
    isoLonger = isoShorter;
    isoShorter /= std::sqrt(2.0);
  }
  return "";
}

// A page size as pdfinfo prints it: "612 x 792 pts (letter)".
std::string PageSizeText(double width, double height) {
  const std::string paper = PaperName(width, height);
  return Measure(width) + " x " + Measure(height) + " pts" + (paper.empty() ? "" : " (" + paper + ")");
}

// The file's modification time in ISO 8601 with the local zone's offset
// ("2026-12-13T14:26:08+01:00"); empty when it cannot be read.
std::string IsoModified(const std::string& file) {
  struct stat info;
  if (file == "-" || ::stat(file.c_str(), &info) != 0) return "";
  struct tm local {};
  if (!::localtime_r(&info.st_mtime, &local)) return "";
  const long offset = local.tm_gmtoff / 60;
  const long hours = (offset < 0 ? -offset : offset) / 60, minutes = (offset < 0 ? -offset : offset) % 60;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', hours, minutes);
  return buf;
}

// Progress of the facade's long operations, drawn as a bar on a terminal.
class ProgressHook {
 public:
  ProgressHook(TNorvex& library, const Args& args, const char* label)
      : FLibrary(library), FBar(!args.Has("quiet") && StderrIsTerminal(), label) {
    FLibrary.OnProgress = [this](int32_t percent) { FBar.Update(percent); };
  }
  ~ProgressHook() {
    FLibrary.OnProgress = nullptr;
    FBar.Finish();
  }

 private:
  TNorvex& FLibrary;
  ProgressBar FBar;
};

// How a file named on the command line is called in messages.
std::string Shown(const std::string& file) { return file == "-" ? "(standard input)" : file; }
std::string ShownOutput(const std::string& file) { return file == "-" ? "(standard output)" : file; }

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// An input that can be read: it exists, is not a folder, and opens for reading.
void CheckInput(const std::string& file) {
  if (file == "-") return;
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) throw FileError{file, WithReason("cannot open the file", errno)};
  if (S_ISDIR(info.st_mode)) throw FileError{file, WithReason("cannot open the file", EISDIR)};
  const int handle = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) throw FileError{file, WithReason("cannot open the file", errno)};
  ::close(handle);
  if (!S_ISREG(info.st_mode)) throw FileError{file, "cannot open the file: it is not a regular file (give '-' to read standard input)"};
}

// An output that may be replaced: a regular file (or none yet) in a folder that can be
// written; a read-only file only when forced. "-" is standard output, refused when it is a
// terminal unless forced. Devices, FIFOs and sockets are refused: writing
// a copy means renaming a new file over the name, which would put a plain file in their place.
void CheckOutput(const std::string& file, bool force, const std::ostream& out) {
  if (file == "-") {
    // A PDF's bytes would garble a terminal: only when asked for.
    if (!force && &out == &std::cout && ::isatty(STDOUT_FILENO) == 1)
      throw UsageError{"will not write a PDF file to a terminal: redirect standard output (> file, | program) or "
                       "give --force"};
    return;
  }
  struct stat info;
  if (::stat(file.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw FileError{file, WithReason("cannot write the file", EISDIR)};
    if (!S_ISREG(info.st_mode))
      throw FileError{file, "will not replace a device, FIFO or socket with a file (give '-' to write to standard output)"};
    // errno tells only after access failed; a file without write bits was not asked about.
    const bool writeBits = (info.st_mode & 0222) != 0;
    if (!writeBits || ::access(file.c_str(), W_OK) != 0) {
      const int error = writeBits ? errno : 0;
      if (error == EROFS) throw FileError{file, WithReason("cannot write the file", EROFS)};
      // Another user's file: replacing it needs only the folder, as for a read-only one.
      if (!force && error == EACCES)
        throw FileError{file, WithReason("cannot write the file", EACCES) + "; give --force to replace it"};
      if (!force) throw FileError{file, "the file is read-only; give --force to replace it"};
    }
  } else if (errno != ENOENT) {
    throw FileError{file, WithReason("cannot write the file", errno)};
  }
  const std::string folder = FolderOf(file);
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw FileError{file, WithReason("cannot write the file in the folder " + folder, errno)};
}

// Letters and digits from the system's random source.
std::string RandomLetters(int count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string letters;
  for (int i = 0; i < count; ++i) letters += kAlphabet[pick(random)];
  return letters;
}

// Standard input kept whole in a file of the temporary folder that no name leads to, readable
// by its owner alone and gone however the program ends; the library reads it through the
// name of its descriptor.
class TInputSpool {
 public:
  TInputSpool() : FHandle(platform::MakeNamelessFile(platform::TempFolder())) {
    if (FHandle < 0) throw FileError{platform::TempFolder(), WithReason("cannot make a temporary file", errno)};
  }
  ~TInputSpool() { ::close(FHandle); }
  TInputSpool(const TInputSpool&) = delete;
  TInputSpool& operator=(const TInputSpool&) = delete;
  std::string Name() const { return "/dev/fd/" + std::to_string(FHandle); }
  // Copies a stream into the file.
  void Fill(std::istream& in) {
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      const char* at = buffer;
      for (std::streamsize left = in.gcount(); left > 0;) {
        const ssize_t put = ::write(FHandle, at, static_cast<size_t>(left));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw FileError{"-", WithReason("cannot keep standard input in a temporary file", errno)};
        at += put;
        left -= put;
      }
    }
  }

 private:
  int FHandle;
};

// A copy bound for standard output. The library writes it to a name in the temporary folder
// that nothing stands at until the copy is complete, its files made for their owner alone
// meanwhile; the copy is then opened, unlinked at once and streamed. An interruption removes
// the name.
class TOutputSpool {
 public:
  TOutputSpool() : FName(platform::TempFolder() + ".parvex-out-" + RandomLetters(12)) {
    platform::RegisterTempFile(FName);
  }
  ~TOutputSpool() {
    if (!FDelivered) ::unlink(FName.c_str());
    platform::UnregisterTempFile(FName);
  }
  TOutputSpool(const TOutputSpool&) = delete;
  TOutputSpool& operator=(const TOutputSpool&) = delete;
  const std::string& Name() const { return FName; }
  // Streams the copy to out; 0, or the system's reason out could not be written.
  int Deliver(std::ostream& out) {
    const int handle = ::open(FName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int openError = errno;
    ::unlink(FName.c_str());
    FDelivered = true;
    if (handle < 0) throw FileError{"(standard output)", WithReason("cannot read the copy back", openError)};
    char buffer[1 << 16];
    int error = 0;
    for (;;) {
      const ssize_t got = ::read(handle, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      errno = 0;
      if (!out.write(buffer, got)) {
        error = errno ? errno : EIO;
        break;
      }
    }
    ::close(handle);
    if (error == 0) {
      errno = 0;
      if (!out.flush()) error = errno ? errno : EIO;
    }
    return error;
  }

 private:
  std::string FName;
  bool FDelivered = false;
  platform::TOwnerOnlyFiles FOwnerOnly;
};

// The name the library reads an input by: standard input, when it is a regular file, by its
// descriptor; otherwise kept whole in a temporary file first.
class TInputName {
 public:
  TInputName(const std::string& file, std::istream& in) : FName(file) {
    if (file != "-") return;
    struct stat info;
    if (&in == &std::cin && ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
      FName = "/dev/stdin";
      return;
    }
    FSpool = std::make_unique<TInputSpool>();
    FSpool->Fill(in);
    FName = FSpool->Name();
  }
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
  std::unique_ptr<TInputSpool> FSpool;
};

// The name the library writes an output to: for "-" a temporary one, streamed to standard
// output only once the copy is complete.
class TOutputName {
 public:
  explicit TOutputName(const std::string& file) : FName(file) {
    if (file != "-") return;
    FSpool = std::make_unique<TOutputSpool>();
    FName = FSpool->Name();
  }
  const std::string& Name() const { return FName; }
  // Streams a copy meant for standard output there; 0, or the reason it could not be written.
  int Deliver(std::ostream& out) const { return FSpool ? FSpool->Deliver(out) : 0; }

 private:
  std::string FName;
  std::unique_ptr<TOutputSpool> FSpool;
};

// A copy that standard output did not take (its reader went away, say); nothing is left behind.
int FailDelivery(std::ostream& err, int error) {
  err << kProgram << ": (standard output): " << WithReason("cannot write the copy", error)
      << (error == EPIPE ? " (its reader closed it)" : "") << "; nothing is left behind\n";
  return error == EPIPE ? kExitBrokenPipe : kExitIo;
}

// The system's reason for the last failed write, as ": reason"; empty when there is none.
std::string SystemReason() {
  const int error = platform::LastSystemError();
  return error ? std::string(": ") + std::strerror(error) : std::string();
}

// A strength of EncryptFile as the tool names it after a copy.
std::string StrengthText(int32_t strength) {
  switch (strength) {
    case TNorvex::kStrengthRC4_40: return "RC4 40-bit";
    case TNorvex::kStrengthRC4_128: return "RC4 128-bit";
    case TNorvex::kStrengthAES_128: return "AES 128-bit";
    default: return "AES 256-bit";
  }
}

// How a copy writes the objects its source keeps in object streams (--object-streams).
TNorvex::TObjectStreams ObjectStreamsOption(const Args& args) {
  const std::string mode = args.Get("object-streams").value_or("preserve");
  if (mode == "preserve") return TNorvex::TObjectStreams::Preserve;
  if (mode == "disable") return TNorvex::TObjectStreams::Disable;
  if (mode == "generate") return TNorvex::TObjectStreams::Generate;
  throw UsageError{"--object-streams must be preserve, generate or disable"};
}

// A failure of an operation given a key or certificates: a key or certificate that cannot be
// read is named with what is wrong with it.
int FailKey(std::ostream& err, const std::string& file, const TNorvex& library) {
  const int32_t code = library.LastErrorCode();
  if (code == TNorvex::kCodeKeyUnreadable && !library.Warnings().empty())
    return Fail(err, file, library.Warnings().back(), ExitStatusForCode(code), code);
  return FailLastCode(err, file, library);
}

// A failed copy: the file the code is about, what failed and, for a file that could not be
// opened or written, the system's reason.
int FailCopy(std::ostream& err, TNorvex& library, TRepairNotes& notes, const std::string& in,
             const std::string& inputName, const std::string& outFile) {
  const int32_t code = library.LastErrorCode() ? library.LastErrorCode() : TNorvex::kCodeWriteFailed;
  // The code also covers files under another security handler; a plain file is told apart.
  if (code == TNorvex::kCodeNotStandard) {
    TNorvex probe;
    if (probe.LoadFromFile(inputName) == 1 && probe.Encrypted() == TNorvex::kKindNone)
      return Fail(err, Shown(in), "the file is not encrypted; there is nothing to decrypt", kExitState, code);
    TNorvex::TCertificateFacts facts;
    if (probe.CertificateInfo(inputName, nullptr, facts) == 1)
      return Fail(err, Shown(in), "the file is protected for certificates, not by a password: give a recipient's "
                                  "private key (--key)", kExitState, code);
  }
  if (code == TNorvex::kCodeKeyUnreadable) return FailKey(err, Shown(in), library);
  // A write the system refused (a full disk, say) is the output's failure, whatever else 403 covers.
  if (code == TNorvex::kCodeWriteFailed && platform::LastSystemError() != 0)
    return Fail(err, ShownOutput(outFile), "cannot write the file" + SystemReason(), kExitIo, code);
  const bool aboutOutput = code == TNorvex::kCodeOutputUnreplaced || code == TNorvex::kCodeWriteFailed;
  const bool aboutSystem = aboutOutput || code == TNorvex::kCodeInputUnopened;
  const std::string reason = code == TNorvex::kCodeDamaged ? notes.Reason() : aboutSystem ? SystemReason() : "";
  const std::string file = aboutOutput ? ShownOutput(outFile) : Shown(in);
  if (library.LastErrorCode() == TNorvex::kCodeNone) return FailCode(err, file, code, reason);
  return FailLastCode(err, file, library, reason);
}

// The steps encrypt and decrypt share: IN and OUT (the first two arguments) checked and named
// for the library (standard input and output through temporary files), the copy made by run
// (from the library's input name to its output name) under a progress bar, and its failure
// reported; once it succeeded, the copy is delivered and what the library repaired printed.
// prepare, when given, runs first with the library's input name (it may refuse the command line).
int RunCopy(const Args& args, std::ostream& out, std::ostream& err, std::istream& stdIn,
            TNorvex::TObjectStreams objectStreams, const char* label,
            const std::function<int32_t(TNorvex&, const std::string&, const std::string&)>& run,
            const std::function<void(const std::string&)>& prepare = {}) {
  const std::string& in = args.Positional()[0];
  const std::string& outFile = args.Positional()[1];
  CheckInput(in);
  CheckOutput(outFile, args.Has("force"), out);
  if (in != "-" && outFile != "-" && platform::SameFile(in, outFile))
    throw UsageError{"IN and OUT are the same file (" + outFile + "); write the copy to another file"};
  TNorvex library;
  TRepairNotes notes(library, args);
  library.ObjectStreams = objectStreams;
  library.PasswordForms = passwordtext::OpeningForms;
  const TInputName input(in, stdIn);
  if (prepare) prepare(input.Name());
  const TOutputName output(outFile);
  int32_t result;
  {
    ProgressHook progress(library, args, label);
    platform::ClearSystemError();
    result = run(library, input.Name(), output.Name());
  }
  if (result != 1 || library.LastErrorCode() != 0) return FailCopy(err, library, notes, in, input.Name(), outFile);
  if (const int error = output.Deliver(out)) return FailDelivery(err, error);
  notes.Print(err, Shown(in));
  return kExitOk;
}

// A person typing a password at the prompt gets this many tries.
constexpr int kPromptAttempts = 2;
const char* const kTryAgain = "The password was not accepted; try again: ";

// Whether the password comes from the terminal's prompt: no option gives it.
bool Prompted(const Args& args, const PasswordSource& passwords) {
  return !args.Has("password") && !args.Has("password-file") && !args.Has("password-env") &&
         passwords.IsInteractive();
}

// The strength --strength names: its words in any case, with or without '-' or '_' (aes-256,
// AES256, aes_256, 256; aes-128; 128 or rc4-128; 40 or rc4-40).
int32_t StrengthOption(const Args& args) {
  const std::optional<std::string> given = args.Get("strength");
  if (!given) return TNorvex::kStrengthAES_256;
  std::string word;
  for (const char c : *given)
    if (c != '-' && c != '_' && c != ' ') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "40" || word == "rc440") return TNorvex::kStrengthRC4_40;
  if (word == "128" || word == "rc4128") return TNorvex::kStrengthRC4_128;
  if (word == "aes128") return TNorvex::kStrengthAES_128;
  if (word == "256" || word == "aes256" || word == "aes") return TNorvex::kStrengthAES_256;
  throw UsageError{"--strength must be aes-256 (or 256), aes-128, 128 or 40, not '" + *given + "'"};
}

// An owner password no one knows: 32 letters and digits from the system's random source.
std::string RandomPassword() { return RandomLetters(32); }

// What encrypt knows of an encrypted input opened with its password (--password): whether it
// is encrypted at all, and the rights it grants, which a copy without --allow keeps.
struct TProtectedInput {
  bool Opened = false;
  bool Encrypted = false;
  Rights Granted;
};

// Opens the input with each form the typed password may have been hashed in; not Opened when
// none opens it (the copy then fails as the password's fault, or the file's).
TProtectedInput ReadProtectedInput(const std::string& input, const std::string& typed) {
  TProtectedInput found;
  TNorvex probe;
  probe.PasswordForms = passwordtext::OpeningForms;
  const int32_t handle = probe.DAOpenFile(input, typed);
  if (handle == 0) return found;
  found.Opened = probe.DAGetRights(handle, found.Granted) == 1;
  found.Encrypted = probe.DAIsEncrypted(handle) == 1;
  probe.DACloseFile(handle);
  return found;
}

// A copy of a signed file: the change of protection changes the bytes its signatures cover.
void WarnSignaturesLost(std::ostream& err, const std::string& outFile, int32_t signatures, const char* change) {
  if (signatures <= 0) return;
  err << kProgram << ": warning: " << ShownOutput(outFile) << ": the input holds " << signatures
      << (signatures == 1 ? " signature, which" : " signatures, which") << " will no longer verify in the copy ("
      << change << " changes the signed bytes)\n";
}

// ---- certificate security

// Whether a password option of the input (--password, -file, -env) is given.
bool InputPasswordGiven(const Args& args) {
  return args.Has("password") || args.Has("password-file") || args.Has("password-env");
}

// The private key --key names: a PKCS#12 file, or a PEM key with its certificate (--cert), and
// the passphrase of either (--key-password, -file, -env); none without --key.
std::optional<TNorvex::TKeyFiles> KeyOption(const Args& args, const PasswordSource& passwords) {
  const bool passphrase = args.Has("key-password") || args.Has("key-password-file") || args.Has("key-password-env");
  if (!args.Has("key")) {
    if (args.Has("cert") || passphrase)
      throw UsageError{"--cert and --key-password go with --key (the private key of a certificate-protected file)"};
    return std::nullopt;
  }
  if (InputPasswordGiven(args))
    throw UsageError{"give either a password or --key: a file is protected by one or the other"};
  TNorvex::TKeyFiles files;
  files.KeyFile = *args.Get("key");
  files.CertificateFile = args.Get("cert").value_or("");
  for (const std::string& file : {files.KeyFile, files.CertificateFile})
    if (!file.empty() && !platform::FileExists(file)) throw UsageError{"cannot open the file " + file};
  std::optional<std::string> typed = ReadPassword(args, "key-password", "", passwords, TAsk::Never);
  if (typed) {
    files.Passphrase = *typed;
    WipeBytes(typed->data(), typed->capacity());
  }
  return files;
}

// The recipients of --recipient CERT: each with the rights of --allow, or its own when written
// CERT=LIST (a value that is not itself a file, split at its last '=').
std::vector<TNorvex::TRecipientFile> RecipientsOption(const Args& args, const Rights& rights) {
  std::vector<TNorvex::TRecipientFile> recipients;
  TNorvex library;
  for (const std::string& value : args.GetAll("recipient")) {
    TNorvex::TRecipientFile recipient{value, library.Permissions(rights)};
    const size_t eq = value.rfind('=');
    if (!platform::FileExists(value) && eq != std::string::npos && eq > 0) {
      recipient.CertificateFile = value.substr(0, eq);
      recipient.Permissions = library.Permissions(ParseRights(value.substr(eq + 1)));
    }
    if (!platform::FileExists(recipient.CertificateFile))
      throw UsageError{"--recipient: cannot open the certificate file " + recipient.CertificateFile};
    recipients.push_back(recipient);
  }
  return recipients;
}

// encrypt --recipient: a copy only the recipients' private keys open (of a plain IN, or of an
// encrypted IN given its password or --key).
int EncryptForRecipients(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
                         std::istream& stdIn) {
  const std::string& in = args.Positional()[0];
  const std::string& outFile = args.Positional()[1];
  for (const char* option : {"user-password", "user-password-file", "user-password-env", "owner-password",
                             "owner-password-file", "owner-password-env", "random-owner-password"})
    if (args.Has(option))
      throw UsageError{std::string("--recipient protects the copy for certificates: --") + option + " has no place"};
  const int32_t strength = StrengthOption(args);
  if (strength != TNorvex::kStrengthAES_256 && strength != TNorvex::kStrengthAES_128)
    throw UsageError{"a copy for recipients is AES-256 or AES-128 (--strength aes-256 or aes-128)"};
  std::string allowed;
  for (const std::string& list : args.GetAll("allow")) allowed += (allowed.empty() ? "" : ",") + list;
  const std::vector<TNorvex::TRecipientFile> recipients =
      RecipientsOption(args, ParseRights(args.Has("allow") ? allowed : "all"));
  const std::optional<TNorvex::TKeyFiles> key = KeyOption(args, passwords);
  const bool reprotect = InputPasswordGiven(args);
  const std::string typedOld = reprotect ? ReadPassword(args, "password", "", passwords, TAsk::Never).value_or("") : "";
  const int status = RunCopy(
      args, out, err, stdIn, ObjectStreamsOption(args), reprotect || key ? "re-encrypting" : "encrypting",
      [&](TNorvex& library, const std::string& input, const std::string& output) {
        library.EncryptMetadata = !args.Has("cleartext-metadata");
        int32_t result = 0;
        if (key) {
          result = library.ReprotectFileWithKeyForRecipients(input, output, *key, recipients, strength);
        } else if (!reprotect) {
          result = library.EncryptFileForRecipients(input, output, recipients, strength);
        } else {
          result = library.ReprotectFileForRecipients(input, output, typedOld, recipients, strength);
        }
        return result;
      });
  if (status != kExitOk) return status;
  if (outFile != "-")
    out << "encrypted " << Shown(in) << " -> " << outFile << " (certificate, " << StrengthText(strength) << ", "
        << recipients.size() << (recipients.size() == 1 ? " recipient" : " recipients") << ")\n";
  return kExitOk;
}

int Encrypt(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
            std::istream& stdIn) {
  args.Check(2, 2);
  const std::string& in = args.Positional()[0];
  const std::string& outFile = args.Positional()[1];
  CheckOneStandardInputReader(args, {"user-password-file", "owner-password-file", "password-file", "key-password-file"},
                              in == "-");
  if (args.Has("recipient")) return EncryptForRecipients(args, out, err, passwords, stdIn);
  // With a recipient's key, a certificate-protected IN is put under passwords.
  const std::optional<TNorvex::TKeyFiles> key = KeyOption(args, passwords);
  const int32_t strength = StrengthOption(args);
  const bool cleartextMetadata = args.Has("cleartext-metadata");
  if (cleartextMetadata && strength != TNorvex::kStrengthAES_128 && strength != TNorvex::kStrengthAES_256)
    throw UsageError{"--cleartext-metadata needs an AES strength (aes-256 or aes-128): RC4 always encrypts metadata"};
  // With the input's password the copy changes the protection of an encrypted file.
  const bool reprotect = args.Has("password") || args.Has("password-file") || args.Has("password-env");
  std::string typedOld = reprotect ? ReadPassword(args, "password", "", passwords, TAsk::Never).value_or("") : "";
  std::string allowed;
  for (const std::string& list : args.GetAll("allow")) allowed += (allowed.empty() ? "" : ",") + list;
  // Without --allow an encrypted input's rights are kept (read once its input is at hand).
  const bool keepRights = reprotect && !args.Has("allow");
  Rights r = ParseRights(args.Has("allow") ? allowed : "all");
  const TNorvex::TObjectStreams objectStreams = ObjectStreamsOption(args);
  const bool randomOwner = args.Has("random-owner-password");
  if (randomOwner && (args.Has("owner-password") || args.Has("owner-password-file")))
    throw UsageError{"give either --random-owner-password or an owner password, not both"};
  const std::optional<std::string> typedUser =
      ReadPassword(args, "user-password", "User password (empty for none): ", passwords, TAsk::Twice);
  const std::optional<std::string> typedOwner =
      randomOwner ? RandomPassword()
                  : ReadPassword(args, "owner-password", "Owner password: ", passwords, TAsk::Twice);
  if (!typedUser && !typedOwner)
    throw UsageError{"encrypt needs a password: give --user-password or --owner-password (an empty one as "
                     "--user-password ''), a password file, or run it on a terminal to be asked"};
  // A terminal would have been asked for the owner password; without one, restricted rights
  // under an empty owner password would not hold, so the choice is left to the caller.
  const auto checkOwner = [&]() {
    if (typedUser && !typedOwner && Restricted(r))
      throw UsageError{"no owner password was given, and rights are withheld: give --owner-password PW (or '' for "
                       "an empty one, which lets anyone lift them), --owner-password-file F, --owner-password-env "
                       "NAME or --random-owner-password"};
  };
  checkOwner();
  std::string user, owner, problem;
  if (!passwordtext::ForNewFile(typedUser.value_or(""), strength, user, problem))
    throw UsageError{"user password: " + problem};
  if (!passwordtext::ForNewFile(typedOwner.value_or(""), strength, owner, problem))
    throw UsageError{"owner password: " + problem};
  // An input that turns out not to be encrypted is encrypted as any other.
  bool encryptedInput = reprotect;
  const auto readInput = [&](const std::string& input) {
    const TProtectedInput source = ReadProtectedInput(input, typedOld);
    if (!source.Opened) return;
    encryptedInput = source.Encrypted;
    if (!keepRights || !source.Encrypted) return;
    r = source.Granted;
    checkOwner();
  };
  int32_t signatures = 0;
  const int status = RunCopy(
      args, out, err, stdIn, objectStreams, reprotect || key ? "re-encrypting" : "encrypting",
      [&](TNorvex& library, const std::string& input, const std::string& output) {
        library.EncryptMetadata = !cleartextMetadata;
        const int32_t permissions = library.Permissions(r);
        int32_t result = 0;
        if (key) {
          result = library.ReprotectFileWithKey(input, output, *key, owner, user, strength, permissions);
        } else if (!encryptedInput) {
          result = library.EncryptFile(input, output, owner, user, strength, permissions);
        } else {
          result = library.ReprotectFile(input, output, typedOld, owner, user, strength, permissions);
        }
        signatures = library.CopiedSignatures();
        return result;
      },
      reprotect ? std::function<void(const std::string&)>(readInput) : nullptr);
  if (status != kExitOk) return status;
  WarnSignaturesLost(err, outFile, signatures, "encrypting");
  const std::string warning = std::string(kProgram) + ": warning: " + ShownOutput(outFile) + ": ";
  if (strength == TNorvex::kStrengthRC4_40)
    for (const std::string& lost : RightsLostAt40Bits(r))
      err << warning << "40-bit RC4 cannot hold this right apart: " << lost << "\n";
  if (randomOwner)
    err << kProgram << ": note: the owner password is a random one that is not kept; no password lifts the "
        << "restrictions\n";
  else if (owner.empty() && Restricted(r))
    err << warning << "the owner password is empty, so anyone can lift the restrictions (give --owner-password "
        << "or --random-owner-password)\n";
  if (strength == TNorvex::kStrengthRC4_40 || strength == TNorvex::kStrengthRC4_128)
    err << kProgram << ": note: RC4 is a weak cipher; use --strength aes-256 unless a reader needs RC4\n";
  if (outFile != "-")
    out << "encrypted " << Shown(in) << " -> " << outFile << " (" << StrengthText(strength) << ")\n";
  return kExitOk;
}

int Decrypt(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
            std::istream& stdIn) {
  args.Check(2, 2);
  const std::string& in = args.Positional()[0];
  const std::string& outFile = args.Positional()[1];
  CheckOneStandardInputReader(args, {"password-file", "key-password-file"}, in == "-");
  const TNorvex::TObjectStreams objectStreams = ObjectStreamsOption(args);
  if (const std::optional<TNorvex::TKeyFiles> key = KeyOption(args, passwords)) {
    const int status = RunCopy(args, out, err, stdIn, objectStreams, "decrypting",
                               [&](TNorvex& library, const std::string& input, const std::string& output) {
                                 return library.DecryptFileWithKey(input, output, *key);
                               });
    if (status != kExitOk) return status;
    if (outFile != "-") out << "decrypted " << Shown(in) << " -> " << outFile << "\n";
    return kExitOk;
  }
  const bool prompted = Prompted(args, passwords);
  std::string typed = ReadPassword(args, "password", "Password: ", passwords).value_or("");
  int32_t signatures = 0;
  const int status = RunCopy(args, out, err, stdIn, objectStreams, "decrypting",
                             [&](TNorvex& library, const std::string& input, const std::string& output) {
                               int32_t result = 0;
                               for (int attempt = 1;; ++attempt) {
                                 // The library tries each form the password may have been hashed in.
                                 result = library.DecryptFile(input, output, typed);
                                 if (result == 1) signatures = library.CopiedSignatures();
                                 if (result == 1 || library.LastErrorCode() != TNorvex::kCodeWrongPassword ||
                                     !prompted || attempt == kPromptAttempts)
                                   return result;
                                 typed = passwords.Prompt(kTryAgain);
                               }
                             });
  if (status != kExitOk) return status;
  WarnSignaturesLost(err, outFile, signatures, "decrypting");
  if (outFile != "-") out << "decrypted " << Shown(in) << " -> " << outFile << "\n";
  return kExitOk;
}

// The password in each of its forms, until the selected document accepts one.
int32_t ApplyPassword(TNorvex& library, const std::string& typed, std::string& accepted) {
  return passwordtext::TryForms(typed, [&](const std::string& form) { return library.SetPassword(form); }, &accepted);
}

// Loads a file into the library and gives it the typed password in each form it may have
// been hashed in, until one is accepted; accepted gets that form (the first when none is).
// Returns the SetPassword result (3 when the file is not encrypted), or -1 when the file
// cannot be read as a PDF.
int32_t LoadWithPassword(TNorvex& library, const std::string& file, const std::string& typed, std::string& accepted) {
  if (library.LoadFromFile(file) != 1) return -1;
  return ApplyPassword(library, typed, accepted);
}

// A failure for want of memory, or an internal error, which says nothing of the file.
int FailNoMemory(std::ostream& err, const std::string& file, const TNorvex& library) {
  return FailLastCode(err, file, library);
}

// A file that could not be loaded: missing or unreadable, not a PDF, or too large for memory.
int FailToLoad(std::ostream& err, const std::string& file, const TNorvex& library, const std::string& reason = "") {
  if (file != "-" && !platform::FileExists(file)) return Fail(err, file, "cannot open the file", kExitIo);
  const int32_t code = library.LastErrorCode();
  if (code == TNorvex::kCodeNoMemory || code == TNorvex::kCodeInternal) return FailNoMemory(err, file, library);
  return Fail(err, file, "the file is not a PDF file or is damaged beyond reading" + reason, kExitDamaged,
              TNorvex::kCodeDamaged);
}

// A password SetPassword refused: wrong, or matching with a key the file's /Perms refuses.
int FailPassword(std::ostream& err, const std::string& file, const TNorvex& library) {
  if (library.LastErrorCode() == TNorvex::kCodeKeyDamaged) return FailCode(err, file, TNorvex::kCodeKeyDamaged);
  return Fail(err, file, TNorvex::CodeMessage(TNorvex::kCodeWrongPassword), kExitPassword,
              TNorvex::kCodeWrongPassword);
}

// A permission as info shows it: "full" (granted), "low" (printing in low quality only),
// "none" (denied) or "unknown" (an encryption not handled whose dictionary holds no /P).
std::string PermissionAnswer(TNorvex& library, int item) {
  const int32_t status = library.RightStatus(item);
  if (status == TNorvex::kStatusUnsupported) return "unknown";
  return status == TNorvex::kStatusNotAllowed ? "none" : status == TNorvex::kStatusLowQualityPrinting ? "low" : "full";
}

// The same answer from a permission value (/P, or what an envelope holds).
std::string PermissionAnswer(int32_t p, int item) {
  const TNorvex::TRights rights = TNorvex::RightsOfP({p});
  const auto answer = [](bool granted) { return std::string(granted ? "full" : "none"); };
  switch (item) {
    case TNorvex::kItemPrint: return !rights.Print ? "none" : rights.PrintHighQuality ? "full" : "low";
    case TNorvex::kItemModify: return answer(rights.Modify);
    case TNorvex::kItemCopy: return answer(rights.Copy);
    case TNorvex::kItemAnnotate: return answer(rights.Annotate);
    case TNorvex::kItemFillForms: return answer(rights.FillForms);
    case TNorvex::kItemAccessibility: return answer(rights.Accessibility);
    case TNorvex::kItemAssemble: return answer(rights.Assemble);
  }
  return "unknown";
}

// An answer of PermissionAnswer as info's JSON gives it, and as its report line says it.
std::string PermissionJson(int item, const std::string& answer) {
  return answer == "unknown"           ? "null"
         : item == TNorvex::kItemPrint ? JsonString(answer)
         : answer == "none"            ? "false"
                                       : "true";
}
std::string PermissionText(const std::string& answer) {
  return answer == "none" ? "no" : answer == "low" ? "low quality only" : answer == "unknown" ? "unknown" : "yes";
}

bool NeedsPassword(TNorvex& library) {
  return library.Encrypted() == TNorvex::kKindStandard &&
         library.SecurityInfo(TNorvex::kItemUserPassword) == TNorvex::kStatusPasswordNeeded;
}

// info on a file whose encryption is not handled: what could be read is printed, but neither
// its pages nor its information could be decrypted.
int FailUnreadable(std::ostream& err, const std::string& file, TNorvex& library) {
  return Fail(err, file, "the file cannot be decrypted: " + library.EncryptionProblem(), kExitState);
}

// Whether SetPassword's result accepted the password.
bool Accepted(int32_t verdict) {
  return verdict == TNorvex::kPasswordUser || verdict == TNorvex::kPasswordOwner || verdict == TNorvex::kPasswordBoth;
}

// The cipher of a document's method, as info shows it.
std::string MethodName(int32_t method) {
  switch (method) {
    case TNorvex::kMethodRC4: return "RC4";
    case TNorvex::kMethodAES: return "AES";
    case TNorvex::kMethodIdentity: return "no cipher";
    default: return "";
  }
}

std::string PasswordVerdict(int32_t r) {
  switch (r) {
    case TNorvex::kPasswordWrong: return "incorrect";
    case TNorvex::kPasswordUser: return "user";
    case TNorvex::kPasswordOwner: return "owner";
    case TNorvex::kPasswordNotEncrypted: return "not encrypted";
    case TNorvex::kPasswordUnsupported: return "unsupported encryption";
    case TNorvex::kPasswordBoth: return "both (user and owner)";
    default: return "unknown";
  }
}

// Which password an accepted one is, as info's JSON names it.
std::string PasswordKind(int32_t verdict) {
  return verdict == TNorvex::kPasswordBoth ? "both" : verdict == TNorvex::kPasswordOwner ? "owner" : "user";
}

// The information dates: facade item, JSON name and label.
struct DateItem {
  int Index;
  const char* Key;
  const char* Json;
  const char* Label;
};
constexpr DateItem kDateItems[] = {{7, "CreationDate", "creation_date", "Creation date"},
                                   {8, "ModDate", "mod_date", "Modification date"}};

// The information entries that have no item of their own, in the file's order.
std::vector<std::string> OtherInfoKeys(TNorvex& library) {
  static const std::vector<std::string> kOwn = {"Title",   "Author",   "Subject",      "Keywords",
                                                "Creator", "Producer", "CreationDate", "ModDate"};
  std::vector<std::string> keys;
  for (const std::string& key : library.InfoKeys())
    if (std::find(kOwn.begin(), kOwn.end(), key) == kOwn.end()) keys.push_back(key);
  return keys;
}

// A stored date and, when it reads as one, the same in ISO 8601: "D:2024... (2024-...)".
std::string DateText(const std::string& stored) {
  const std::string iso = PdfDateToIso8601(stored);
  return iso.empty() ? stored : stored + " (" + iso + ")";
}

using InfoLine = std::function<void(const std::string& label, const std::string& value)>;

// info's information members: the PDF version, each item, the dates (as stored and in ISO
// 8601) and the entries without an item of their own. An entry the file lacks is null, and so
// is every one while the file needs a password (hidden); other_info is null where nothing can
// be decrypted (unreadable). Without a document (library null) all are null.
void AddInformationJson(TJsonObject& json, TNorvex* library, bool hidden, bool unreadable) {
  auto text = [](const std::string& value) { return value.empty() ? std::string("null") : JsonString(value); };
  const std::vector<std::string> keys = library && !hidden ? library->InfoKeys() : std::vector<std::string>();
  auto present = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  for (const auto& item : kInfoItems) {
    // The version stands in the header, readable without a password.
    if (item.Index == 0) json.Add("pdf_version", library ? text(library->GetInformationUtf8(0)) : "null");
    else json.Add(item.Option, present(item.Key) ? JsonString(library->GetInformationUtf8(item.Index)) : "null");
  }
  for (const auto& date : kDateItems) {
    const std::string stored = present(date.Key) ? library->GetInformationUtf8(date.Index) : "";
    json.Add(date.Json, present(date.Key) ? JsonString(stored) : "null");
    json.Add(std::string(date.Json) + "_iso", text(PdfDateToIso8601(stored)));
  }
  TJsonObject others;
  if (library && !hidden)
    for (const std::string& key : OtherInfoKeys(*library)) others.Add(key, JsonString(library->GetInfoValue(key)));
  json.Add("other_info", unreadable || !library ? "null" : others.Text(2));
}

// info's information lines: each item, the dates, and the entries without an item of their
// own; while the file needs a password (locked), what it hides says so.
void InformationLines(const InfoLine& line, TNorvex& library, bool locked) {
  for (const auto& item : kInfoItems)
    line(item.Label, NeedsPassword(item, locked) ? "(needs the password)" : library.GetInformationUtf8(item.Index));
  for (const auto& date : kDateItems)
    line(date.Label, locked ? "(needs the password)" : DateText(library.GetInformationUtf8(date.Index)));
  if (!locked)
    for (const std::string& key : OtherInfoKeys(library)) line("Info " + key, library.GetInfoValue(key));
}

// info on a certificate-protected file: its encryption and recipients; with a key that opens
// it, which envelope it opened, its rights and page count and, from the document opened with
// the key (opened), its information.
int CertificateInfoOutput(const Args& args, std::ostream& out, const std::string& file, int64_t size,
                          const TNorvex::TCertificateFacts& facts, TNorvex* opened) {
  const std::string method = facts.Method + " " + std::to_string(facts.KeyBits) + "-bit";
  const std::string encryption = "certificate (" + method + "), " + std::to_string(facts.Recipients) +
                                 (facts.Recipients == 1 ? " recipient" : " recipients");
  const int32_t p = facts.Permissions;
  // Bit 2 of an envelope's permissions: its holder may change the file's protection.
  const bool mayChangeProtection = (p & 2) != 0;
  if (args.Has("json")) {
    auto nullUnless = [](bool known, const std::string& value) { return known ? value : std::string("null"); };
    TJsonObject json;
    json.Add("schema", std::to_string(kInfoSchema));
    json.Add("file", JsonString(file));
    json.Add("size", std::to_string(size));
    json.Add("pages", nullUnless(facts.Opened, std::to_string(facts.PageCount)));
    for (const char* key : {"page_width", "page_height", "page_rotation", "paper"}) json.Add(key, "null");
    json.Add("modified", IsoModified(file).empty() ? "null" : JsonString(IsoModified(file)));
    json.Add("encrypted", "true");
    json.Add("supported", "true");
    json.Add("method", JsonString(facts.Method));
    json.Add("revision", "null");
    json.Add("handler_version", std::to_string(facts.HandlerVersion));
    json.Add("permission_value", nullUnless(facts.Opened, std::to_string(p)));
    json.Add("key_bits", std::to_string(facts.KeyBits));
    json.Add("password_kind", "null");
    json.Add("needs_password", facts.Opened ? "false" : "true");
    // The signature fields are not read through certificate protection.
    json.Add("signatures", "null");
    TJsonObject permissions;
    for (const auto& item : kPermissionItems)
      permissions.Add(item.Key, PermissionJson(item.Item, facts.Opened ? PermissionAnswer(p, item.Item) : "unknown"));
    permissions.Add("fill-forms", permissions.Get("fill_forms"));
    json.Add("permissions", permissions.Text(2));
    json.Add("repaired", "false");
    json.Add("warnings", "[]");
    AddInformationJson(json, opened, false, false);
    json.Add("version", json.Get("handler_version"));
    json.Add("p", json.Get("permission_value"));
    json.Add("password", "null");
    TJsonObject certificate;
    certificate.Add("recipients", std::to_string(facts.Recipients));
    certificate.Add("envelopes", std::to_string(facts.Envelopes));
    certificate.Add("matched_envelope", facts.Opened ? std::to_string(facts.Envelope) : "null");
    certificate.Add("key_subject", facts.Subject.empty() ? "null" : JsonString(facts.Subject));
    certificate.Add("may_change_protection", nullUnless(facts.Opened, mayChangeProtection ? "true" : "false"));
    json.Add("certificate", certificate.Text(2));
    out << json.Text(0) << "\n";
    gFailure.ResultPrinted = true;
    return kExitOk;
  }
  auto line = [&](const std::string& label, const std::string& value) {
    out << label << ":" << std::string(label.size() < 42 ? 42 - label.size() : 1, ' ') << value << "\n";
  };
  const std::string locked = "(needs a recipient's private key: --key)";
  line("File", file);
  line("File size", std::to_string(size) + " bytes");
  line("Pages", facts.Opened ? std::to_string(facts.PageCount) : locked);
  line("Modified", LocalTimeText(file));
  line("Encrypted", encryption);
  line("Security handler", "certificate security, V = " + std::to_string(facts.HandlerVersion) + ", " +
                               std::to_string(facts.Envelopes) + (facts.Envelopes == 1 ? " envelope" : " envelopes") +
                               ", method " + facts.Method);
  if (facts.Opened) {
    line("Recipient", facts.Subject + " (envelope " + std::to_string(facts.Envelope + 1) + " of " +
                          std::to_string(facts.Envelopes) + ", P = " + std::to_string(p) + ")");
    for (const auto& item : kPermissionItems)
      line("Allow " + std::string(item.Label), PermissionText(PermissionAnswer(p, item.Item)));
    line("Allow Changing the protection", mayChangeProtection ? "yes" : "no");
  } else {
    line("Permissions", locked);
  }
  if (opened) InformationLines(line, *opened, false);
  return kExitOk;
}

int Info(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
         std::istream& stdIn) {
  args.Check(1, 1);
  const std::string& file = args.Positional()[0];
  CheckOneStandardInputReader(args, {"password-file", "key-password-file"}, file == "-");
  CheckInput(file);
  const TInputName input(file, stdIn);
  const int64_t size = platform::FileSize(input.Name());
  if (size < 0) return Fail(err, file, "cannot open the file", kExitIo);
  // Certificate security is read by the copy engine's reader, which alone takes a key.
  {
    const std::optional<TNorvex::TKeyFiles> privateKey = KeyOption(args, passwords);
    TNorvex probe;
    TNorvex::TCertificateFacts facts;
    const int32_t shown = probe.CertificateInfo(input.Name(), privateKey ? &*privateKey : nullptr, facts);
    if (facts.Protected) {
      if (shown != 1) return FailKey(err, file, probe);
      // The information is read from the document opened with the same key.
      TNorvex document;
      const bool opened =
          facts.Opened && document.LoadFromFile(input.Name()) == 1 && document.SetKey(*privateKey) == 1;
      return CertificateInfoOutput(args, out, file, size, facts, opened ? &document : nullptr);
    }
    if (privateKey && probe.LastErrorCode() == TNorvex::kCodeNotCertificate) return FailLastCode(err, file, probe);
  }

  TNorvex library;
  TRepairNotes notes(library, args);
  // Ask for a password only when the file needs one and none was given.
  std::string typed = ReadPassword(args, "password", "", passwords, TAsk::Never).value_or("");
  std::string password;
  int32_t verdict = LoadWithPassword(library, input.Name(), typed, password);
  if (verdict < 0) return FailToLoad(err, file, library, notes.Reason());
  notes.Collect();
  if (Prompted(args, passwords) && NeedsPassword(library)) {
    typed = passwords.Prompt("Password: ");
    verdict = ApplyPassword(library, typed, password);
    for (int attempt = 2; attempt <= kPromptAttempts && verdict == TNorvex::kPasswordWrong &&
                          library.LastErrorCode() != TNorvex::kCodeKeyDamaged;
         ++attempt) {
      typed = passwords.Prompt(kTryAgain);
      verdict = ApplyPassword(library, typed, password);
    }
  }
  const bool given = !typed.empty();
  if (given && verdict == TNorvex::kPasswordWrong) return FailPassword(err, file, library);

  int32_t pages = 0;
  double width = 0, height = 0;
  // From the document already loaded: the file is read once.
  int32_t rotate = 0;
  // The first page as readers show it (its crop box) and as pdfinfo measures it.
  if (library.FirstPageFacts(pages, width, height) != 1 || library.FirstPageView(width, height, rotate) != 1) {
    const int32_t code = library.LastErrorCode();
    if (code == TNorvex::kCodeNoMemory || code == TNorvex::kCodeInternal) return FailNoMemory(err, file, library);
    if (code == TNorvex::kCodeDamaged) return FailToLoad(err, file, library, notes.Reason());
  }
  notes.Print(err, file);
  const int32_t kind = library.Encrypted();
  const int32_t strength = library.EncryptionStrength();
  const std::string method = kind == TNorvex::kKindStandard ? MethodName(library.EncryptionMethod()) : "";
  const int32_t revision = library.EncryptionRevision();
  const int32_t version = library.EncryptionVersion();
  const int32_t pValue = library.EncryptionPermissionValue();
  std::string encryption = kind == TNorvex::kKindNone       ? "no"
                           : kind == TNorvex::kKindStandard ? "yes (" + method + " " + std::to_string(strength) + "-bit, R" +
                                             std::to_string(revision) + ")"
                                       : "yes (unsupported method)";
  const bool locked = NeedsPassword(library) && !Accepted(verdict);
  // An encryption not handled: nothing encrypted can be read, neither the pages nor the
  // information; the rights only from a /P its dictionary holds.
  const bool unreadable = kind == TNorvex::kKindUnsupported;
  const std::string cannotRead = unreadable ? "(cannot be read: " + library.EncryptionProblem() + ")" : "";
  int32_t storedP = 0;
  const bool pKnown = library.StoredPermissionValue(storedP) == 1;
  const int32_t signatures = unreadable ? 0 : library.SignatureCount();

  if (args.Has("json")) {
    // Pages and their size are not known while the file needs a password, nor when it cannot
    // be decrypted; neither is information that cannot be decrypted, nor an entry the file
    // lacks.
    const bool hidden = locked || unreadable;
    const bool handled = kind == TNorvex::kKindStandard;
    auto number = [](bool known, const std::string& value) { return known ? value : std::string("null"); };
    auto text = [](const std::string& value) { return value.empty() ? std::string("null") : JsonString(value); };
    const std::string permissionValue = handled ? std::to_string(pValue)
                                        : unreadable && pKnown ? std::to_string(storedP)
                                                               : "null";
    const std::string passwordKind = given && Accepted(verdict) ? JsonString(PasswordKind(verdict)) : "null";
    TJsonObject json;
    json.Add("schema", std::to_string(kInfoSchema));
    json.Add("file", JsonString(file));
    json.Add("size", std::to_string(size));
    json.Add("pages", number(!hidden, std::to_string(pages)));
    json.Add("page_width", number(!hidden, Measure(width)));
    json.Add("page_height", number(!hidden, Measure(height)));
    json.Add("page_rotation", number(!hidden, std::to_string(rotate)));
    json.Add("paper", hidden ? "null" : text(PaperName(width, height)));
    json.Add("modified", text(IsoModified(file)));
    json.Add("encrypted", kind ? "true" : "false");
    json.Add("supported", kind == TNorvex::kKindUnsupported ? "false" : "true");
    json.Add("method", handled ? text(method) : "null");
    json.Add("revision", number(handled, std::to_string(revision)));
    json.Add("handler_version", number(handled, std::to_string(version)));
    json.Add("permission_value", permissionValue);
    json.Add("key_bits", number(handled, std::to_string(strength)));
    json.Add("password_kind", passwordKind);
    json.Add("needs_password", locked ? "true" : "false");
    json.Add("signatures", unreadable ? "null" : std::to_string(signatures));
    TJsonObject permissions;
    for (const auto& p : kPermissionItems)
      permissions.Add(p.Key, PermissionJson(p.Item, PermissionAnswer(library, p.Item)));
    permissions.Add("fill-forms", permissions.Get("fill_forms"));
    json.Add("permissions", permissions.Text(2));
    json.Add("repaired", notes.Repaired() ? "true" : "false");
    std::string warnings = "[";
    for (size_t i = 0; i < notes.Warnings().size(); ++i) warnings += (i ? ", " : "") + JsonString(notes.Warnings()[i]);
    json.Add("warnings", warnings + "]");
    AddInformationJson(json, &library, hidden, unreadable);
    // The names of the first shape, kept for one more release.
    json.Add("version", json.Get("handler_version"));
    json.Add("p", permissionValue);
    json.Add("password", passwordKind);
    out << json.Text(0) << "\n";
    const int status = unreadable ? FailUnreadable(err, file, library) : kExitOk;
    gFailure.ResultPrinted = true;
    return status;
  }

  auto line = [&](const std::string& label, const std::string& value) {
    out << label << ":" << std::string(label.size() < 42 ? 42 - label.size() : 1, ' ') << value << "\n";
  };
  line("File", file);
  line("File size", std::to_string(size) + " bytes");
  line("Pages", locked ? "(needs the password)" : unreadable ? cannotRead : std::to_string(pages));
  line("Page size", locked       ? "(needs the password)"
                    : unreadable ? cannotRead
                                 : PageSizeText(width, height));
  if (!locked && !unreadable) line("Page rotation", std::to_string(rotate) + " degrees");
  line("Modified", LocalTimeText(file));
  line("Encrypted", encryption);
  if (kind == TNorvex::kKindStandard)
    line("Security handler", "R = " + std::to_string(revision) + ", V = " + std::to_string(version) +
                                 ", P = " + std::to_string(pValue) + ", method " + method);
  if (unreadable) line("Security handler", "not handled" + (pKnown ? ", P = " + std::to_string(storedP) : ""));
  if (given) line("Password", PasswordVerdict(verdict));
  if (signatures > 0) line("Signatures", std::to_string(signatures));
  for (const auto& p : kPermissionItems)
    line("Allow " + std::string(p.Label), PermissionText(PermissionAnswer(library, p.Item)));
  if (unreadable) {
    for (const auto& item : kInfoItems)
      line(item.Label, item.Index == 0 ? library.GetInformationUtf8(item.Index) : cannotRead);
    for (const auto& date : kDateItems) line(date.Label, cannotRead);
    return FailUnreadable(err, file, library);
  }
  InformationLines(line, library, locked);
  return kExitOk;
}

// Loads the command's one input FILE and gives it the typed password (in each form it may
// have been hashed in); what had to be repaired is printed. The verdict of LoadWithPassword, or
// -1 when the file cannot be read as a PDF (its failure reported, its exit status in failure).
int32_t LoadInput(const Args& args, std::ostream& err, std::istream& stdIn, TNorvex& library, const std::string& typed,
                  int& failure) {
  args.Check(1, 1);
  const std::string& file = args.Positional()[0];
  CheckInput(file);
  const TInputName input(file, stdIn);
  TRepairNotes notes(library, args);
  std::string password;
  const int32_t verdict = LoadWithPassword(library, input.Name(), typed, password);
  if (verdict < 0) failure = FailToLoad(err, file, library, notes.Reason());
  else notes.Print(err, file);
  return verdict;
}

int Verify(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
           std::istream& stdIn) {
  args.Check(1, 1);
  const std::string& file = args.Positional()[0];
  CheckOneStandardInputReader(args, {"password-file", "key-password-file"}, file == "-");
  if (const std::optional<TNorvex::TKeyFiles> key = KeyOption(args, passwords)) {
    CheckInput(file);
    const TInputName input(file, stdIn);
    TNorvex library;
    TNorvex::TCertificateFacts facts;
    if (library.CertificateInfo(input.Name(), &*key, facts) != 1) {
      if (library.LastErrorCode() == TNorvex::kCodeNotRecipient) out << file << ": not a recipient's key\n";
      return FailKey(err, file, library);
    }
    out << file << ": recipient (envelope " << facts.Envelope + 1 << " of " << facts.Envelopes << ", "
        << facts.Subject << ")\n";
    return kExitOk;
  }
  const std::string typed = ReadPassword(args, "password", "Password: ", passwords).value_or("");
  TNorvex library;
  int failure = kExitOk;
  const int32_t verdict = LoadInput(args, err, stdIn, library, typed, failure);
  if (verdict < 0) return failure;
  if (verdict == TNorvex::kPasswordWrong && library.LastErrorCode() == TNorvex::kCodeKeyDamaged)
    return FailPassword(err, file, library);
  out << file << ": " << PasswordVerdict(verdict) << "\n";
  if (verdict == TNorvex::kPasswordWrong) return kExitPassword;
  if (verdict == TNorvex::kPasswordNotEncrypted || verdict == TNorvex::kPasswordUnsupported) return kExitState;
  return kExitOk;
}

// Answers of is-encrypted and requires-password. "No" has a status of its own, apart from the
// usage errors' 2 (which qpdf gives for both).
enum CheckStatus : int { kCheckYes = 0, kCheckNo = 7, kCheckOpensWithout = 3 };

int IsEncrypted(const Args& args, std::ostream&, std::ostream& err, const PasswordSource&, std::istream& stdIn) {
  TNorvex library;
  int failure = kExitOk;
  if (LoadInput(args, err, stdIn, library, "", failure) < 0) return failure;
  return library.Encrypted() != TNorvex::kKindNone ? kCheckYes : kCheckNo;
}

int RequiresPassword(const Args& args, std::ostream&, std::ostream& err, const PasswordSource&, std::istream& stdIn) {
  TNorvex library;
  int failure = kExitOk;
  const int32_t verdict = LoadInput(args, err, stdIn, library, "", failure);
  if (verdict < 0) return failure;
  if (library.Encrypted() == TNorvex::kKindNone) return kCheckNo;
  return verdict == TNorvex::kPasswordWrong || verdict == TNorvex::kPasswordUnsupported ? kCheckYes
                                                                                        : kCheckOpensWithout;
}

// One change of set-info: a value for an item or a key, or the removal of a key.
struct InfoEdit {
  int Item = -1;  // a facade item, or -1 for Key
  std::string Key;
  std::optional<std::string> Value;  // none: remove the key
  std::string Option;                // how it was asked for, for messages
};

// A date option as a PDF date string: a PDF date as it is, ISO 8601 converted.
std::string DateOption(const std::string& option, const std::string& value) {
  if (value.rfind("D:", 0) == 0 && !PdfDateToIso8601(value).empty()) return value;
  const std::string pdf = Iso8601ToPdfDate(value);
  if (pdf.empty())
    throw UsageError{"--" + option + " must be a date such as 2024-05-01, 2024-05-01T12:30:00+02:00 or D:20240501123000+02'00'"};
  return pdf;
}

// The changes the command line asks for, checked before anything is touched: text must be
// UTF-8 (nothing is stored that would read back differently), keys must be named.
std::vector<InfoEdit> InfoEdits(const Args& args) {
  auto keyOf = [](std::string key, const std::string& option) {
    if (!key.empty() && key[0] == '/') key.erase(0, 1);
    if (key.empty() || key.find('\0') != std::string::npos) throw UsageError{option + " needs a key name"};
    return key;
  };
  // In the order given, so that of two changes of one entry (--title A --set Title=B) the
  // last one given wins.
  std::vector<InfoEdit> edits;
  for (const auto& [option, value] : args.Ordered()) {
    for (const auto& item : kInfoItems)
      if (option == item.Option) edits.push_back({item.Index, "", value, "--" + option});
    for (const auto& date : kDateItems)
      if (option == (date.Index == 7 ? "creation-date" : "mod-date"))
        edits.push_back({-1, date.Key, DateOption(option, value), "--" + option});
    if (option == "remove") edits.push_back({-1, keyOf(value, "--remove"), std::nullopt, "--remove " + value});
    if (option == "set") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos) throw UsageError{"--set takes KEY=VALUE"};
      const std::string key = keyOf(value.substr(0, eq), "--set");
      edits.push_back({-1, key, value.substr(eq + 1), "--set " + key});
    }
  }
  // A run that names no change would only rewrite the file with a new modification date.
  if (edits.empty()) throw UsageError{"nothing to change: name a field (--title, --author, ..., --set KEY=VALUE, --remove KEY)"};
  for (const InfoEdit& edit : edits)
    if (edit.Value && !IsUtf8(*edit.Value))
      throw UsageError{edit.Option + ": the text is not valid UTF-8; nothing was changed"};
  return edits;
}

// An exclusive lock on a file for a whole read-modify-write: a second writer waits for it.
// The lock is an open-file-description record lock, apart from the library's own locks on its
// opens. When the name was renamed over while waiting, the new file is locked instead.
class TEditLock {
 public:
  explicit TEditLock(const std::string& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      FHandle = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      const bool writable = FHandle >= 0;
      if (!writable) FHandle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (FHandle < 0) throw FileError{file, WithReason("cannot open the file", errno)};
      struct flock range {};
      range.l_type = writable ? F_WRLCK : F_RDLCK;
      range.l_whence = SEEK_SET;
      int locked;
      do {
        locked = ::fcntl(FHandle, F_OFD_SETLKW, &range);
      } while (locked != 0 && errno == EINTR);
      if (locked != 0) throw FileError{file, WithReason("cannot lock the file", errno)};
      struct stat held, named;
      if (::fstat(FHandle, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino)
        return;
      ::close(FHandle);
      FHandle = -1;
    }
    throw FileError{file, "cannot lock the file: it keeps being replaced"};
  }
  ~TEditLock() {
    if (FHandle >= 0) ::close(FHandle);
  }
  // Waits until no other program reads the file under its shared lock (as encrypt, decrypt and
  // info do), so that the replacement is not refused; says once on err that it waits. False
  // when readers still hold it after kReaderWaitSeconds.
  bool WaitForReaders(const std::string& file, std::ostream& err) const {
    const int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return true;  // the replacement will say what is wrong
    bool free = false, said = false;
    for (int waited = 0; waited <= kReaderWaitSeconds * 10; ++waited) {
      if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
        ::flock(handle, LOCK_UN);
        free = true;
        break;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (!said) err << kProgram << ": " << file << ": another program is reading the file; waiting for it\n";
      said = true;
      ::usleep(100000);
    }
    ::close(handle);
    return free;
  }
  static constexpr int kReaderWaitSeconds = 60;
  TEditLock(const TEditLock&) = delete;
  TEditLock& operator=(const TEditLock&) = delete;

 private:
  int FHandle = -1;
};

// How set-info writes its file, as the options ask; none when they leave it to the file.
std::optional<TNorvex::TSaveMode> AskedSaveMode(const Args& args) {
  if (args.Has("incremental") && args.Has("rewrite")) throw UsageError{"--incremental and --rewrite exclude each other"};
  if (args.Has("incremental")) return TNorvex::TSaveMode::Incremental;
  if (args.Has("rewrite")) return TNorvex::TSaveMode::Rewrite;
  return std::nullopt;
}

// How set-info writes its file: the one place the choice is made. The default writes the file
// anew with its structure and no trace of the old values; a signed file gets an update appended
// instead, so that its signatures, which cover every byte of it, stay valid.
TNorvex::TSaveMode SaveModeOf(std::optional<TNorvex::TSaveMode> asked, int32_t signatures, bool versionChanged,
                              const std::string& file, std::ostream& err) {
  const std::string held = std::to_string(signatures) + (signatures == 1 ? " signature" : " signatures");
  if (!asked && signatures > 0) {
    if (versionChanged)
      throw UsageError{Shown(file) + " is signed: a new --version needs the file written anew, which invalidates its " +
                       held + "; add --rewrite to do so"};
    err << kProgram << ": note: " << Shown(file) << " holds " << held
        << ": the change is appended as an update so that they stay valid, and the earlier values remain readable "
           "in the signed revision (--rewrite writes the file anew and invalidates them)\n";
    return TNorvex::TSaveMode::Incremental;
  }
  if (asked == TNorvex::TSaveMode::Rewrite && signatures > 0)
    err << kProgram << ": warning: " << Shown(file) << " holds " << held
        << ", which will no longer verify: --rewrite writes the file anew\n";
  return asked.value_or(TNorvex::TSaveMode::Rewrite);
}

int SetInfo(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
            std::istream& stdIn) {
  args.Check(1, 1);
  const std::optional<TNorvex::TSaveMode> askedMode = AskedSaveMode(args);
  const std::string& file = args.Positional()[0];
  const std::string target = args.Get("output").value_or(file);
  if (file == "-" && !args.Has("output")) throw UsageError{"standard input cannot be changed in place; give --output"};
  CheckOneStandardInputReader(args, {"password-file"}, file == "-");
  const std::vector<InfoEdit> edits = InfoEdits(args);
  const bool versionChanged =
      std::any_of(edits.begin(), edits.end(), [](const InfoEdit& edit) { return edit.Item == 0; });
  if (askedMode == TNorvex::TSaveMode::Incremental && versionChanged)
    throw UsageError{"--version cannot go with --incremental: an update appended to the file leaves its header as it is"};
  const std::string typed = ReadPassword(args, "password", "", passwords, TAsk::Never).value_or("");
  CheckInput(file);
  CheckOutput(target, args.Has("force"), out);
  std::unique_ptr<TEditLock> lock;
  if (target != "-" && file != "-" && platform::SameFile(file, target)) lock = std::make_unique<TEditLock>(file);
  const TInputName input(file, stdIn);
  const TOutputName output(target);
  TNorvex library;
  TRepairNotes notes(library, args);
  std::string password;
  int32_t verdict = LoadWithPassword(library, input.Name(), typed, password);
  if (verdict < 0) return FailToLoad(err, file, library, notes.Reason());
  notes.Print(err, file);
  if (library.Encrypted() == TNorvex::kKindCertificate)
    return Fail(err, file,
                "the file is protected for certificates, whose information is not changed here: decrypt it with a "
                "recipient's private key (decrypt --key), change the copy and protect it again",
                kExitState, TNorvex::kCodeInfoEncrypted);
  if (library.MayChangeInformation() != 1)
    return Fail(err, file,
                "the file is encrypted: changing its information needs its owner password, or its user password "
                "where the file allows changes (--password)",
                kExitPassword);
  library.SaveMode = SaveModeOf(askedMode, library.SignatureCount(), versionChanged, file, err);
  std::vector<std::string> changed, absent;
  for (const InfoEdit& edit : edits) {
    const std::string name = edit.Item == 0 ? "PDF version" : edit.Item > 0 ? kInfoItems[edit.Item].Key : edit.Key;
    // Removing an entry the file does not have changes nothing.
    if (!edit.Value) {
      const std::vector<std::string> keys = library.InfoKeys();
      if (std::find(keys.begin(), keys.end(), edit.Key) == keys.end()) {
        absent.push_back(edit.Key);
        continue;
      }
    }
    if (std::find(changed.begin(), changed.end(), name) == changed.end()) changed.push_back(name);
    int32_t result;
    if (!edit.Value) result = library.RemoveInfoValue(edit.Key);
    else if (edit.Item >= 0) result = library.SetInformationUtf8(edit.Item, *edit.Value);
    else result = library.SetInfoValue(edit.Key, *edit.Value);
    if (result == 1) continue;
    if (edit.Item == 0) throw UsageError{"--version must be one of 1.0, 1.1, 1.2, 1.3, 1.4, 1.5"};
    // The information dictionary could not be read: the file is damaged, or memory ran out.
    const int32_t code = library.LastErrorCode();
    if (code == TNorvex::kCodeNoMemory || code == TNorvex::kCodeInternal) return FailNoMemory(err, file, library);
    if (code == TNorvex::kCodeDamaged) return FailToLoad(err, file, library, notes.Reason());
    return Fail(err, file, "cannot store " + edit.Option + "; nothing was changed", kExitOther);
  }
  auto listed = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
  };
  if (!absent.empty()) err << kProgram << ": note: " << Shown(file) << " has no entry " << listed(absent) << "\n";
  // Nothing to change in place: the file, its modification date among its entries, stays as it was.
  if (changed.empty() && lock) {
    out << "unchanged " << file << "\n";
    return kExitOk;
  }
  platform::ClearSystemError();
  // A reader that starts while the copy is made holds the file again: its replacement is then
  // tried once more when the readers are gone.
  bool saved = false;
  for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
    if (lock && !lock->WaitForReaders(file, err))
      return Fail(err, file,
                  "cannot replace the file: another program has been reading it for " +
                      std::to_string(TEditLock::kReaderWaitSeconds) +
                      " seconds (it holds a shared lock); nothing was changed; run set-info again when it is done",
                  kExitIo);
    saved = library.SaveToFile(output.Name()) == 1;
    if (!saved && !(lock && library.LastErrorCode() == TNorvex::kCodeNone && platform::LastSystemError() == 0)) break;
  }
  if (!saved) {
    const int32_t code = library.LastErrorCode();
    // A copy that did not read back whole, or a source that changed, is the input's doing.
    if (code == TNorvex::kCodeCopyUnsound || code == TNorvex::kCodeSourceChanged)
      return FailLastCode(err, file, library);
    if (code == TNorvex::kCodeNoMemory || code == TNorvex::kCodeInternal) return FailLastCode(err, target, library);
    if (code == TNorvex::kCodeDamaged) return FailCode(err, file, code, notes.Reason());
    return Fail(err, ShownOutput(target), "cannot write the file" + SystemReason(), kExitIo);
  }
  if (const int error = output.Deliver(out)) return FailDelivery(err, error);
  // What the edit and the save warned of (an XMP packet left as it was, a file no longer
  // linearized), each once.
  notes.Print(err, file);
  if (target != "-")
    out << "updated " << Shown(file) << (lock ? "" : " -> " + target) << " ("
        << (changed.empty() ? std::string("no entry changed") : listed(changed)) << ")\n";
  return kExitOk;
}


// What runs each command of the help's table.
using TRun = int (*)(const Args&, std::ostream&, std::ostream&, const PasswordSource&, std::istream&);
TRun RunnerOf(const std::string& command) {
  static const std::pair<const char*, TRun> kRunners[] = {
      {"encrypt", Encrypt},   {"decrypt", Decrypt},   {"info", Info},
      {"verify", Verify},     {"set-info", SetInfo},  {"is-encrypted", IsEncrypted},
      {"requires-password", RequiresPassword}, {"batch", RunBatch},
  };
  for (const auto& [name, run] : kRunners)
    if (command == name) return run;
  return nullptr;
}

// `--generate WHAT`: the manual page or the bash completion, made from the help's table.
int Generate(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  const std::string what = argv.size() == 2 ? argv[1] : "";
  if (what == "man") out << ManualPage();
  else if (what == "bash-completion") out << BashCompletion();
  else return err << kProgram << ": --generate takes man or bash-completion\n", kExitUsage;
  return kExitOk;
}

}  // namespace

std::string LastFailureMessage() { return gFailure.Message; }

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
           const PasswordSource& passwords, std::istream* in) {
  if (argv.empty() || argv[0] == "--help" || argv[0] == "-h" || argv[0] == "help") {
    (argv.empty() ? err : out) << ProgramHelp();
    return argv.empty() ? kExitUsage : kExitOk;
  }
  if (argv[0] == "--version") {
    out << kProgram << " " << PARVEX_VERSION << "\n";
    return kExitOk;
  }
  if (argv[0] == "--generate") return Generate(argv, out, err);
  const std::string command = argv[0];
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  const CommandDoc* doc = FindCommandDoc(command);
  const TRun run = RunnerOf(command);
  if (!doc || !run) {
    err << kProgram << ": unknown command '" << command << "'\nRun '" << kProgram << " --help' for the commands.\n";
    return kExitUsage;
  }
  gFailure = {};
  // A command asked for JSON says a failure in JSON too, on standard output, unless it printed
  // its result already.
  const bool json = std::find(rest.begin(), rest.end(), "--json") != rest.end();
  int status;
  try {
    Args args(rest, OptionSpecOf(*doc));
    if (args.Has("help")) {
      out << CommandHelp(*doc);
      return kExitOk;
    }
    status = run(args, out, err, passwords, in ? *in : std::cin);
  } catch (const UsageError& e) {
    err << kProgram << " " << command << ": " << e.Text << "\nRun 'parvex-cli " << command
        << " --help' for its options.\n";
    gFailure = {0, kExitUsage, e.Text, false};
    status = kExitUsage;
  } catch (const FileError& e) {
    status = Fail(err, Shown(e.File), e.Reason, e.Status);
  } catch (const std::bad_alloc&) {
    err << kProgram << " " << command << ": not enough memory\n";
    gFailure = {TNorvex::kCodeNoMemory, kExitOther, "not enough memory", false};
    status = kExitOther;
  }
  if (json && status != kExitOk && !gFailure.ResultPrinted)
    out << "{\n  \"schema\": " << kInfoSchema << ",\n  \"error\": {\n    \"code\": "
        << (gFailure.Code ? std::to_string(gFailure.Code) : "null") << ",\n    \"exit_status\": " << status
        << ",\n    \"message\": " << JsonString(gFailure.Message) << "\n  }\n}\n";
  return status;
}

}  // namespace cli

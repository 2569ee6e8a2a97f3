#include "Commands.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <new>
#include <ostream>
#include <sstream>

#include "PasswordText.h"
#include "uPDFExtra.h"
#include "uPDFText.h"
#include "uNorvex.h"
#include "uPlatformFile.h"

namespace cli {

namespace {

const char* kProgram = "parvex-cli";

const char* kUsage =
    "usage: parvex-cli COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  encrypt IN OUT     write an encrypted copy of IN to OUT (AES-256 by default)\n"
    "  decrypt IN OUT     write a decrypted copy of the encrypted IN to OUT\n"
    "  info FILE          show the facts of FILE (pages, sizes, encryption, permissions, information)\n"
    "  verify FILE        tell whether a password is FILE's user or owner password\n"
    "  set-info FILE      change FILE's information fields\n"
    "\n"
    "Run 'parvex-cli COMMAND --help' for the options of a command, 'parvex-cli --version' for\n"
    "the program's version.\n";

const char* kEncryptHelp =
    "usage: parvex-cli encrypt IN OUT [options]\n"
    "\n"
    "Writes an encrypted copy of IN to OUT (standard security handler). OUT is replaced only\n"
    "when the copy is complete.\n"
    "\n"
    "  --user-password PW        password needed to open the copy (default: asked on a terminal, else empty)\n"
    "  --user-password-file F    read it from the first line of F ('-' for standard input)\n"
    "  --owner-password PW       password that grants every right (default: asked on a terminal, else empty)\n"
    "  --owner-password-file F   read it from the first line of F\n"
    "  --strength S              aes-256 (default), aes-128, or RC4 at 128 or 40 bits (weak: only for\n"
    "                            readers that know nothing newer)\n"
    "  --allow LIST              rights granted without the owner password: all (default), none, or a\n"
    "                            comma-separated list of print, modify, copy, annotate, fill-forms,\n"
    "                            accessibility, assemble\n"
    "  --quiet                   no progress bar\n"
    "  --object-streams M        preserve (default): objects IN keeps in object streams stay in object\n"
    "                            streams; disable: every object plain, under one classic table\n"
    "  --no-repair           refuse a damaged file instead of repairing it (repairs are reported as warnings)\n";

const char* kDecryptHelp =
    "usage: parvex-cli decrypt IN OUT [options]\n"
    "\n"
    "Writes a decrypted copy of the encrypted IN to OUT, given its user or owner password.\n"
    "\n"
    "  --password PW         the user or owner password (default: asked on a terminal, else empty)\n"
    "  --password-file F     read it from the first line of F ('-' for standard input)\n"
    "  --quiet               no progress bar\n"
    "  --object-streams M    preserve (default): objects IN keeps in object streams stay in object\n"
    "                        streams; disable: every object plain, under one classic table\n"
    "  --no-repair           refuse a damaged file instead of repairing it (repairs are reported as warnings)\n";

const char* kInfoHelp =
    "usage: parvex-cli info FILE [options]\n"
    "\n"
    "Shows the size, pages, first-page size, modification time, encryption, permissions, PDF\n"
    "version and information fields of FILE, in UTF-8: the text fields, the creation and\n"
    "modification dates (as stored and in ISO 8601) and every other information entry.\n"
    "\n"
    "  --password PW         password for an encrypted file (default: asked on a terminal when needed)\n"
    "  --password-file F     read it from the first line of F ('-' for standard input)\n"
    "  --json                print one JSON object instead of text\n"
    "  --no-repair           refuse a damaged file instead of repairing it (repairs are reported as warnings)\n";

const char* kVerifyHelp =
    "usage: parvex-cli verify FILE [options]\n"
    "\n"
    "Tells whether the password is FILE's user password, owner password, both, or neither.\n"
    "Exit status 0 when it is accepted or the file is not encrypted, 3 when it is not accepted.\n"
    "\n"
    "  --password PW         the password to check (default: asked on a terminal, else empty)\n"
    "  --password-file F     read it from the first line of F ('-' for standard input)\n"
    "  --no-repair           refuse a damaged file instead of repairing it (repairs are reported as warnings)\n";

const char* kSetInfoHelp =
    "usage: parvex-cli set-info FILE [options]\n"
    "\n"
    "Changes information fields of FILE, in place unless --output is given. Fields not named\n"
    "keep their values exactly. Text is UTF-8; it is stored in PDFDocEncoding when every\n"
    "character has a byte there, otherwise as UTF-16. The file is replaced only when the new\n"
    "one is complete. The XMP metadata stream, when the file has one, is not changed.\n"
    "\n"
    "  --title T, --author A, --subject S, --keywords K, --creator C, --producer P\n"
    "  --version V           PDF version written in the header (1.0 to 1.5)\n"
    "  --creation-date D     creation date, ISO 8601 (2024-05-01, 2024-05-01T12:30:00+02:00) or\n"
    "                        a PDF date (D:20240501123000+02'00')\n"
    "  --mod-date D          modification date, the same way (otherwise the time of the change)\n"
    "  --set KEY=VALUE       any information entry, by key (may be repeated)\n"
    "  --remove KEY          removes an information entry (may be repeated)\n"
    "  --output OUT          write the changed document to OUT instead of FILE\n"
    "  --password PW         password of an encrypted file (its information cannot be changed)\n"
    "  --password-file F     read it from the first line of F ('-' for standard input)\n"
    "  --no-repair           refuse a damaged file instead of repairing it (repairs are reported as warnings)\n";

// The information items in facade order, with their option and JSON names.
struct InfoItem {
  int Index;
  const char* Option;
  const char* Label;
};
constexpr InfoItem kInfoItems[] = {
    {0, "version", "PDF version"}, {1, "author", "Author"},     {2, "title", "Title"},
    {3, "subject", "Subject"},     {4, "keywords", "Keywords"}, {5, "creator", "Creator"},
    {6, "producer", "Producer"},
};

// The permissions as the window shows them, with the security item that answers each.
struct PermissionItem {
  int Item;
  const char* Key;
  const char* Label;
};
constexpr PermissionItem kPermissionItems[] = {
    {3, "print", "Printing"},
    {4, "modify", "Changing the document"},
    {5, "copy", "Content copying and extraction"},
    {6, "annotate", "Authoring comments and form fields"},
    {7, "fill-forms", "Signing and filling in form fields"},
    {8, "accessibility", "Content accessibility"},
    {9, "assemble", "Document assembly"},
};

int Fail(std::ostream& err, const std::string& file, const std::string& reason, int status) {
  err << kProgram << ": " << file << ": " << reason << "\n";
  return status;
}

int FailCode(std::ostream& err, const std::string& file, int32_t code, const std::string& reason = "") {
  return Fail(err, file, ResultCodeText(code) + reason + " (code " + std::to_string(code) + ")", ExitStatusForCode(code));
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
  // One line per warning on the error stream.
  void Print(std::ostream& err, const std::string& file) {
    Collect();
    for (const std::string& warning : FWarnings) err << kProgram << ": warning: " << file << ": " << warning << "\n";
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
};

bool WantsHelp(const Args& args, std::ostream& out, const char* help) {
  if (!args.Has("help")) return false;
  out << help;
  return true;
}

// A JSON string, always valid UTF-8: a byte that is no part of a UTF-8 sequence (in a file
// name, say) becomes U+FFFD.
std::string JsonString(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : ValidUtf8(text)) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          s += buf;
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s + "\"";
}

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
  throw UsageError{"--object-streams must be preserve or disable"};
}

int Encrypt(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords) {
  if (WantsHelp(args, out, kEncryptHelp)) return kExitOk;
  args.Check({"user-password", "user-password-file", "owner-password", "owner-password-file", "strength", "allow",
              "quiet", "help", "no-repair", "object-streams"},
             2, 2);
  const std::string& in = args.Positional()[0];
  const std::string& outFile = args.Positional()[1];
  int32_t strength = TNorvex::kStrengthAES_256;
  if (auto s = args.Get("strength")) {
    if (*s == "40") strength = TNorvex::kStrengthRC4_40;
    else if (*s == "128") strength = TNorvex::kStrengthRC4_128;
    else if (*s == "aes-128") strength = TNorvex::kStrengthAES_128;
    else if (*s != "aes-256") throw UsageError{"--strength must be 40, 128, aes-128 or aes-256"};
  }
  Rights r = ParseRights(args.Get("allow").value_or("all"));
  const TNorvex::TObjectStreams objectStreams = ObjectStreamsOption(args);
  std::string user, owner, problem;
  if (!passwordtext::ForNewFile(ReadPassword(args, "user-password", "User password (empty for none): ", passwords),
                                strength, user, problem))
    throw UsageError{"user password: " + problem};
  if (!passwordtext::ForNewFile(ReadPassword(args, "owner-password", "Owner password: ", passwords), strength, owner,
                                problem))
    throw UsageError{"owner password: " + problem};

  TNorvex library;
  TRepairNotes notes(library, args);
  library.ObjectStreams = objectStreams;
  // The window passes "Allow Printing" for both print and high-quality print; so does the tool.
  int32_t permissions = library.Permissions(r.Print, r.Copy, r.Modify, r.Annotate, r.FillForms, r.Accessibility,
                                            r.Assemble, r.Print);
  int32_t result;
  {
    ProgressHook progress(library, args, "encrypting");
    result = library.EncryptFile(in, outFile, owner, user, strength, permissions);
  }
  if (result != 1 || library.LastErrorCode() != 0) {
    int32_t code = library.LastErrorCode() ? library.LastErrorCode() : 403;
    return FailCode(err, code == 402 || code == 403 ? outFile : in, code, code == 409 ? notes.Reason() : "");
  }
  notes.Print(err, in);
  if (strength == TNorvex::kStrengthRC4_40 || strength == TNorvex::kStrengthRC4_128)
    err << kProgram << ": note: RC4 is a weak cipher; use --strength aes-256 unless a reader needs RC4\n";
  if (!args.Has("quiet")) out << "encrypted " << in << " -> " << outFile << " (" << StrengthText(strength) << ")\n";
  return kExitOk;
}

int Decrypt(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords) {
  if (WantsHelp(args, out, kDecryptHelp)) return kExitOk;
  args.Check({"password", "password-file", "quiet", "help", "no-repair", "object-streams"}, 2, 2);
  const std::string& in = args.Positional()[0];
  const std::string& outFile = args.Positional()[1];
  const TNorvex::TObjectStreams objectStreams = ObjectStreamsOption(args);
  const std::string typed = ReadPassword(args, "password", "Password: ", passwords);
  TNorvex library;
  TRepairNotes notes(library, args);
  library.ObjectStreams = objectStreams;
  int32_t result = 0;
  {
    ProgressHook progress(library, args, "decrypting");
    // Each form the password may have been hashed in, until one is not refused as wrong.
    passwordtext::TryForms(typed, [&](const std::string& form) {
      result = library.DecryptFile(in, outFile, form);
      return result == 1 || library.LastErrorCode() != 404 ? 1 : 0;
    });
  }
  if (result != 1 || library.LastErrorCode() != 0) {
    int32_t code = library.LastErrorCode() ? library.LastErrorCode() : 403;
    return FailCode(err, code == 402 || code == 403 ? outFile : in, code, code == 409 ? notes.Reason() : "");
  }
  notes.Print(err, in);
  if (!args.Has("quiet")) out << "decrypted " << in << " -> " << outFile << "\n";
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

// A failure for want of memory, which says nothing of the file.
int FailNoMemory(std::ostream& err, const std::string& file) {
  return FailCode(err, file, TNorvex::kCodeNoMemory);
}

// A file that could not be loaded: missing or unreadable, not a PDF, or too large for memory.
int FailToLoad(std::ostream& err, const std::string& file, const TNorvex& library, const std::string& reason = "") {
  if (!platform::FileExists(file)) return Fail(err, file, "cannot open the file", kExitIo);
  if (library.LastErrorCode() == TNorvex::kCodeNoMemory) return FailNoMemory(err, file);
  return Fail(err, file, "the file is not a PDF file or is damaged beyond reading" + reason, kExitDamaged);
}

bool NeedsPassword(TNorvex& library) { return library.Encrypted() == 1 && library.SecurityInfo(1) == 3; }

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
    case 0: return "incorrect";
    case 1: return "user";
    case 2: return "owner";
    case 3: return "not encrypted";
    case 4: return "unsupported encryption";
    case 5: return "both (user and owner)";
    default: return "unknown";
  }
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

int Info(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords) {
  if (WantsHelp(args, out, kInfoHelp)) return kExitOk;
  args.Check({"password", "password-file", "json", "help", "no-repair"}, 1, 1);
  const std::string& file = args.Positional()[0];
  const int64_t size = platform::FileSize(file);
  if (size < 0) return Fail(err, file, "cannot open the file", kExitIo);

  TNorvex library;
  TRepairNotes notes(library, args);
  // Ask for a password only when the file needs one and none was given.
  std::string typed = ReadPassword(args, "password", "", passwords, false);
  std::string password;
  int32_t verdict = LoadWithPassword(library, file, typed, password);
  if (verdict < 0) return FailToLoad(err, file, library, notes.Reason());
  notes.Collect();
  if (!args.Has("password") && !args.Has("password-file") && NeedsPassword(library) && passwords.IsInteractive()) {
    typed = passwords.Prompt("Password: ");
    verdict = ApplyPassword(library, typed, password);
  }
  const bool given = !typed.empty();
  if (given && verdict == 0) return Fail(err, file, "the password is neither the user nor the owner password", kExitPassword);

  int32_t pages = 0;
  double width = 0, height = 0;
  if (int32_t h = library.DAOpenFile(file, password)) {
    pages = library.DAGetPageCount(h);
    int32_t page = library.DAFindPage(h, 1);
    width = library.DAGetPageWidth(h, page);
    height = library.DAGetPageHeight(h, page);
    library.DACloseFile(h);
  } else if (library.LastErrorCode() == TNorvex::kCodeNoMemory) {
    return FailNoMemory(err, file);
  } else if (library.LastErrorCode() == TNorvex::kCodeDamaged) {
    return FailToLoad(err, file, library, notes.Reason());
  }
  notes.Print(err, file);
  const int32_t kind = library.Encrypted();
  const int32_t strength = library.EncryptionStrength();
  const std::string method = kind == 1 ? MethodName(library.EncryptionMethod()) : "";
  const int32_t revision = library.EncryptionRevision();
  std::string encryption = kind == 0   ? "no"
                           : kind == 1 ? "yes (" + method + " " + std::to_string(strength) + "-bit, R" +
                                             std::to_string(revision) + ")"
                                       : "yes (unsupported method)";
  const bool locked = NeedsPassword(library) && !(verdict == 1 || verdict == 2 || verdict == 5);

  if (args.Has("json")) {
    out << "{\n  \"file\": " << JsonString(file) << ",\n  \"size\": " << size << ",\n  \"pages\": " << pages
        << ",\n  \"page_width\": " << Measure(width) << ",\n  \"page_height\": " << Measure(height)
        << ",\n  \"modified\": " << JsonString(LocalTimeText(file)) << ",\n  \"encrypted\": "
        << (kind ? "true" : "false") << ",\n  \"supported\": " << (kind == 2 ? "false" : "true")
        << ",\n  \"method\": " << JsonString(method) << ",\n  \"revision\": " << revision
        << ",\n  \"key_bits\": " << (kind == 1 ? strength : 0) << ",\n  \"password\": "
        << JsonString(given ? PasswordVerdict(verdict) : "") << ",\n  \"permissions\": {";
    bool first = true;
    for (const auto& p : kPermissionItems) {
      int32_t code = library.SecurityInfo(p.Item);
      out << (first ? "\n" : ",\n") << "    " << JsonString(p.Key) << ": "
          << (code == 0 || code == 2 || code == 5 ? "false" : "true");
      first = false;
    }
    out << "\n  },\n  \"repaired\": " << (notes.Repaired() ? "true" : "false") << ",\n  \"warnings\": [";
    for (size_t i = 0; i < notes.Warnings().size(); ++i) out << (i ? ", " : "") << JsonString(notes.Warnings()[i]);
    out << "]";
    for (const auto& item : kInfoItems) {
      std::string value = locked ? "" : library.GetInformationUtf8(item.Index);
      out << ",\n  " << JsonString(item.Option) << ": " << JsonString(value);
    }
    for (const auto& date : kDateItems) {
      const std::string stored = locked ? "" : library.GetInformationUtf8(date.Index);
      const std::string iso = PdfDateToIso8601(stored);
      out << ",\n  " << JsonString(date.Json) << ": " << JsonString(stored) << ",\n  "
          << JsonString(std::string(date.Json) + "_iso") << ": " << (iso.empty() ? "null" : JsonString(iso));
    }
    out << ",\n  \"other_info\": {";
    const std::vector<std::string> others = locked ? std::vector<std::string>() : OtherInfoKeys(library);
    for (size_t i = 0; i < others.size(); ++i)
      out << (i ? ",\n    " : "\n    ") << JsonString(others[i]) << ": " << JsonString(library.GetInfoValue(others[i]));
    out << (others.empty() ? "}" : "\n  }") << "\n}\n";
    return kExitOk;
  }

  auto line = [&](const std::string& label, const std::string& value) {
    out << label << ":" << std::string(label.size() < 42 ? 42 - label.size() : 1, ' ') << value << "\n";
  };
  line("File", file);
  line("File size", std::to_string(size) + " bytes");
  line("Pages", std::to_string(pages));
  line("Page size", Measure(width) + " x " + Measure(height) + " pts");
  line("Modified", LocalTimeText(file));
  line("Encrypted", encryption);
  if (given) line("Password", PasswordVerdict(verdict));
  for (const auto& p : kPermissionItems) {
    int32_t code = library.SecurityInfo(p.Item);
    line("Allow " + std::string(p.Label), code == 0 || code == 2 || code == 5 ? "no" : code == 10 ? "low quality only" : "yes");
  }
  for (const auto& item : kInfoItems)
    line(item.Label, locked ? "(needs the password)" : library.GetInformationUtf8(item.Index));
  for (const auto& date : kDateItems)
    line(date.Label, locked ? "(needs the password)" : DateText(library.GetInformationUtf8(date.Index)));
  if (!locked)
    for (const std::string& key : OtherInfoKeys(library)) line("Info " + key, library.GetInfoValue(key));
  return kExitOk;
}

int Verify(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords) {
  if (WantsHelp(args, out, kVerifyHelp)) return kExitOk;
  args.Check({"password", "password-file", "help", "no-repair"}, 1, 1);
  const std::string& file = args.Positional()[0];
  const std::string typed = ReadPassword(args, "password", "Password: ", passwords);
  TNorvex library;
  TRepairNotes notes(library, args);
  std::string password;
  int32_t verdict = LoadWithPassword(library, file, typed, password);
  if (verdict < 0) return FailToLoad(err, file, library, notes.Reason());
  notes.Print(err, file);
  out << file << ": " << PasswordVerdict(verdict) << "\n";
  if (verdict == 0) return kExitPassword;
  if (verdict == 4) return kExitState;
  return kExitOk;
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
  std::vector<InfoEdit> edits;
  for (const auto& item : kInfoItems)
    if (auto value = args.Get(item.Option)) edits.push_back({item.Index, "", *value, "--" + std::string(item.Option)});
  for (const auto& date : kDateItems) {
    const std::string option = date.Index == 7 ? "creation-date" : "mod-date";
    if (auto value = args.Get(option)) edits.push_back({-1, date.Key, DateOption(option, *value), "--" + option});
  }
  auto keyOf = [](std::string key, const std::string& option) {
    if (!key.empty() && key[0] == '/') key.erase(0, 1);
    if (key.empty() || key.find('\0') != std::string::npos) throw UsageError{option + " needs a key name"};
    return key;
  };
  for (const std::string& removal : args.GetAll("remove")) edits.push_back({-1, keyOf(removal, "--remove"), std::nullopt, "--remove " + removal});
  for (const std::string& assignment : args.GetAll("set")) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) throw UsageError{"--set takes KEY=VALUE"};
    const std::string key = keyOf(assignment.substr(0, eq), "--set");
    edits.push_back({-1, key, assignment.substr(eq + 1), "--set " + key});
  }
  for (const InfoEdit& edit : edits)
    if (edit.Value && !IsUtf8(*edit.Value))
      throw UsageError{edit.Option + ": the text is not valid UTF-8; nothing was changed"};
  return edits;
}

int SetInfo(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords) {
  if (WantsHelp(args, out, kSetInfoHelp)) return kExitOk;
  args.Check({"title", "author", "subject", "keywords", "creator", "producer", "version", "creation-date", "mod-date",
              "set", "remove", "output", "password", "password-file", "help", "no-repair"},
             1, 1);
  const std::string& file = args.Positional()[0];
  const std::string target = args.Get("output").value_or(file);
  const std::vector<InfoEdit> edits = InfoEdits(args);
  const std::string typed = ReadPassword(args, "password", "", passwords, false);
  TNorvex library;
  TRepairNotes notes(library, args);
  std::string password;
  int32_t verdict = LoadWithPassword(library, file, typed, password);
  if (verdict < 0) return FailToLoad(err, file, library, notes.Reason());
  notes.Print(err, file);
  if (library.Encrypted() != 0)
    return Fail(err, file, "the file is encrypted; decrypt it first to change its information", kExitState);
  for (const InfoEdit& edit : edits) {
    int32_t result;
    if (!edit.Value) result = library.RemoveInfoValue(edit.Key);
    else if (edit.Item >= 0) result = library.SetInformationUtf8(edit.Item, *edit.Value);
    else result = library.SetInfoValue(edit.Key, *edit.Value);
    if (result == 1) continue;
    if (edit.Item == 0) throw UsageError{"--version must be one of 1.0, 1.1, 1.2, 1.3, 1.4, 1.5"};
    return Fail(err, file, "cannot store " + edit.Option + "; nothing was changed", kExitOther);
  }
  if (library.SaveToFile(target) != 1) {
    const int32_t code = library.LastErrorCode();
    if (code == TNorvex::kCodeCopyUnsound || code == TNorvex::kCodeSourceChanged || code == TNorvex::kCodeNoMemory)
      return FailCode(err, code == TNorvex::kCodeSourceChanged ? file : target, code);
    if (code == TNorvex::kCodeDamaged) return FailCode(err, file, code, notes.Reason());
    return Fail(err, target, "the file cannot be written", kExitIo);
  }
  return kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
           const PasswordSource& passwords) {
  if (argv.empty() || argv[0] == "--help" || argv[0] == "-h" || argv[0] == "help") {
    (argv.empty() ? err : out) << kUsage;
    return argv.empty() ? kExitUsage : kExitOk;
  }
  if (argv[0] == "--version") {
    out << kProgram << " " << PARVEX_VERSION << "\n";
    return kExitOk;
  }
  const std::string command = argv[0];
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  try {
    Args args(rest, {"json", "quiet", "help", "no-repair"});
    if (command == "encrypt") return Encrypt(args, out, err, passwords);
    if (command == "decrypt") return Decrypt(args, out, err, passwords);
    if (command == "info") return Info(args, out, err, passwords);
    if (command == "verify") return Verify(args, out, err, passwords);
    if (command == "set-info") return SetInfo(args, out, err, passwords);
    err << kProgram << ": unknown command '" << command << "'\n" << kUsage;
    return kExitUsage;
  } catch (const UsageError& e) {
    err << kProgram << " " << command << ": " << e.Text << "\nRun 'parvex-cli " << command
        << " --help' for its options.\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    err << kProgram << " " << command << ": not enough memory\n";
    return kExitOther;
  }
}

}  // namespace cli

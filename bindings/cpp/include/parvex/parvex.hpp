// The C++ interface of the Parvex PDF library: a PDF file's facts, encrypted and decrypted
// copies, a change of protection, password checks and information fields, on files or bytes in
// memory.
//
//   parvex::Document pdf = parvex::Document::open("in.pdf", "user password");
//   std::cout << pdf.facts().pages.value_or(0) << "\n";
//   parvex::Protection protection;
//   protection.user_password = "u";
//   protection.owner_password = "o";
//   protection.rights.modify = false;
//   pdf.protect(protection, "out.pdf");
//
// Errors are exceptions derived from parvex::Error (WrongPassword, Damaged, Unsupported,
// IoError, InvalidArgument, Cancelled); what() says why in a sentence, code() gives the
// library's code and system_error() the system's reason where there is one.
//
// Threads: one Document is used by one thread at a time; distinct Documents (also of the same
// file) may be used from distinct threads at once.
//
// Passwords and text are UTF-8. An output file is replaced only once the copy is complete and
// reads back whole; a copy returned as bytes is never written under a name.
#ifndef PARVEX_PARVEX_HPP
#define PARVEX_PARVEX_HPP

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__GNUC__)
#define PARVEX_CXX_API __attribute__((visibility("default")))
#else
#define PARVEX_CXX_API
#endif

namespace parvex {

// The library's version, such as "2.0.0".
PARVEX_CXX_API std::string version();

class PARVEX_CXX_API Error : public std::runtime_error {
 public:
  Error(const std::string& what, int code, int system_error);
  ~Error() override;
  // The library's error code (its facade's numbers), 0 where it has none.
  int code() const noexcept { return code_; }
  // Why the system refused a file (an errno value in std::generic_category()); none when the
  // failure was not the system's.
  std::error_code system_error() const noexcept { return {system_error_, std::generic_category()}; }

 private:
  int code_;
  int system_error_;
};
// The password is neither the user nor the owner password.
class PARVEX_CXX_API WrongPassword : public Error {
 public:
  using Error::Error;
  ~WrongPassword() override;
};
// Not a PDF file, or damaged beyond reading (its key data included).
class PARVEX_CXX_API Damaged : public Error {
 public:
  using Error::Error;
  ~Damaged() override;
};
// An encryption that is not handled (another security handler).
class PARVEX_CXX_API Unsupported : public Error {
 public:
  using Error::Error;
  ~Unsupported() override;
};
// A file could not be read or written.
class PARVEX_CXX_API IoError : public Error {
 public:
  using Error::Error;
  ~IoError() override;
};
// An argument the call cannot take (a password that is not UTF-8, an unknown information key).
class PARVEX_CXX_API InvalidArgument : public Error {
 public:
  using Error::Error;
  ~InvalidArgument() override;
};
// The progress function asked to stop; nothing was written.
class PARVEX_CXX_API Cancelled : public Error {
 public:
  using Error::Error;
  ~Cancelled() override;
};

using Bytes = std::vector<std::uint8_t>;

// Called with the percentage done (0 to 100) when it changes, on the calling thread; returning
// false stops the copy, which then throws Cancelled.
using Progress = std::function<bool(int percent)>;

// The facts `parvex-cli info --json` prints, under the same names; none for a fact that is
// unknown or absent (the pages and fields of a file whose password was not given).
struct Facts {
  std::string file;
  std::uint64_t size = 0;
  std::optional<int> pages;
  std::optional<double> page_width;  // the first page's crop box, in points
  std::optional<double> page_height;
  std::optional<int> page_rotation;
  std::optional<std::string> paper;     // "A4", "letter", ...
  std::optional<std::string> modified;  // the file's modification time, ISO 8601
  bool encrypted = false;
  bool supported = true;  // false: an encryption that is not handled
  std::optional<std::string> method;  // "RC4", "AES", "no cipher"
  std::optional<int> revision;
  std::optional<int> handler_version;
  std::optional<std::int32_t> permission_value;  // /P
  std::optional<int> key_bits;
  std::optional<std::string> password_kind;  // "user", "owner", "both"
  bool needs_password = false;
  // The rights without the owner password: print "full", "low" or "none"; the others true or
  // false; none where they are unknown.
  std::optional<std::string> print;
  std::optional<bool> modify, copy, annotate, fill_forms, accessibility, assemble;
  bool repaired = false;
  std::vector<std::string> warnings;
  std::optional<std::string> pdf_version;
  std::optional<std::string> author, title, subject, keywords, creator, producer;
  std::optional<std::string> creation_date, mod_date;  // as the file holds them (D:...)
  std::optional<std::string> creation_date_iso, mod_date_iso;
  // The other information entries, key (without the solidus) and text.
  std::vector<std::pair<std::string, std::string>> other_info;
  // The whole JSON text these came from.
  std::string json;
};

enum class Strength { aes_256, aes_128, rc4_128, rc4_40 };

// The rights a protection grants (without the owner password). 40-bit RC4 holds four of them:
// print, modify, copy and annotate.
struct Rights {
  bool print = true;
  bool print_high_quality = true;  // false with print: low-quality printing only
  bool modify = true;
  bool copy = true;
  bool annotate = true;
  bool fill_forms = true;
  bool accessibility = true;
  bool assemble = true;
};

struct Protection {
  std::string user_password;
  std::string owner_password;  // empty: the user password's
  Strength strength = Strength::aes_256;
  Rights rights;
};

enum class PasswordKind { incorrect, user, owner, both, not_encrypted };

// Changes of information entries, in order: a key ("Title", "Author", "CreationDate", ...) and
// its UTF-8 value, or none to remove the entry. Dates may also be given in ISO 8601.
using InfoChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A PDF file or its bytes with the password it was opened with. Every copy reads the source
// again (a file by its path), so a Document holds no file open. A Document moved from may only
// be assigned to or destroyed.
class PARVEX_CXX_API Document {
 public:
  // Reads the facts of the file, or of the bytes; throws WrongPassword for a password given
  // that opens nothing, Damaged, IoError. An encrypted file opened without its password has
  // the facts that need none.
  static Document open(const std::filesystem::path& path, const std::string& password = {});
  static Document open(Bytes bytes, const std::string& password = {});

  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const Facts& facts() const;
  // Which password this is; a wrong one is no error (PasswordKind::incorrect).
  PasswordKind verify(const std::string& password) const;

  // An encrypted copy of an unencrypted document.
  void protect(const Protection& protection, const std::filesystem::path& output, const Progress& progress = {}) const;
  Bytes protect(const Protection& protection, const Progress& progress = {}) const;
  // A decrypted copy, with the password the document was opened with.
  void unprotect(const std::filesystem::path& output, const Progress& progress = {}) const;
  Bytes unprotect(const Progress& progress = {}) const;
  // A copy of an encrypted document under a new protection, with the password it was opened
  // with; nothing decrypted is written.
  void change_protection(const Protection& protection, const std::filesystem::path& output,
                         const Progress& progress = {}) const;
  Bytes change_protection(const Protection& protection, const Progress& progress = {}) const;
  // A copy of an unencrypted document with its information entries changed (the output may be
  // the document's own file).
  void set_info(const InfoChanges& changes, const std::filesystem::path& output) const;
  Bytes set_info(const InfoChanges& changes) const;

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace parvex

#endif

// The C++ interface (include/parvex/parvex.hpp) over the bindings' shared operations: each
// failure becomes the exception of its kind; the facts are those of the tool's info JSON.
#include "parvex/parvex.hpp"

#include <charconv>
#include <string_view>

#include "Json.h"
#include "ParvexOps.h"

namespace parvex {

// Keeps the facade's code and the system's errno value beside the message, both 0 where the
// failure has none, as FactsOf and Named pass them.
Error::Error(const std::string& what, int code, int system_error)
    : std::runtime_error(what), code_(code), system_error_(system_error) {}
Error::~Error() = default;
WrongPassword::~WrongPassword() = default;
Damaged::~Damaged() = default;
Unsupported::~Unsupported() = default;
IoError::~IoError() = default;
InvalidArgument::~InvalidArgument() = default;
Cancelled::~Cancelled() = default;

std::string version() { return PARVEX_VERSION; }

namespace {

using parvexops::TFailure;
using parvexops::TFailureKind;

// Turns a failure into the exception of its kind; State, Other and None have no class of their own
// here and become the plain Error, so an encrypt of an already encrypted file surfaces as Error.
[[noreturn]] void Throw(const TFailure& failure) {
  const std::string& what = failure.Message;
  const int code = failure.Code;
  const int system = failure.SystemError;
  switch (failure.Kind) {
    case TFailureKind::WrongPassword: throw WrongPassword(what, code, system);
    case TFailureKind::Damaged: throw Damaged(what, code, system);
    case TFailureKind::Unsupported: throw Unsupported(what, code, system);
    case TFailureKind::Io: throw IoError(what, code, system);
    case TFailureKind::Invalid: throw InvalidArgument(what, code, system);
    case TFailureKind::Cancelled: throw Cancelled(what, code, system);
    default: throw Error(what, code, system);
  }
}

// A failure of kind None converts to false, so a success throws nothing and the call goes on.
void Check(const TFailure& failure) {
  if (failure) Throw(failure);
}

// The facts of the info JSON, member by member; a member that is absent or null stays none.
class TFactsReader {
 public:
  // Holds a reference to the parsed root, which must outlive the reader; FactsOf keeps both in one
  // scope.
  explicit TFactsReader(const cli::TJsonValue& root) : FRoot(root) {}

  // from selects a nested object such as permissions; an absent member or one that is not a string
  // leaves into as it was.
  void Text(std::string_view key, std::optional<std::string>& into, const cli::TJsonValue* from = nullptr) const {
    if (const cli::TJsonValue* value = Member(key, from); value && value->IsString()) into = value->Text();
  }
  // Only a JSON boolean is taken; anything else keeps the default the Facts member already had.
  void Flag(std::string_view key, bool& into) const {
    if (const cli::TJsonValue* value = Member(key); value && value->Kind() == cli::TJsonValue::TKind::Bool)
      into = value->Bool();
  }
  void Flag(std::string_view key, std::optional<bool>& into, const cli::TJsonValue* from) const {
    if (const cli::TJsonValue* value = Member(key, from); value && value->Kind() == cli::TJsonValue::TKind::Bool)
      into = value->Bool();
  }
  // The number's text must parse whole and fit TNumber, or into stays none: "612.5" read as an int
  // stops at the dot and is dropped, and "-1" read as an unsigned type fails.
  template <typename TNumber>
  void Number(std::string_view key, std::optional<TNumber>& into) const {
    const cli::TJsonValue* value = Member(key);
    if (!value || value->Kind() != cli::TJsonValue::TKind::Number) return;
    const std::string& text = value->Text();
    TNumber number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size()) into = number;
  }
  // With no from the lookup is on the root object; a null result means the key is absent.
  const cli::TJsonValue* Member(std::string_view key, const cli::TJsonValue* from = nullptr) const {
    return (from ? from : &FRoot)->Find(key);
  }

 private:
  const cli::TJsonValue& FRoot;
};

// Unparseable text or a root that is not an object throws a plain Error with code 0; otherwise
// every member is optional, and the JSON text itself is kept in facts.json.
Facts FactsOf(const std::string& json) {
  std::string error;
  const std::optional<cli::TJsonValue> root = cli::ParseJson(json, error);
  if (!root || root->Kind() != cli::TJsonValue::TKind::Object)
    throw Error("the facts could not be read: " + error, 0, 0);
  const TFactsReader read(*root);
  Facts facts;
  facts.json = json;
  std::optional<std::string> file;
  read.Text("file", file);
  // A missing file name or size becomes "" and 0 rather than none, since these Facts members are
  // not optional.
  facts.file = file.value_or("");
  std::optional<std::uint64_t> size;
  read.Number("size", size);
  facts.size = size.value_or(0);
  read.Number("pages", facts.pages);
  read.Number("page_width", facts.page_width);
  read.Number("page_height", facts.page_height);
  read.Number("page_rotation", facts.page_rotation);
  read.Text("paper", facts.paper);
  read.Text("modified", facts.modified);
  read.Flag("encrypted", facts.encrypted);
  read.Flag("supported", facts.supported);
  read.Text("method", facts.method);
  read.Number("revision", facts.revision);
  read.Number("handler_version", facts.handler_version);
  read.Number("permission_value", facts.permission_value);
  read.Number("key_bits", facts.key_bits);
  read.Text("password_kind", facts.password_kind);
  read.Flag("needs_password", facts.needs_password);
  // The rights sit in a nested object; print is read as text there while the others are read as
  // booleans.
  if (const cli::TJsonValue* rights = read.Member("permissions")) {
    read.Text("print", facts.print, rights);
    read.Flag("modify", facts.modify, rights);
    read.Flag("copy", facts.copy, rights);
    read.Flag("annotate", facts.annotate, rights);
    read.Flag("fill_forms", facts.fill_forms, rights);
    read.Flag("accessibility", facts.accessibility, rights);
    read.Flag("assemble", facts.assemble, rights);
  }
  read.Flag("repaired", facts.repaired);
  // Non-string entries in the warnings list are skipped, not turned into text.
  if (const cli::TJsonValue* warnings = read.Member("warnings"))
    for (const cli::TJsonValue& warning : warnings->Items())
      if (warning.IsString()) facts.warnings.push_back(warning.Text());
  read.Text("pdf_version", facts.pdf_version);
  read.Text("author", facts.author);
  read.Text("title", facts.title);
  read.Text("subject", facts.subject);
  read.Text("keywords", facts.keywords);
  read.Text("creator", facts.creator);
  read.Text("producer", facts.producer);
  read.Text("creation_date", facts.creation_date);
  read.Text("creation_date_iso", facts.creation_date_iso);
  read.Text("mod_date", facts.mod_date);
  read.Text("mod_date_iso", facts.mod_date_iso);
  // Only string values of other_info are kept, in the order Members yields them.
  if (const cli::TJsonValue* others = read.Member("other_info"))
    for (const auto& [key, value] : others->Members())
      if (value.IsString()) facts.other_info.emplace_back(key, value.Text());
  return facts;
}

// Allow is always set, even to an empty list, so a Protection granting no rights reaches RightsOf
// as a list and yields none, not its default of all.
parvexops::TProtection ProtectionOf(const Protection& protection) {
  parvexops::TProtection result;
  result.UserPassword = protection.user_password;
  result.OwnerPassword = protection.owner_password;
  // A strength outside these four cases leaves the TProtection default, "aes-256".
  switch (protection.strength) {
    case Strength::aes_256: result.Strength = "aes-256"; break;
    case Strength::aes_128: result.Strength = "aes-128"; break;
    case Strength::rc4_128: result.Strength = "128"; break;
    case Strength::rc4_40: result.Strength = "40"; break;
  }
  const Rights& rights = protection.rights;
  std::vector<std::string> names;
  // print_high_quality only matters with print: print plus high quality names "print", print alone
  // "print-low", high quality alone names nothing.
  if (rights.print) names.push_back(rights.print_high_quality ? "print" : "print-low");
  if (rights.modify) names.push_back("modify");
  if (rights.copy) names.push_back("copy");
  if (rights.annotate) names.push_back("annotate");
  if (rights.fill_forms) names.push_back("fill-forms");
  if (rights.accessibility) names.push_back("accessibility");
  if (rights.assemble) names.push_back("assemble");
  result.Allow = std::move(names);
  return result;
}

// The returned function refers to the caller's Progress by reference, so it is only valid during
// the call that received it; an empty Progress gives an empty TProgress, so no watch is installed.
parvexops::TProgress ProgressOf(const Progress& progress) {
  if (!progress) return {};
  return [&progress](int32_t percent) { return progress(static_cast<int>(percent)); };
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

// Input holds the path or the whole byte copy, and each operation reads it again from there; Known
// is read once, when the document is opened.
struct Document::Impl {
  parvexops::TInput Input;
  std::optional<std::string> Password;  // none: opened without one
  Facts Known;

  // A copy to a path, or (an empty path) to the bytes it returns.
  template <typename TCopy>
  Bytes Copy(const std::filesystem::path& output, TCopy&& copy) const {
    // An empty path makes TOutput ask for bytes, which come back in out.Bytes; for a path they
    // stay empty and the caller discards them.
    parvexops::TOutput out;
    out.Path = output.string();
    Check(copy(out));
    return BytesOf(out.Bytes);
  }
  std::string PasswordText() const { return Password.value_or(""); }
  // The input with its facts, read with the password (opened without one when it is empty).
  static std::unique_ptr<Impl> Open(parvexops::TInput input, const std::string& password) {
    auto impl = std::make_unique<Impl>();
    impl->Input = std::move(input);
    if (!password.empty()) impl->Password = password;
    std::string json;
    Check(parvexops::InfoJson(impl->Input, impl->Password, json));
    impl->Known = FactsOf(json);
    return impl;
  }
};

namespace {

// An output path must name something: an empty one would ask for bytes.
const std::filesystem::path& Named(const std::filesystem::path& output) {
  // Guards the path overloads: without it an empty path would silently produce bytes that those
  // overloads discard.
  if (output.empty()) throw InvalidArgument("an output file is needed", 0, 0);
  return output;
}

}  // namespace

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;
Document::~Document() = default;

// The file is read only for its facts here; later operations open the path again, so changes to
// the file in between are seen by them.
Document Document::open(const std::filesystem::path& path, const std::string& password) {
  return Document(Impl::Open(parvexops::TInput::Path(path.string()), password));
}

// The bytes parameter is taken by value, copied into the string form the operations take, then
// assigned empty.
Document Document::open(Bytes bytes, const std::string& password) {
  std::string text(bytes.begin(), bytes.end());
  bytes = {};
  return Document(Impl::Open(parvexops::TInput::Bytes(std::move(text)), password));
}

const Facts& Document::facts() const { return impl_->Known; }

// Runs a fresh password check on the input each time; a verdict outside the four named ones maps
// to incorrect.
PasswordKind Document::verify(const std::string& password) const {
  std::string verdict;
  Check(parvexops::Verify(impl_->Input, password, verdict));
  if (verdict == "user") return PasswordKind::user;
  if (verdict == "owner") return PasswordKind::owner;
  if (verdict == "both") return PasswordKind::both;
  if (verdict == "not encrypted") return PasswordKind::not_encrypted;
  return PasswordKind::incorrect;
}

// Encrypts with the new protection into the named file; progress returning false yields Cancelled
// and nothing is written.
void Document::protect(const Protection& protection, const std::filesystem::path& output,
                       const Progress& progress) const {
  impl_->Copy(Named(output), [&](parvexops::TOutput& out) {
    return parvexops::Encrypt(impl_->Input, out, ProtectionOf(protection), ProgressOf(progress));
  });
}

// The same encryption, returned as bytes rather than written under a name.
Bytes Document::protect(const Protection& protection, const Progress& progress) const {
  return impl_->Copy({}, [&](parvexops::TOutput& out) {
    return parvexops::Encrypt(impl_->Input, out, ProtectionOf(protection), ProgressOf(progress));
  });
}

// Decrypts with the password given at open, or an empty one when none was given.
void Document::unprotect(const std::filesystem::path& output, const Progress& progress) const {
  impl_->Copy(Named(output), [&](parvexops::TOutput& out) {
    return parvexops::Decrypt(impl_->Input, out, impl_->PasswordText(), ProgressOf(progress));
  });
}

// The decrypted copy returned as bytes.
Bytes Document::unprotect(const Progress& progress) const {
  return impl_->Copy({}, [&](parvexops::TOutput& out) {
    return parvexops::Decrypt(impl_->Input, out, impl_->PasswordText(), ProgressOf(progress));
  });
}

// Re-encrypts under the new protection, unlocked by the password given at open; nothing decrypted
// is written.
void Document::change_protection(const Protection& protection, const std::filesystem::path& output,
                                 const Progress& progress) const {
  impl_->Copy(Named(output), [&](parvexops::TOutput& out) {
    return parvexops::Reprotect(impl_->Input, out, impl_->PasswordText(), ProtectionOf(protection),
                                ProgressOf(progress));
  });
}

// The re-protected copy returned as bytes.
Bytes Document::change_protection(const Protection& protection, const Progress& progress) const {
  return impl_->Copy({}, [&](parvexops::TOutput& out) {
    return parvexops::Reprotect(impl_->Input, out, impl_->PasswordText(), ProtectionOf(protection),
                                ProgressOf(progress));
  });
}

// Changes are applied in order to a copy written to output; an encrypted input fails with a State
// failure, which Throw makes a plain Error.
void Document::set_info(const InfoChanges& changes, const std::filesystem::path& output) const {
  impl_->Copy(Named(output), [&](parvexops::TOutput& out) { return parvexops::SetInfo(impl_->Input, out, changes); });
}

// The same changes, the changed copy returned as bytes.
Bytes Document::set_info(const InfoChanges& changes) const {
  return impl_->Copy({}, [&](parvexops::TOutput& out) { return parvexops::SetInfo(impl_->Input, out, changes); });
}

}  // namespace parvex

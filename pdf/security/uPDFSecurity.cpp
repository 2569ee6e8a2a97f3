// Each function in the first half is one algorithm of the PDF standard security handler as
// published in ISO 32000-1, 7.6.3, with its steps in the published order; a comment such as
// "2d" names Algorithm 2, step d. ComputeKeys and the password checks compose them.
#include "pdf/security/uPDFSecurity.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "pdf/security/uPDFCipher.h"
#include "pdf/security/uPDFDigest.h"
#include "pdf/security/uPDFEncrypt.h"
#include "pdf/security/uPDFSecurityAES.h"
#include "pdf/syntax/uPDFNesting.h"
#include "pdf/syntax/uPDFStructure.h"

const std::string kPasswordPadding(
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
    32);

namespace {

// n, the bytes of the RC4-era file key: /Length over 8 once read from a file (KeyLength), else
// 16 at 128 bits and 5 at 40.
size_t KeyBytes(const TSecurityWork& work) {
  if (work.KeyLength > 0) return static_cast<size_t>(work.KeyLength);
  return work.Is128 ? 16 : 5;
}

// 2a: the password cut to 32 bytes and filled up to 32 with the padding.
TSecret PadPassword(std::string_view password) {
  TSecret padded(password.substr(0, 32));
  padded.append(std::string_view(kPasswordPadding).substr(0, 32 - padded.size()));
  return padded;
}

TSecret XorKey(std::string_view key, int value) {
  TSecret k(key);
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<char>(static_cast<uint8_t>(k[i]) ^ value);
  return k;
}

// MD5 of the first n bytes of a digest, in its place (the rounds of 2h and 3c).
void RehashPrefix(TSecret& digest, size_t n) {
  TMD5 md5;
  md5.Update(digest.data(), std::min(n, digest.size()));
  digest = md5.Final();
}

TSecret FirstBytes(TSecret bytes, size_t n) {
  if (n < bytes.size()) bytes.resize(n);
  return bytes;
}

std::string LowBytesFirst(int64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// RC4 with the key, then at 128 bits nineteen more passes with the key XOR 1 .. 19
// (3f-3g and 5d-5e).
std::string RC4Passes(std::string_view key, std::string_view data, bool is128) {
  std::string out = RC4(key, data);
  if (is128)
    for (int i = 1; i < kRC4Passes; ++i) RC4Crypt(XorKey(key, i), out);
  return out;
}

// Algorithm 2: the file key from the user password, /O, /P and the file identifier.
TSecret FileKeyFromPassword(std::string_view userPassword, const std::string& o, int32_t p,
                            const std::string& fileID, bool is128, size_t n, bool encryptMetadata) {
  TMD5 md5;
  md5.Update(PadPassword(userPassword));  // 2a-2b
  md5.Update(o);                          // 2c: the /O entry
  md5.Update(LowBytesFirst(p, 4));        // 2d: P as four bytes, low first
  md5.Update(fileID);                     // 2e: first element of /ID
  if (!encryptMetadata)
    md5.Update(std::string(4, '\xFF'));  // 2f: metadata in clear (revision 4)
  TSecret d = md5.Final();                // 2g
  if (is128)
    for (int i = 0; i < kMD5Rounds; ++i) RehashPrefix(d, n);  // 2h: fifty more rounds over the n bytes
  return FirstBytes(std::move(d), n);                         // 2i: the first n bytes
}

// Algorithm 3, steps a to d: the RC4 key made from the owner password. The fifty rounds hash
// the key's n bytes, as the file key's do and as the other readers and writers hash; some
// writers hash the whole digest, which differs for keys shorter than 16 bytes (wholeRounds).
TSecret OwnerPasswordKey(std::string_view ownerPassword, bool is128, size_t n, bool wholeRounds = false) {
  TSecret d = MD5Secret(PadPassword(ownerPassword));  // 3a-3b
  if (is128)
    for (int i = 0; i < kMD5Rounds; ++i) RehashPrefix(d, wholeRounds ? d.size() : n);  // 3c
  return FirstBytes(std::move(d), n);                                               // 3d: the first n bytes
}

// Algorithm 3, steps e to g: /O, the padded user password under the owner key.
std::string OwnerEntry(std::string_view ownerKey, std::string_view userPassword, bool is128) {
  return RC4Passes(ownerKey, PadPassword(userPassword), is128);
}

// Algorithm 4, steps b to c: /U at 40 bits, the padding under the file key.
std::string UserEntry40(std::string_view fileKey) { return RC4(fileKey, kPasswordPadding); }

// Algorithm 5, steps b to f: /U at 128 bits.
std::string UserEntry128(std::string_view fileKey, const std::string& fileID) {
  std::string u = RC4Passes(fileKey, MD5Digest(kPasswordPadding + fileID), true);  // 5b-5e
  return u + std::string(16, '\0');  // 5f: sixteen bytes of filler make 32
}

// Algorithm 6, step b: /U compared in full at revision 2, on its first 16 bytes otherwise.
bool UserEntryMatches(const std::string& computed, const TSmartPDFEncryption& encryption) {
  if (encryption.R == 2) return computed == encryption.U;
  return encryption.U.size() >= 16 && computed.size() >= 16 && computed.compare(0, 16, encryption.U, 0, 16) == 0;
}

// Algorithm 7, step b: the user password recovered from /O with the owner key; one pass at
// /R 2, twenty passes with the key XOR 19 down to 0 at /R 3 and 4.
TSecret RecoverUserPassword(std::string_view ownerKey, const std::string& o, int32_t r) {
  TSecret password(o);
  if (r == 2) RC4Crypt(ownerKey, password.data(), password.size());
  if (r == 3 || r == 4)
    for (int j = kRC4Passes - 1; j >= 0; --j) RC4Crypt(XorKey(ownerKey, j), password.data(), password.size());
  return password;
}

// Strings and stream data inside a value, each crypted once even when it sits in several
// containers; the depth bound and the visited set keep a hostile graph from looping. Strings
// and streams each have their method and key; a stream the rules leave in clear keeps its
// data (its dictionary's strings are still crypted).
class TValueCrypter {
 public:
  struct TPart {
    TCryptMethod Method = TCryptMethod::RC4;
    TSecret Key;
  };

  TValueCrypter(TPart strings, TPart streams, TCryptDirection direction, const TObjectCrypt& rules, bool stringsOnly)
      : FStrings(std::move(strings)), FStreams(std::move(streams)), FDirection(direction), FRules(rules),
        FStringsOnly(stringsOnly) {}

  void CryptString(TPDFString& string) { Apply(FStrings, FStringSchedule, string.Value); }

  // False once AES data to decrypt were not well formed (decrypted as far as they go).
  bool WellFormed() const { return FWellFormed; }

  void Crypt(TPDFObject* value, int depth) {
    if (!value || depth > pdfsyntax::kMaxWalkDepth) return;
    const TPDFKind kind = value->Kind();
    if (kind != TPDFKind::Dictionary && kind != TPDFKind::Array && kind != TPDFKind::String &&
        kind != TPDFKind::Stream)
      return;  // names, numbers, booleans, null and references carry nothing to crypt
    if (!Visit(value)) return;
    switch (kind) {
      case TPDFKind::Dictionary: {
        auto* d = static_cast<TPDFDictionary*>(value);
        for (int32_t i = 0; i < d->Count(); ++i) Crypt(d->GetEntry(i).Value, depth + 1);
        break;
      }
      case TPDFKind::Array: {
        auto* a = static_cast<TPDFArray*>(value);
        for (int32_t i = 0; i < a->Count(); ++i) Crypt(a->GetItem(i), depth + 1);
        break;
      }
      case TPDFKind::String:
        Apply(FStrings, FStringSchedule, static_cast<TPDFString*>(value)->Value);  // IsHex stays
        break;
      case TPDFKind::Stream: {
        auto* s = static_cast<TPDFStream*>(value);
        if (!FStringsOnly && FRules.CryptsStream(s->Dictionary)) {
          std::string data = std::move(s->Data);
          Apply(FStreams, FStreamSchedule, data);
          s->SetData(std::move(data));  // /Length becomes the direct number of the data length
        }
        Crypt(s->Dictionary, depth + 1);
        break;
      }
      default:
        break;
    }
  }

 private:
  // RC4 starts the key stream afresh from the same key for every string and stream of one
  // object, so its key schedule is made once and copied.
  void Apply(const TPart& part, std::optional<TRC4>& schedule, std::string& data) {
    if (part.Method != TCryptMethod::RC4) {
      if (!TObjectCrypt::CryptBytes(part.Method, part.Key, data, FDirection)) FWellFormed = false;
      return;
    }
    if (data.empty() || part.Key.empty()) return;
    if (!schedule) schedule.emplace(part.Key);
    TRC4 rc4 = *schedule;
    rc4.Apply(reinterpret_cast<uint8_t*>(data.data()), data.size());
  }

  const TPart FStrings;
  const TPart FStreams;
  const TCryptDirection FDirection;
  const TObjectCrypt& FRules;
  const bool FStringsOnly;
  bool FWellFormed = true;
  std::optional<TRC4> FStringSchedule;  // made on first use: many objects hold nothing to crypt
  std::optional<TRC4> FStreamSchedule;
  // True the first time a value comes by. Most objects hold a few values, kept in a small
  // array (no allocation per object); a table takes over beyond that.
  bool Visit(const TPDFObject* value) {
    if (FVisited.empty()) {
      if (std::find(FFew.begin(), FFew.begin() + FFewCount, value) != FFew.begin() + FFewCount) return false;
      if (FFewCount < FFew.size()) {
        FFew[FFewCount++] = value;
        return true;
      }
      for (const TPDFObject* few : FFew) Insert(few);
    }
    return Insert(value);
  }
  // The values seen, in a table of open addressing at most half full: a value costs its slot
  // and no allocation of its own (an object may hold millions of strings).
  bool Insert(const TPDFObject* value) {
    if ((FVisitedCount + 1) * 2 > FVisited.size()) Grow();
    const size_t mask = FVisited.size() - 1;
    for (size_t i = Slot(value); ; i = (i + 1) & mask) {
      if (FVisited[i] == value) return false;
      if (!FVisited[i]) {
        FVisited[i] = value;
        ++FVisitedCount;
        return true;
      }
    }
  }
  size_t Slot(const TPDFObject* value) const {
    const uint64_t mixed = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)) >> 3) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> (64 - FVisitedBits));
  }
  void Grow() {
    std::vector<const TPDFObject*> old(FVisited.empty() ? 64 : FVisited.size() * 2, nullptr);
    old.swap(FVisited);
    FVisitedBits = FVisited.size() == 64 ? 6 : FVisitedBits + 1;
    FVisitedCount = 0;
    for (const TPDFObject* value : old)
      if (value) Insert(value);
  }

  std::array<const TPDFObject*, 32> FFew{};
  size_t FFewCount = 0;
  std::vector<const TPDFObject*> FVisited;  // a power of two of slots, or none
  size_t FVisitedCount = 0;
  int FVisitedBits = 0;  // log2 of the slots
};

// A password as revisions 5 and 6 hash it: SASLprep'd UTF-8, or the bytes as they are when
// they are not UTF-8 (a file made by a tool that hashed its own bytes), cut to 127 bytes.
TSecret PasswordBytesR6(std::string_view password) {
  TSecret prepared;
  if (PreparePasswordR6(password, prepared)) return prepared;
  return TSecret(password.substr(0, kMaxPasswordBytesR6));
}

// Revisions 5 and 6: the owner check (with the owner entries) or the user check; the rights
// come from /P as at the other revisions.
bool CheckPasswordR6(TSecurityWork& work, const TSmartPDFEncryption& e, std::string_view password, bool owner) {
  TakeFilePermissions(work, e.P);
  work.PermValue = e.P;
  work.Is128 = true;
  work.EncryptMetadata = e.EncryptMetadata;
  const TSecret prepared = PasswordBytesR6(password);
  TSecret fileKey;
  const bool ok = owner ? CheckOwnerPasswordR6(prepared, e.O, e.OE, e.U, e.R, fileKey)
                        : CheckUserPasswordR6(prepared, e.U, e.UE, e.R, fileKey);
  // Algorithm 13: the permissions the owner sealed. A /Perms that does not decrypt to its
  // marker with this key shows the key wrong (/UE or /OE damaged): the password is refused, for
  // a copy made with that key would be garbage. A /Perms that decrypts well but disagrees with
  // /P is reported, not refused, as the other readers do; the rights stay those of /P.
  work.KeyDamaged = ok && e.Perms.size() >= kAESBlock && !PermsMarkerR6(fileKey, e.Perms);
  work.PermsAgree = !ok || CheckPermsR6(fileKey, e.Perms, e.P, e.EncryptMetadata);
  if (work.KeyDamaged) fileKey.clear();
  work.ComputedKey = fileKey;
  return ok && !work.KeyDamaged;
}

// The method of a crypt filter named by /StmF or /StrF at /V 4 or 5; nullopt when the filter
// is missing from /CF or uses a method not handled.
std::optional<TCryptMethod> CryptFilterMethod(const TPDFDictionary* dictionary, const char* key) {
  const auto* name = As<TPDFName>(dictionary->GetValue(key));
  if (!name || name->Value == "Identity") return TCryptMethod::Identity;  // the default filter
  const auto* filters = As<TPDFDictionary>(dictionary->GetValue("CF"));
  const auto* filter = filters ? As<TPDFDictionary>(filters->GetValue(name->Value)) : nullptr;
  if (!filter) return std::nullopt;
  const auto* method = As<TPDFName>(filter->GetValue("CFM"));
  if (!method || method->Value == "None") return std::nullopt;  // left to an application: not handled
  if (method->Value == "V2") return TCryptMethod::RC4;
  if (method->Value == "AESV2") return TCryptMethod::AESV2;
  if (method->Value == "AESV3") return TCryptMethod::AESV3;
  return std::nullopt;
}

bool IsAES(TCryptMethod method) { return method == TCryptMethod::AESV2 || method == TCryptMethod::AESV3; }

// RC4 keys are 40 to 128 bits in whole bytes.
constexpr int32_t kMinKeyBits = 40;
constexpr int32_t kMaxKeyBits = 128;

bool ValidKeyBits(int32_t bits) { return bits >= kMinKeyBits && bits <= kMaxKeyBits && bits % 8 == 0; }

}  // namespace

// ---- Reading an encryption dictionary ----

int32_t ReadPermissionValue(const TPDFObject* value) {
  const auto* number = As<TPDFNumeric>(value);
  if (!number) return 0;
  const double v = number->Value;
  // /P is a 32-bit value: its low 32 bits count, so that the unsigned form of a negative
  // value (4294967292 for -4) is the same value.
  if (!(v > -9.2e18 && v < 9.2e18)) return number->AsInteger();
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v))));
}

namespace {

// Longest value text a reason quotes: names and numbers come from the file.
constexpr size_t kMaxQuotedText = 64;

// A value as a reason quotes it: its PDF text, cut short; "missing" for no value, and only the
// kind of a container (whose text may be as long as the file).
std::string Quoted(const TPDFObject* value) {
  if (!value) return "missing";
  switch (value->Kind()) {
    case TPDFKind::Array: return "(an array)";
    case TPDFKind::Dictionary:
    case TPDFKind::Stream: return "(a dictionary)";
    default: break;
  }
  std::string text = value->ToText();
  if (text.size() > kMaxQuotedText) text = text.substr(0, kMaxQuotedText) + "...";
  return text;
}

// Whether a handler's dictionary is one of certificate (public-key) security: it lists
// recipients, itself or in a crypt filter, or names a PKCS#7 sub-filter.
bool IsCertificateSecurity(const TPDFDictionary* dictionary) {
  if (dictionary->GetValue("Recipients")) return true;
  const auto* sub = As<TPDFName>(dictionary->GetValue("SubFilter"));
  if (sub && sub->Value.rfind("adbe.pkcs7.", 0) == 0) return true;
  if (const auto* filters = As<TPDFDictionary>(dictionary->GetValue("CF")))
    for (int32_t i = 0; i < filters->Count(); ++i)
      if (const auto* filter = As<TPDFDictionary>(filters->GetEntry(i).Value))
        if (filter->GetValue("Recipients")) return true;
  return false;
}

// The /Recipients strings of a dictionary: an array of at most kMaxRecipientStrings strings
// (a single string is taken as an array of one); false when anything else, or empty.
bool ReadRecipients(const TPDFDictionary* dictionary, std::vector<std::string>& recipients) {
  recipients.clear();
  // Each envelope is a string that is not empty.
  const auto take = [&recipients](const TPDFObject* item) {
    const auto* string = As<TPDFString>(item);
    if (!string || string->Value.empty()) return false;
    recipients.push_back(string->Value);
    return true;
  };
  const TPDFObject* value = dictionary ? dictionary->GetValue("Recipients") : nullptr;
  if (As<TPDFString>(value)) return take(value);
  const auto* list = As<TPDFArray>(value);
  if (!list || list->Count() < 1 || static_cast<size_t>(list->Count()) > kMaxRecipientStrings) return false;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (!take(list->GetItem(i))) return false;
  return true;
}

// A crypt filter's key length in bits: certificate security writes bits, some writers bytes
// (as the standard handler's filters have it); a value of 16 or less is taken as bytes.
int32_t CryptFilterKeyBits(const TPDFDictionary* filter, int32_t absent) {
  const auto* length = filter ? As<TPDFNumeric>(filter->GetValue("Length")) : nullptr;
  if (!length) return absent;
  const int32_t value = length->AsInteger();
  return value > 0 && value <= 16 ? value * 8 : value;
}

// Certificate security: adbe.pkcs7.s4 keeps the RC4 key of /V 1 and 2 with /Recipients in the
// dictionary; adbe.pkcs7.s5 names a crypt filter holding them (/V 4: AES-128 or RC4, /V 5:
// AES-256). Without a /SubFilter, /CF decides which.
TSmartPDFEncryption ReadPublicKeyEncryption(const TPDFDictionary* dictionary, std::string& problem) {
  TSmartPDFEncryption e;
  const auto* sub = As<TPDFName>(dictionary->GetValue("SubFilter"));
  const auto* v = As<TPDFNumeric>(dictionary->GetValue("V"));
  const int32_t version = v ? v->AsInteger() : 0;
  const bool s5 = sub ? sub->Value == "adbe.pkcs7.s5" : dictionary->GetValue("CF") != nullptr;
  const bool s4 = sub ? sub->Value == "adbe.pkcs7.s4" : !s5;
  TSmartPDFEncryption read;
  read.PublicKey = true;
  read.V = version;
  if (s4 && (version == 1 || version == 2)) {
    const auto* length = As<TPDFNumeric>(dictionary->GetValue("Length"));
    read.Length = version == 1 ? 40 : length ? length->AsInteger() : 40;
    if (!ValidKeyBits(read.Length)) {
      problem = "the key length /Length " + Quoted(dictionary->GetValue("Length")) + " is not handled";
      return e;
    }
    if (!ReadRecipients(dictionary, read.Recipients)) {
      problem = "the certificate security's /Recipients are missing or not a list of strings";
      return e;
    }
    return read;
  }
  if (!s5 || (version != 4 && version != 5)) {
    problem = "certificate security with /SubFilter " + Quoted(sub) + " and /V " + Quoted(v) + " is not handled";
    return e;
  }
  for (const char* key : {"StrF", "StmF"}) {
    if (!CryptFilterMethod(dictionary, key)) {
      problem = std::string("the crypt filter /") + key + " " + Quoted(dictionary->GetValue(key)) +
                " names is missing or of a method not handled";
      return e;
    }
  }
  read.StringMethod = *CryptFilterMethod(dictionary, "StrF");
  read.StreamMethod = *CryptFilterMethod(dictionary, "StmF");
  // The recipients sit in the filter the streams use (else the strings').
  const auto* filters = As<TPDFDictionary>(dictionary->GetValue("CF"));
  const TPDFDictionary* filter = nullptr;
  for (const char* key : {"StmF", "StrF"}) {
    const auto* name = As<TPDFName>(dictionary->GetValue(key));
    if (!filter && name && filters) filter = As<TPDFDictionary>(filters->GetValue(name->Value));
  }
  if (!ReadRecipients(filter, read.Recipients)) {
    problem = "the certificate security's crypt filter holds no /Recipients list of strings";
    return e;
  }
  const bool aes256 = version == 5;
  for (TCryptMethod m : {read.StringMethod, read.StreamMethod}) {
    if ((m == TCryptMethod::AESV3) != aes256 && m != TCryptMethod::Identity) {
      problem = "the crypt filters' methods do not fit /V " + std::to_string(version);
      return e;
    }
  }
  read.Length = aes256 ? 256 : 128;
  if (MainMethod(read) == TCryptMethod::RC4) {
    read.Length = CryptFilterKeyBits(filter, 128);
    if (!ValidKeyBits(read.Length)) {
      problem = "the crypt filter's key length is not handled";
      return e;
    }
  }
  // /EncryptMetadata belongs to the crypt filter here; the dictionary's is taken when it has none.
  const auto* metadata = As<TPDFBoolean>(filter->GetValue("EncryptMetadata"));
  if (!metadata) metadata = As<TPDFBoolean>(dictionary->GetValue("EncryptMetadata"));
  if (metadata) read.EncryptMetadata = metadata->Value;
  return read;
}

}  // namespace

TSmartPDFEncryption ReadEncryption(const TPDFDictionary* dictionary) {
  std::string problem;
  return ReadEncryption(dictionary, problem);
}

TSmartPDFEncryption ReadEncryption(const TPDFDictionary* dictionary, std::string& problem) {
  TSmartPDFEncryption e;
  problem.clear();
  if (!dictionary) {
    problem = "the encryption dictionary cannot be read";
    return e;
  }
  auto number = [&](const char* key, int32_t absent) {
    const auto* n = As<TPDFNumeric>(dictionary->GetValue(key));
    return n ? n->AsInteger() : absent;
  };
  auto string = [&](const char* key) {
    const auto* s = As<TPDFString>(dictionary->GetValue(key));
    return s ? s->Value : std::string();
  };
  const auto* filter = As<TPDFName>(dictionary->GetValue("Filter"));
  if (!filter) {
    problem = "the encryption dictionary names no security handler (/Filter " + Quoted(dictionary->GetValue("Filter")) + ")";
    return e;
  }
  if (filter->Value == "Adobe.PubSec") return ReadPublicKeyEncryption(dictionary, problem);
  if (filter->Value != "Standard") {
    problem = "the security handler " + Quoted(filter) +
              (IsCertificateSecurity(dictionary) ? " (certificate security)" : "") + " is not handled";
    return e;
  }
  const int32_t v = number("V", 0);
  const int32_t r = number("R", 0);
  const bool classic = (v == 1 || v == 2) && (r == 2 || r == 3);
  const bool filters = (v == 4 && r == 4) || (v == 5 && (r == 5 || r == 6));
  if (!classic && !filters) {
    problem = "the standard security handler with /V " + Quoted(dictionary->GetValue("V")) + " and /R " +
              Quoted(dictionary->GetValue("R")) + " is not handled";
    return e;
  }
  // Without its password hashes no password can open the file.
  for (const char* key : {"O", "U"}) {
    if (!As<TPDFString>(dictionary->GetValue(key))) {
      problem = std::string("the encryption dictionary is damaged: /") + key + " is " +
                (dictionary->GetValue(key) ? "not a string" : "missing");
      return e;
    }
  }
  TSmartPDFEncryption read;
  read.V = v;
  read.R = r;
  read.O = string("O");
  read.U = string("U");
  read.P = ReadPermissionValue(dictionary->GetValue("P"));
  if (classic) {
    read.Length = v == 1 ? 40 : number("Length", 40);
    // RC4 keys are 40 to 128 bits in whole bytes; any other length is damaged encryption.
    if (!ValidKeyBits(read.Length)) {
      problem = "the key length /Length " + Quoted(dictionary->GetValue("Length")) + " is not handled";
      return e;
    }
    return read;
  }
  for (const char* key : {"StrF", "StmF"}) {
    if (!CryptFilterMethod(dictionary, key)) {
      problem = std::string("the crypt filter /") + key + " " + Quoted(dictionary->GetValue(key)) +
                " names is missing or of a method not handled";
      return e;
    }
  }
  const TCryptMethod strings = *CryptFilterMethod(dictionary, "StrF");
  const TCryptMethod streams = *CryptFilterMethod(dictionary, "StmF");
  // Revision 4 keeps the RC4-era key (AES-128 or RC4 at 128 bits); revisions 5 and 6 use a
  // 32-byte key with AES-256 only.
  const bool aes256 = v == 5;
  for (TCryptMethod m : {strings, streams}) {
    if ((m == TCryptMethod::AESV3) != aes256 && m != TCryptMethod::Identity) {
      problem = "the crypt filters' methods do not fit /V " + std::to_string(v);
      return e;
    }
  }
  read.StringMethod = strings;
  read.StreamMethod = streams;
  read.Length = aes256 ? 256 : 128;
  if (const auto* metadata = As<TPDFBoolean>(dictionary->GetValue("EncryptMetadata")))
    read.EncryptMetadata = metadata->Value;
  if (aes256) {
    read.OE = string("OE");
    read.UE = string("UE");
    read.Perms = string("Perms");
  }
  return read;
}

TCryptMethod MainMethod(const TSmartPDFEncryption& encryption) {
  if (IsAES(encryption.StreamMethod)) return encryption.StreamMethod;
  if (IsAES(encryption.StringMethod)) return encryption.StringMethod;
  if (encryption.StreamMethod == TCryptMethod::RC4 || encryption.StringMethod == TCryptMethod::RC4)
    return TCryptMethod::RC4;
  return TCryptMethod::Identity;
}

// ---- Permissions ----

void TakeFilePermissions(TSecurityWork& work, int32_t p) {
  work.LowRights = static_cast<uint8_t>(((p & kPermPrint) ? 1 : 0) | ((p & kPermCopy) ? 2 : 0) |
                                        ((p & kPermModify) ? 4 : 0) | ((p & kPermAnnotate) ? 8 : 0));
  work.HighRights = static_cast<uint8_t>(((p & kPermFillForms) ? 1 : 0) | ((p & kPermAccessibility) ? 2 : 0) |
                                         ((p & kPermAssemble) ? 4 : 0) | ((p & kPermPrintHigh) ? 8 : 0));
  work.PermIs16Bit = (static_cast<uint32_t>(p) & 0xFFFF0000u) == 0;
}

void RebuildPermValue(TSecurityWork& work) {
  int32_t v = -4;  // every bit set but the two lowest
  if (!(work.LowRights & 1)) v &= ~kPermPrint;
  if (!(work.LowRights & 2)) v &= ~kPermCopy;
  if (!(work.LowRights & 4)) v &= ~kPermModify;
  if (!(work.LowRights & 8)) v &= ~kPermAnnotate;
  if (work.Is128) {
    if (!(work.HighRights & 1)) v &= ~kPermFillForms;
    if (!(work.HighRights & 2)) v &= ~kPermAccessibility;
    if (!(work.HighRights & 4)) v &= ~kPermAssemble;
    if (!(work.HighRights & 8)) v &= ~kPermPrintHigh;
  }
  if (work.PermIs16Bit) v &= 0xFFFF;
  work.PermValue = v;
}

int32_t Permissions(int32_t print, int32_t copy, int32_t modify, int32_t annotate, int32_t fillForms,
                    int32_t accessibility, int32_t assemble, int32_t highQualityPrint) {
  const int32_t bits = (print == 1 ? 1 : 0) | (copy == 1 ? 2 : 0) | (modify == 1 ? 4 : 0) |
                       (annotate == 1 ? 8 : 0) | (fillForms == 1 ? 16 : 0) | (accessibility == 1 ? 32 : 0) |
                       (assemble == 1 ? 64 : 0) | (highQualityPrint == 1 ? 128 : 0);
  return bits + (((bits ^ 0xCD) & 0xFF) << 16);
}

bool UnpackPermissions(int32_t packed, uint8_t& lowRights, uint8_t& highRights) {
  if (((packed & 0xFF) ^ 0xCD) != ((packed >> 16) & 0xFF)) return false;
  lowRights = static_cast<uint8_t>(packed & 0x0F);
  highRights = static_cast<uint8_t>((packed >> 4) & 0x0F);
  return true;
}

// ---- Keys and password checks ----

void ComputeKeys(TSecurityWork& work) {
  work.ComputedKey.clear();

  // /O, from the owner password or, when that is empty, the user password. The owner check
  // comes in with WorkU set and wants the owner key itself; the /O made then is not used.
  if (work.WorkO.empty()) {
    const TSecret& s = work.OwnerPassword.empty() ? work.UserPassword : work.OwnerPassword;
    const TSecret ownerKey = OwnerPasswordKey(s, work.Is128, KeyBytes(work));
    if (!work.WorkU.empty()) {
      work.ComputedKey = ownerKey;
      work.WorkO = OwnerEntry(ownerKey, work.WorkU, work.Is128);
    } else {
      work.WorkO = OwnerEntry(ownerKey, work.UserPassword, work.Is128);
    }
  }

  const TSecret fileKey = FileKeyFromPassword(work.UserPassword, work.WorkO, work.PermValue, work.FileID,
                                                  work.Is128, KeyBytes(work), work.EncryptMetadata);
  if (work.ComputedKey.empty()) work.ComputedKey = fileKey;
  work.WorkU = work.Is128 ? UserEntry128(fileKey, work.FileID) : UserEntry40(fileKey);
}

namespace {

// The state a password check starts from: the rights, the stored /P (which enters the key as
// it stands), the revision's algorithms and the key length of the file.
void TakeFileEncryption(TSecurityWork& work, const TSmartPDFEncryption& encryption) {
  TakeFilePermissions(work, encryption.P);
  work.PermValue = encryption.P;
  work.Is128 = encryption.R >= 3;
  work.KeyLength = encryption.Length / 8;
  work.EncryptMetadata = encryption.R < 4 || encryption.EncryptMetadata;
}

}  // namespace

bool CheckUserPassword(TSecurityWork& work, const TSmartPDFEncryption& encryption, std::string_view password) {
  work.KeyDamaged = false;
  if (encryption.R >= 5) return CheckPasswordR6(work, encryption, password, false);
  TakeFileEncryption(work, encryption);
  work.UserPassword = password;
  work.OwnerPassword.clear();
  work.WorkO = encryption.O;
  work.WorkU.clear();
  ComputeKeys(work);  // 6a
  return UserEntryMatches(work.WorkU, encryption);  // 6b
}

bool CheckOwnerPassword(TSecurityWork& work, const TSmartPDFEncryption& encryption, std::string_view password) {
  work.KeyDamaged = false;
  if (encryption.R >= 5) return CheckPasswordR6(work, encryption, password, true);
  TakeFileEncryption(work, encryption);
  const size_t n = KeyBytes(work);
  work.OwnerPassword = password;
  // Keys shorter than 16 bytes at revision 3 and above: the owner key of either way of
  // hashing its rounds.
  for (const bool wholeRounds : {false, true}) {
    if (wholeRounds && (!work.Is128 || n >= 16)) break;
    const TSecret ownerKey = OwnerPasswordKey(password, work.Is128, n, wholeRounds);      // 7a
    work.UserPassword = RecoverUserPassword(ownerKey, encryption.O, encryption.R);        // 7b
    work.WorkO = encryption.O;  // 7c: the recovered password checked as user password
    work.WorkU.clear();
    ComputeKeys(work);
    if (UserEntryMatches(work.WorkU, encryption)) return true;
  }
  return false;
}

// Algorithm 1: the key of one object.
TSecret ObjectKey(std::string_view fileKey, int32_t objNum, int32_t genNum) {
  // 1b-1c: file key, three low bytes of the object number and two of the generation, low first.
  TMD5 md5;
  md5.Update(fileKey);
  md5.Update(LowBytesFirst(objNum, 3));
  md5.Update(LowBytesFirst(genNum, 2));
  return FirstBytes(md5.Final(), fileKey.size() + 5 < 16 ? fileKey.size() + 5 : 16);  // 1d
}


// ---- New encryption dictionaries ----

TNewEncryptionEntries PrepareNewEncryption(TSecurityWork& work, TNewEncryption kind, std::string_view ownerPassword,
                                           std::string_view userPassword, uint8_t lowRights, uint8_t highRights) {
  TNewEncryptionEntries out;
  TSmartPDFEncryption& e = out.Encryption;
  work.LowRights = lowRights;
  work.HighRights = highRights;
  work.Is128 = kind != TNewEncryption::RC4_40;
  work.KeyLength = 0;  // the strength's own: 5 bytes at 40 bits, 16 above
  RebuildPermValue(work);
  if (kind == TNewEncryption::AES_256) {
    const TSecret user = PasswordBytesR6(userPassword);
    const TSecret owner = ownerPassword.empty() ? user : PasswordBytesR6(ownerPassword);
    out.FileKey = NewFileKeyR6();
    ComputeUserEntriesR6(user, out.FileKey, 6, e.U, e.UE);
    ComputeOwnerEntriesR6(owner, out.FileKey, e.U, 6, e.O, e.OE);
    e.Perms = ComputePermsR6(out.FileKey, work.PermValue, work.EncryptMetadata);
    e.V = 5;
    e.R = 6;
    e.Length = 256;
    e.StringMethod = e.StreamMethod = TCryptMethod::AESV3;
    work.OwnerPassword = ownerPassword;
    work.UserPassword = userPassword;
    work.WorkO = e.O;
    work.WorkU = e.U;
    work.ComputedKey = out.FileKey;
  } else {
    work.OwnerPassword = ownerPassword;
    work.UserPassword = userPassword;
    work.WorkO.clear();
    work.WorkU.clear();
    ComputeKeys(work);
    out.FileKey = work.ComputedKey;
    e.O = work.WorkO;
    e.U = work.WorkU;
    switch (kind) {
      case TNewEncryption::RC4_40: e.V = 1, e.R = 2, e.Length = 40; break;
      case TNewEncryption::RC4_128: e.V = 2, e.R = 3, e.Length = 128; break;
      default:
        e.V = 4, e.R = 4, e.Length = 128;
        e.StringMethod = e.StreamMethod = TCryptMethod::AESV2;
        break;
    }
  }
  e.P = work.PermValue;
  if (e.V >= 4) e.EncryptMetadata = work.EncryptMetadata;
  return out;
}

namespace {

// Certificate security's dictionary: adbe.pkcs7.s5, the envelopes in the one crypt filter
// that strings and streams use.
TPDFDictionary* NewPublicKeyDictionary(TPDFStructure& pool, const TSmartPDFEncryption& e) {
  TPDFDictionary* dictionary = pool.NewDictionary();
  dictionary->SetValue("Filter", pool.NewName("Adobe.PubSec"));
  dictionary->SetValue("SubFilter", pool.NewName("adbe.pkcs7.s5"));
  dictionary->SetValue("V", pool.NewNumeric(e.V));
  dictionary->SetValue("Length", pool.NewNumeric(e.Length));
  TPDFDictionary* filter = pool.NewDictionary();
  filter->SetValue("AuthEvent", pool.NewName("DocOpen"));
  filter->SetValue("CFM", pool.NewName(MainMethod(e) == TCryptMethod::AESV3 ? "AESV3" : "AESV2"));
  filter->SetValue("Length", pool.NewNumeric(e.Length));
  TPDFArray* recipients = pool.NewArray();
  for (const std::string& envelope : e.Recipients) recipients->Add(pool.NewString(envelope, 1));
  filter->SetValue("Recipients", recipients);
  if (!e.EncryptMetadata) filter->SetValue("EncryptMetadata", pool.NewBoolean(false));
  TPDFDictionary* filters = pool.NewDictionary();
  filters->SetValue("DefaultCryptFilter", filter);
  dictionary->SetValue("CF", filters);
  dictionary->SetValue("StmF", pool.NewName("DefaultCryptFilter"));
  dictionary->SetValue("StrF", pool.NewName("DefaultCryptFilter"));
  if (!e.EncryptMetadata) dictionary->SetValue("EncryptMetadata", pool.NewBoolean(false));
  return dictionary;
}

}  // namespace

TPDFDictionary* NewEncryptDictionary(TPDFStructure& pool, const TSmartPDFEncryption& e) {
  if (e.PublicKey) return NewPublicKeyDictionary(pool, e);
  TPDFDictionary* dictionary = pool.NewDictionary();
  dictionary->SetValue("Filter", pool.NewName("Standard"));
  dictionary->SetValue("V", pool.NewNumeric(e.V));
  dictionary->SetValue("R", pool.NewNumeric(e.R));
  if (e.V >= 2) dictionary->SetValue("Length", pool.NewNumeric(e.Length));
  if (e.V >= 4) {
    const TCryptMethod method = MainMethod(e);
    TPDFDictionary* filter = pool.NewDictionary();
    filter->SetValue("AuthEvent", pool.NewName("DocOpen"));
    filter->SetValue("CFM", pool.NewName(method == TCryptMethod::AESV3   ? "AESV3"
                                         : method == TCryptMethod::AESV2 ? "AESV2"
                                                                         : "V2"));
    filter->SetValue("Length", pool.NewNumeric(e.Length / 8));
    TPDFDictionary* filters = pool.NewDictionary();
    filters->SetValue("StdCF", filter);
    dictionary->SetValue("CF", filters);
    dictionary->SetValue("StmF", pool.NewName("StdCF"));
    dictionary->SetValue("StrF", pool.NewName("StdCF"));
    if (!e.EncryptMetadata) dictionary->SetValue("EncryptMetadata", pool.NewBoolean(false));
  }
  dictionary->SetValue("O", pool.NewString(e.O, 1));
  dictionary->SetValue("U", pool.NewString(e.U, 1));
  if (e.V >= 5) {
    dictionary->SetValue("OE", pool.NewString(e.OE, 1));
    dictionary->SetValue("UE", pool.NewString(e.UE, 1));
  }
  dictionary->SetValue("P", pool.NewNumeric(e.P));
  if (e.V >= 5) dictionary->SetValue("Perms", pool.NewString(e.Perms, 1));
  return dictionary;
}

// ---- TObjectCrypt ----

TObjectCrypt::TObjectCrypt(TSecret fileKey, const TSmartPDFEncryption& encryption)
    : FFileKey(std::move(fileKey)), FStrings(encryption.StringMethod), FStreams(encryption.StreamMethod),
      FEncryptMetadata(encryption.R < 4 || encryption.EncryptMetadata), FXRefInClear(encryption.V >= 4) {}

bool TObjectCrypt::CryptsStream(const TPDFDictionary* dictionary, bool byCryptFilter) const {
  if (!dictionary) return true;
  const std::string type = dictionary->GetTypeName();
  if (FXRefInClear && type == "XRef") return false;
  if (!FEncryptMetadata && type == "Metadata") return false;
  // A stream whose first filter is the crypt filter /Identity was written in clear.
  return !byCryptFilter || !NamesIdentityFilter(dictionary);
}

bool TObjectCrypt::NamesIdentityFilter(const TPDFDictionary* dictionary) const {
  if (!FXRefInClear || !dictionary) return false;
  const TPDFObject* filter = dictionary->GetValue("Filter");
  if (const auto* filters = As<TPDFArray>(filter)) filter = filters->Count() > 0 ? filters->GetItem(0) : nullptr;
  const auto* first = As<TPDFName>(filter);
  if (!first || first->Value != "Crypt") return false;
  const TPDFObject* parms = dictionary->GetValue("DecodeParms");
  if (const auto* list = As<TPDFArray>(parms)) parms = list->Count() > 0 ? list->GetItem(0) : nullptr;
  const auto* parmsDict = As<TPDFDictionary>(parms);
  const auto* name = parmsDict ? As<TPDFName>(parmsDict->GetValue("Name")) : nullptr;
  return !name || name->Value == "Identity";
}

bool RemoveLeadingCryptFilter(TPDFDictionary* dictionary) {
  TPDFObject* filter = dictionary->GetValue("Filter");
  auto* filters = As<TPDFArray>(filter);
  const auto* first = As<TPDFName>(filters ? (filters->Count() > 0 ? filters->GetItem(0) : nullptr) : filter);
  if (!first || first->Value != "Crypt") return false;
  auto* parms = As<TPDFArray>(dictionary->GetValue("DecodeParms"));
  if (filters && filters->Count() > 1) {
    filters->Delete(0);
    if (parms && parms->Count() > 0) parms->Delete(0);
    if (!parms || parms->Count() == 0) dictionary->Remove("DecodeParms");
  } else {
    dictionary->Remove("Filter");
    dictionary->Remove("DecodeParms");
  }
  return true;
}

TSecret TObjectCrypt::Key(TCryptMethod method, int32_t objNum, int32_t genNum) const {
  switch (method) {
    case TCryptMethod::RC4: return ::ObjectKey(FFileKey, objNum, genNum);
    case TCryptMethod::AESV2: return ObjectKeyAES128(FFileKey, objNum, genNum);
    case TCryptMethod::AESV3: return FFileKey;
    default: return TSecret();
  }
}

bool TObjectCrypt::CryptBytes(TCryptMethod method, std::string_view key, std::string& bytes,
                              TCryptDirection direction) {
  switch (method) {
    case TCryptMethod::RC4:
      if (!bytes.empty() && !key.empty()) TRC4(key).Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
      return true;
    case TCryptMethod::AESV2:
    case TCryptMethod::AESV3: {
      if (key.empty()) return true;
      if (direction == TCryptDirection::Decrypt && bytes.empty()) return true;  // an empty string stays empty
      std::string out;
      const bool ok = CryptBytesInto(method, key, bytes.data(), bytes.size(), out, direction);
      bytes = std::move(out);
      // Decrypted bytes are shorter than their room by the IV and the padding: when that is
      // more than half of it, the room is given back (short strings, the most common, then
      // need none of their own), since a value may keep its bytes for long.
      if (bytes.capacity() - bytes.size() > bytes.size()) bytes.shrink_to_fit();
      return ok;
    }
    default:
      return true;
  }
}

bool TObjectCrypt::CryptBytesInto(TCryptMethod method, std::string_view key, const char* data, size_t size,
                                  std::string& out, TCryptDirection direction) {
  if (method != TCryptMethod::AESV2 && method != TCryptMethod::AESV3) {
    out.assign(data, size);
    return CryptBytes(method, key, out, direction);
  }
  if (direction == TCryptDirection::Encrypt) return AESEncryptCBC(key, RandomBytes(kAESBlock), data, size, out);
  if (size == 0) return out.clear(), true;
  return AESDecryptCBC(key, data, size, out);
}

bool TObjectCrypt::CryptValue(TPDFObject* value, int32_t objNum, int32_t genNum, TCryptDirection direction) const {
  if (!Active() || !value) return true;
  TValueCrypter crypter({FStrings, Key(FStrings, objNum, genNum)}, {FStreams, Key(FStreams, objNum, genNum)},
                        direction, *this, false);
  crypter.Crypt(value, 0);
  return crypter.WellFormed();
}

bool TObjectCrypt::CryptStrings(TPDFObject* value, int32_t objNum, int32_t genNum, TCryptDirection direction) const {
  if (!Active() || !value) return true;
  TValueCrypter crypter({FStrings, Key(FStrings, objNum, genNum)}, {}, direction, *this, true);
  crypter.Crypt(value, 0);
  return crypter.WellFormed();
}

bool TObjectCrypt::CryptStrings(const TPDFTextSpans& spans, int32_t objNum, int32_t genNum,
                                TCryptDirection direction) const {
  if (!Active() || spans.Strings.empty()) return true;
  TValueCrypter crypter({FStrings, Key(FStrings, objNum, genNum)}, {}, direction, *this, true);
  for (const TPDFTextSpans::TSpan& span : spans.Strings)
    if (auto* string = As<TPDFString>(span.Value)) crypter.CryptString(*string);
  return crypter.WellFormed();
}

// ---- TSmartPDFCrypt ----

TSmartPDFCrypt::TSmartPDFCrypt(const TSmartPDFEncryption& encryption, const std::string& fileID, TSecurityKind state)
    : Encryption(encryption), State(state) {
  FileID = fileID;
}

void TSmartPDFCrypt::Prepare(std::string_view ownerPassword, std::string_view userPassword, TNewEncryption kind,
                             uint8_t lowRights, uint8_t highRights) {
  FCheckedUser.reset();
  TNewEncryptionEntries entries = PrepareNewEncryption(*this, kind, ownerPassword, userPassword, lowRights, highRights);
  Encryption = std::move(entries.Encryption);
  FileKey = std::move(entries.FileKey);
}

namespace {

// Every right of LowRights or of HighRights (four bits each).
constexpr uint8_t kAllRights = 0x0F;

}  // namespace

bool TSmartPDFCrypt::PrepareRecipients(const std::vector<TRecipientGroup>& groups, TNewEncryption kind) {
  FCheckedUser.reset();
  if (groups.empty()) return false;
  const bool aes256 = kind == TNewEncryption::AES_256;
  TSmartPDFEncryption e;
  e.PublicKey = true;
  e.V = aes256 ? 5 : 4;
  e.Length = aes256 ? 256 : 128;
  e.StringMethod = e.StreamMethod = aes256 ? TCryptMethod::AESV3 : TCryptMethod::AESV2;
  e.EncryptMetadata = EncryptMetadata;
  const TSecret seed(RandomBytes(kPublicKeySeedBytes));
  Is128 = true;
  PermIs16Bit = false;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].Certificates.empty()) return false;
    LowRights = groups[g].LowRights;
    HighRights = groups[g].HighRights;
    RebuildPermValue(*this);
    if (g == 0) e.P = PermValue;
    // A group given every right gets the owner's envelope: bit 2 lets it change the protection too.
    uint32_t permissions = static_cast<uint32_t>(PermValue);
    if (LowRights == kAllRights && HighRights == kAllRights) permissions |= kPublicKeyPermChangeProtection;
    std::string envelope = SealEnvelope(seed, permissions, groups[g].Certificates);
    if (envelope.empty()) return false;
    e.Recipients.push_back(std::move(envelope));
  }
  TakeFilePermissions(*this, e.P);
  PermValue = e.P;
  FileKey = PublicKeyFileKey(seed, e.Recipients, e.EncryptMetadata, aes256, static_cast<size_t>(e.Length / 8));
  ComputedKey = FileKey;
  Encryption = std::move(e);
  return !FileKey.empty();
}

bool OpenPublicKeyEnvelope(const TSmartPDFEncryption& encryption, const TRecipientKey& key, TKeyOpening& opening) {
  if (!encryption.PublicKey) return false;
  TEnvelopeContent content;
  if (!OpenRecipients(encryption.Recipients, key, content)) return false;
  TSecret fileKey = PublicKeyFileKey(content.Seed, encryption.Recipients, encryption.EncryptMetadata,
                                     encryption.V == 5, static_cast<size_t>(encryption.Length / 8));
  if (fileKey.empty()) return false;
  opening.FileKey = std::move(fileKey);
  // Without permission bytes (an old writer's envelope) every right is granted.
  opening.P = content.HasPermissions ? static_cast<int32_t>(content.Permissions) : -4;
  opening.MayChangeProtection = !content.HasPermissions || (content.Permissions & kPublicKeyPermChangeProtection);
  opening.Recipient = content.Index;
  return true;
}

bool TSmartPDFCrypt::OpenWithKey(const TRecipientKey& key) {
  TKeyOpening opening;
  if (!OpenPublicKeyEnvelope(Encryption, key, opening)) return false;
  FCheckedUser.reset();
  FAcceptedPassword.reset();
  FileKey = std::move(opening.FileKey);
  ComputedKey = FileKey;
  Encryption.P = opening.P;
  TakeFilePermissions(*this, opening.P);
  PermValue = opening.P;
  Is128 = Encryption.Length > 40;
  MatchedRecipient = opening.Recipient;
  MayChangeProtection = opening.MayChangeProtection;
  return true;
}

bool TSmartPDFCrypt::CheckUserPassword(std::string_view password) {
  FCheckedUser.reset();
  if (State == TSecurityKind::None) return password.empty();
  if (Encryption.PublicKey) return false;
  if (!::CheckUserPassword(*this, Encryption, password)) return false;
  FCheckedUser.emplace(password);
  return true;
}

bool TSmartPDFCrypt::CheckOwnerPassword(std::string_view password) {
  FCheckedUser.reset();
  if (State == TSecurityKind::None) return password.empty();
  if (Encryption.PublicKey) return false;
  return ::CheckOwnerPassword(*this, Encryption, password);
}

void TSmartPDFCrypt::RememberPassword(std::string_view password) {
  // At revision 6 each check costs two slow hashes; the one just made need not be repeated.
  const bool justChecked = FCheckedUser && *FCheckedUser == password;
  if (justChecked || CheckUserPassword(password) || CheckOwnerPassword(password)) {
    FAcceptedPassword = password;
    FileKey = ComputedKey;
  } else {
    FAcceptedPassword.reset();
  }
}

// ---- TStreamDataCrypt ----

TStreamDataCrypt::TStreamDataCrypt(TCryptMethod method, std::string_view key, TCryptDirection direction,
                                   uint64_t inputLength)
    : FMethod(method), FKey(key), FEncrypt(direction == TCryptDirection::Encrypt), FInputLength(inputLength) {
  FOutputLength = inputLength;
  if (method == TCryptMethod::RC4) {
    if (key.empty()) FMethod = TCryptMethod::Identity;  // as CryptBytes leaves the bytes
    else FRC4.emplace(key);
    return;
  }
  if (method != TCryptMethod::AESV2 && method != TCryptMethod::AESV3) return;
  if (FEncrypt) {
    const std::string iv = RandomBytes(kAESBlock);
    std::copy(iv.begin(), iv.end(), FChain);
    FOutputLength = kAESBlock + (inputLength - inputLength % kAESBlock) + kAESBlock;
    return;
  }
  // Decrypting: the whole blocks after the IV give the output (a broken last block is
  // dropped); without any, nothing comes out.
  const uint64_t size = inputLength < kAESBlock ? 0 : inputLength - kAESBlock;
  const uint64_t whole = size - size % kAESBlock;
  FWellFormed = inputLength == 0;
  FOutputLength = whole == 0 || (FKey.size() != 16 && FKey.size() != 32) ? 0 : whole;
}

bool TStreamDataCrypt::TailRange(uint64_t& offset, size_t& count) const {
  if (FEncrypt || (FMethod != TCryptMethod::AESV2 && FMethod != TCryptMethod::AESV3) || FOutputLength == 0)
    return false;
  // The last whole block and the one before it, on which it chains (the IV for the first).
  offset = FOutputLength - kAESBlock;
  count = 2 * kAESBlock;
  return true;
}

void TStreamDataCrypt::SetTail(const char* bytes, size_t count) {
  const uint64_t whole = FOutputLength;
  std::string block;
  unsigned char chain[kAESBlock];
  if (count < 2 * kAESBlock) return;
  std::copy(bytes, bytes + kAESBlock, chain);
  if (!AESCBCPiece(FKey, chain, false, bytes + kAESBlock, kAESBlock, block)) {
    FOutputLength = 0;  // as the whole data would decrypt: to nothing
    return;
  }
  const auto pad = static_cast<uint8_t>(block.back());
  bool padded = pad >= 1 && pad <= kAESBlock;
  for (size_t i = kAESBlock - (padded ? pad : 0); padded && i < kAESBlock; ++i)
    padded = static_cast<uint8_t>(block[i]) == pad;
  if (padded) FOutputLength = whole - pad;
  FWellFormed = padded && whole == FInputLength - kAESBlock;
}

bool TStreamDataCrypt::Crypt(std::string& piece, bool last) {
  if (!CryptOwn(piece, last)) return false;
  return !FNext || FNext->Crypt(piece, last);
}

bool TStreamDataCrypt::CryptOwn(std::string& piece, bool last) {
  if (FMethod == TCryptMethod::RC4) {
    FRC4->Apply(reinterpret_cast<uint8_t*>(piece.data()), piece.size());
    return true;
  }
  if (FMethod != TCryptMethod::AESV2 && FMethod != TCryptMethod::AESV3) return true;
  if (!CryptAES(piece.data(), piece.size(), last)) return false;
  piece.swap(FOut);
  return true;
}

bool TStreamDataCrypt::CryptWhole(std::string& bytes, size_t& start, size_t& length, std::string& spare) {
  if (!CryptWholeOwn(bytes, start, length, spare)) return false;
  return !FNext || FNext->CryptWhole(bytes, start, length, spare);
}

bool TStreamDataCrypt::CryptWholeOwn(std::string& bytes, size_t& start, size_t& length, std::string& spare) {
  if (FMethod == TCryptMethod::RC4) {
    FRC4->Apply(reinterpret_cast<uint8_t*>(bytes.data() + start), length);
    return true;
  }
  if (FMethod != TCryptMethod::AESV2 && FMethod != TCryptMethod::AESV3) return true;
  FOut.swap(spare);
  const bool crypted = CryptAES(bytes.data() + start, length, true);
  if (crypted) {
    bytes.swap(FOut);
    start = 0;
    length = bytes.size();
  }
  spare.swap(FOut);
  return crypted;
}

bool TStreamDataCrypt::CryptAES(const char* in, size_t n, bool last) {
  const size_t given = n;
  if (!FEncrypt) {
    // Only the IV and the whole blocks after it count.
    const uint64_t usable = FOutputLength == 0 ? 0 : kAESBlock + FInputLength - kAESBlock -
                                                         (FInputLength - kAESBlock) % kAESBlock;
    n = static_cast<size_t>(std::min<uint64_t>(n, usable - std::min(usable, FTaken)));
  }
  FTaken += given;
  FOut.clear();
  FOut.reserve(n + 2 * kAESBlock);
  auto take = [&](size_t count) {
    count = std::min(count, n);
    FPending.append(in, count);
    in += count;
    n -= count;
  };
  if (!FChained) {
    if (FEncrypt) {
      FOut.append(reinterpret_cast<const char*>(FChain), kAESBlock);
      FChained = true;
    } else {
      take(kAESBlock - FPending.size());
      if (FPending.size() == kAESBlock) {
        std::copy(FPending.begin(), FPending.end(), FChain);
        FPending.clear();
        FChained = true;
      }
    }
  }
  if (FChained && !FPending.empty()) {
    take(kAESBlock - FPending.size());
    if (FPending.size() == kAESBlock) {
      if (!AESCBCPiece(FKey, FChain, FEncrypt, FPending.data(), kAESBlock, FOut)) return false;
      FPending.clear();
    }
  }
  const size_t whole = FChained ? n - n % kAESBlock : 0;
  if (whole > 0 && !AESCBCPiece(FKey, FChain, FEncrypt, in, whole, FOut)) return false;
  in += whole;
  n -= whole;
  take(n);
  if (last && FEncrypt) {
    // PKCS#5: 1 to 16 bytes, each holding the number added.
    const size_t pad = kAESBlock - FPending.size();
    FPending.append(pad, static_cast<char>(pad));
    if (!AESCBCPiece(FKey, FChain, true, FPending.data(), kAESBlock, FOut)) return false;
    FPending.clear();
  }
  if (!FEncrypt) FOut.resize(static_cast<size_t>(std::min<uint64_t>(FOut.size(), FOutputLength - FGiven)));
  FGiven += FOut.size();
  return true;
}

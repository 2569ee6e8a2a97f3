#pragma once
// The standard security handler of PDF: RC4 at 40 bits (revision 2) and 128 bits
// (revision 3), crypt filters with RC4 or AES-128 (revision 4) and AES-256 (revisions 5
// and 6). Turns passwords and permission rights into the /O, /U and /P entries and the
// file key, checks passwords against an encryption dictionary, derives object keys and
// crypts the strings and stream data of a value.
//
// Revision 4 (/V 4) derives its key and checks its passwords with the revision 3 functions
// (TSecurityWork::EncryptMetadata); its AES object key, and the key algorithms of revisions
// 5 and 6, are in uPDFSecurityAES.h. The checks below dispatch on the revision.
//
// The key derivation lives here once. The direct-access engine holds it through
// TSmartPDFCrypt; the document model keeps its own TSecurityWork and encryption record and
// calls the same free functions with its own file identifier.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/security/uPDFCipher.h"
#include "pdf/security/uPDFEncrypt.h"
#include "pdf/security/uPDFPublicKey.h"
#include "pdf/security/uPDFSecret.h"

class TPDFObject;
class TPDFDictionary;
struct TPDFTextSpans;

// The 32-byte password padding of the standard security handler.
extern const std::string kPasswordPadding;
constexpr int kMD5Rounds = 50;   // extra MD5 passes at 128 bits
constexpr int kRC4Passes = 20;   // RC4 passes with XORed keys at 128 bits

// /P bits of the permissions.
enum : int32_t {
  kPermPrint = 4,
  kPermModify = 8,
  kPermCopy = 16,
  kPermAnnotate = 32,
  kPermFillForms = 256,
  kPermAccessibility = 512,
  kPermAssemble = 1024,
  kPermPrintHigh = 2048,
};

// Rights: LowRights bit 0 print, 1 copy, 2 modify, 3 annotate; HighRights (128-bit only)
// bit 0 fill in forms, 1 accessibility, 2 assemble, 3 high-quality print.

// How strings or streams of a file are crypted: not at all (the crypt filter /Identity),
// RC4, AES-128 (/AESV2) or AES-256 (/AESV3).
enum class TCryptMethod : uint8_t { Identity, RC4, AESV2, AESV3 };

// The parameters of an encryption dictionary. Length 0 means the dictionary is not supported.
struct TSmartPDFEncryption {
  int32_t Length = 0;  // key length in bits
  int32_t R = 0;
  int32_t V = 0;
  std::string O;
  std::string U;
  int32_t P = 0;
  // /EncryptMetadata; false enters the file key only at /R 4 and above.
  bool EncryptMetadata = true;
  // Revisions 5 and 6: the wrapped file keys and the encrypted permissions.
  std::string OE;
  std::string UE;
  std::string Perms;
  // /StrF and /StmF through /CF at /V 4 and 5; RC4 for both below.
  TCryptMethod StringMethod = TCryptMethod::RC4;
  TCryptMethod StreamMethod = TCryptMethod::RC4;
  // Certificate security (/Filter /Adobe.PubSec): the /Recipients strings in order, from the
  // dictionary (adbe.pkcs7.s4, /V 1 and 2) or from the crypt filter (adbe.pkcs7.s5, /V 4 and 5).
  // No /O, /U or /P: the permissions come with the envelope a key opens, into P.
  bool PublicKey = false;
  std::vector<std::string> Recipients;
};

// At most this many /Recipients strings are read.
constexpr size_t kMaxRecipientStrings = 4096;

// The method a reader names: AES when strings or streams use it, RC4 when either does,
// else Identity.
TCryptMethod MainMethod(const TSmartPDFEncryption& encryption);

// Reads /P: the low 32 bits of its integer value, so that the unsigned form some producers
// write (4294967252 for -44) is the same value. Anything not a number reads as 0.
// Every reader of /P goes through here.
int32_t ReadPermissionValue(const TPDFObject* value);

// Reads an encryption dictionary from its direct entries (crypt filters may be direct
// dictionaries inside /CF). Filled for /Filter /Adobe.PubSec with /SubFilter adbe.pkcs7.s4 (/V 1
// or 2, RC4) or adbe.pkcs7.s5 (/V 4 with /AESV2 or /V2, /V 5 with /AESV3), whose /Recipients are
// a non-empty array of strings (PublicKey set); and for /Filter /Standard with /V 1 or 2 and /R 2 or 3, /V 4
// with /R 4, and /V 5 with /R 5 or 6; anything else gives the empty record. The key length
// is 40 at /V 1 and /Length at /V 2, where a missing /Length means the format's default, 40;
// 128 at /V 4 (as the peers read crypt filters, whatever their /Length) and 256 at /V 5. An
// RC4 key length outside 40 to 128 bits, or not whole bytes, gives the empty record. At /V 4 a crypt filter of a method not handled (or a name
// /CF does not hold, other than /Identity) gives the empty record too, and so does a
// dictionary without its /O or /U string (no password could ever open the file).
TSmartPDFEncryption ReadEncryption(const TPDFDictionary* dictionary);
// The same, and why the record is empty, in plain words (lower case, no final stop): no
// dictionary, a handler other than these two, certificate security of a kind not handled, a
// /V and /R, key length or crypt filter not handled, or /O or /U missing. Empty when filled.
TSmartPDFEncryption ReadEncryption(const TPDFDictionary* dictionary, std::string& problem);

// The work state of the key computation. The passwords and the key are secrets: wiped when
// they are replaced or the state goes.
struct TSecurityWork {
  TSecret OwnerPassword;
  TSecret UserPassword;
  std::string WorkO;
  std::string WorkU;
  TSecret ComputedKey;
  std::string FileID;     // first element of the file's /ID
  // Enters the key: a file's /P as stored when a password is checked, rebuilt from the rights
  // for a new encryption.
  int32_t PermValue = 0;
  uint8_t LowRights = 0;
  uint8_t HighRights = 0;
  bool Is128 = false;  // the algorithms of revision 3 and above (fifty MD5 rounds, twenty RC4 passes)
  // Bytes of the RC4-era file key: a file's /Length over 8; 0 for 16 when Is128, else 5.
  int32_t KeyLength = 0;
  bool PermIs16Bit = false;
  // Revisions 5 and 6: false when the last accepted password's key decrypts a /Perms that
  // disagrees with /P or /EncryptMetadata (the dictionary was changed without the owner).
  bool PermsAgree = true;
  // Revisions 5 and 6: true when the last check's password matched /U or /O but the key it gave
  // does not decrypt /Perms to its marker (/UE or /OE damaged); the check then failed.
  bool KeyDamaged = false;
  // False for a revision 4 file whose metadata stays in clear: the file key then hashes four
  // 0xFF bytes after the file identifier. Always true at revisions 2 and 3.
  bool EncryptMetadata = true;
};

// Sets LowRights, HighRights and PermIs16Bit from a file's /P.
void TakeFilePermissions(TSecurityWork& work, int32_t p);
// PermValue from the rights: -4, minus the bits of the rights not granted.
void RebuildPermValue(TSecurityWork& work);
// Computes WorkO (when empty), the file key into ComputedKey, and WorkU, with PermValue as set.
void ComputeKeys(TSecurityWork& work);
// Password checks against the file's entries; ComputedKey then holds the file key, and the
// rights and PermValue the file's /P (the key is made from /P as stored and from /Length). The caller handles files that are not encrypted.
// Revision 4 checks as revision 3, with EncryptMetadata taken from the record. Revisions 5
// and 6 take the password as UTF-8 (SASLprep'd, cut to 127 bytes); bytes that are not UTF-8
// are hashed as they are.
bool CheckUserPassword(TSecurityWork& work, const TSmartPDFEncryption& encryption, std::string_view password);
bool CheckOwnerPassword(TSecurityWork& work, const TSmartPDFEncryption& encryption, std::string_view password);

// Certificate security: what a recipient's private key opens of a file's envelopes.
struct TKeyOpening {
  TSecret FileKey;
  // The permission value the envelope carries (-4, every right, when it carries none).
  int32_t P = 0;
  // Bit 2 of the envelope's permissions: its holder may give the file a new protection (also
  // granted by an envelope without permissions, which grants everything).
  bool MayChangeProtection = false;
  int32_t Recipient = -1;  // which /Recipients string was opened
};
// Opens the envelope addressed to key among the record's /Recipients and derives the file key
// from its seed; false when the record is not certificate security or none opens.
bool OpenPublicKeyEnvelope(const TSmartPDFEncryption& encryption, const TRecipientKey& key, TKeyOpening& opening);

class TPDFStructure;
// A new encryption dictionary in pool holding the entries of the record: /Filter /Standard,
// /V, /R, /Length (from /V 2 on), the crypt filter /StdCF with /StmF and /StrF (from /V 4 on),
// /O, /U, /P, and /OE, /UE, /Perms at /V 5. Both engines write their dictionaries with it.
TPDFDictionary* NewEncryptDictionary(TPDFStructure& pool, const TSmartPDFEncryption& encryption);

// The entries of a new encryption dictionary and the file key, for one of the strengths a
// copy is written with.
enum class TNewEncryption : uint8_t { RC4_40, RC4_128, AES_128, AES_256 };
struct TNewEncryptionEntries {
  TSmartPDFEncryption Encryption;  // /V, /R, /Length, /O, /U, /P (and /OE, /UE, /Perms), methods
  TSecret FileKey;
};
// Computes the entries from the passwords and rights (and work.FileID for the RC4 and AES-128
// revisions, whose keys hash it), keeping work.PermIs16Bit and work.EncryptMetadata as the
// caller set them. An empty owner password takes the user password's place.
// AES-256 draws its file key, salts and /Perms filler from RandomBytes.
TNewEncryptionEntries PrepareNewEncryption(TSecurityWork& work, TNewEncryption kind, std::string_view ownerPassword,
                                           std::string_view userPassword, uint8_t lowRights, uint8_t highRights);

// Key of one object: MD5 of the file key, three bytes of the object number and two of the
// generation, cut to min(file key length + 5, 16) bytes.
TSecret ObjectKey(std::string_view fileKey, int32_t objNum, int32_t genNum);
enum class TCryptDirection : uint8_t { Decrypt, Encrypt };

// The crypting of one file's objects: its file key and the methods of its strings and
// streams. RC4 is its own inverse; AES puts a fresh random IV before what it encrypts and
// takes it from the front of what it decrypts. The file key and the object keys are secrets.
class TObjectCrypt {
 public:
  TObjectCrypt() = default;
  TObjectCrypt(TSecret fileKey, const TSmartPDFEncryption& encryption);

  bool Active() const { return !FFileKey.empty(); }
  const TSecret& FileKey() const { return FFileKey; }
  TCryptMethod StringMethod() const { return FStrings; }
  TCryptMethod StreamMethod() const { return FStreams; }

  // Whether a stream with this dictionary is crypted at all: cross-reference streams and,
  // when metadata stays in clear, metadata streams are not (from /V 4 on), nor, unless
  // byCryptFilter is false, a stream whose first filter is the crypt filter /Identity.
  bool CryptsStream(const TPDFDictionary* dictionary, bool byCryptFilter = true) const;
  // Whether the dictionary's first filter is the crypt filter /Identity (from /V 4 on).
  bool NamesIdentityFilter(const TPDFDictionary* dictionary) const;
  // The key of one object for a method.
  TSecret Key(TCryptMethod method, int32_t objNum, int32_t genNum) const;
  // Crypts bytes with an object's key for the method. False when AES data to decrypt were
  // not well formed (what could be decrypted is kept).
  static bool CryptBytes(TCryptMethod method, std::string_view key, std::string& bytes, TCryptDirection direction);
  // AES only: crypts size bytes at data into out (which need not be empty).
  static bool CryptBytesInto(TCryptMethod method, std::string_view key, const char* data, size_t size,
                             std::string& out, TCryptDirection direction);
  // Every string and stream data inside the value, each once; a stream's /Length becomes the
  // direct number of its data length. References are not followed. False when AES data to
  // decrypt were not well formed (a value that is only an IV, cut short, or whose padding is
  // not PKCS#5): they are decrypted as far as they go.
  bool CryptValue(TPDFObject* value, int32_t objNum, int32_t genNum, TCryptDirection direction) const;
  // The strings only (for a stream's dictionary whose data are crypted apart); false as above.
  bool CryptStrings(TPDFObject* value, int32_t objNum, int32_t genNum, TCryptDirection direction) const;
  // Every string the parser read from an object's text, each once, whether or not the parsed
  // value reaches it (the first value of a key given twice, a string where a key belongs): a
  // copy that prints each string where it stood must crypt them all. False as above.
  bool CryptStrings(const TPDFTextSpans& spans, int32_t objNum, int32_t genNum, TCryptDirection direction) const;

 private:
  TSecret FFileKey;
  TCryptMethod FStrings = TCryptMethod::RC4;
  TCryptMethod FStreams = TCryptMethod::RC4;
  bool FEncryptMetadata = true;
  bool FXRefInClear = false;  // /V 4 and 5: cross-reference streams are never encrypted
};

// One stream's data crypted piece by piece, for data too large to hold at once: the pieces,
// given in order, come out as the bytes TObjectCrypt::CryptBytesInto gives over the whole
// (AES: the IV first and the padding last when encrypting; when decrypting, the padding
// stripped and damaged data decrypted as far as they go).
class TStreamDataCrypt {
 public:
  // inputLength: the bytes of data that will come.
  TStreamDataCrypt(TCryptMethod method, std::string_view key, TCryptDirection direction, uint64_t inputLength);

  // AES decryption only: how long the output is depends on the padding, which the data's
  // last whole block tells. True when those bytes are needed (before OutputLength is asked
  // or any piece given): count bytes from offset in the data, handed to SetTail.
  bool TailRange(uint64_t& offset, size_t& count) const;
  void SetTail(const char* bytes, size_t count);
  // The bytes the data give in all.
  uint64_t OutputLength() const { return FNext ? FNext->OutputLength() : FOutputLength; }
  // False when data to decrypt are not well formed (what they give still comes out).
  bool WellFormed() const { return FWellFormed && (!FNext || FNext->WellFormed()); }
  // What this crypting gives is crypted again by next (made for OutputLength() bytes, after
  // SetTail): data decrypted with one file's key and encrypted with another's, in memory.
  void Then(std::unique_ptr<TStreamDataCrypt> next) { FNext = std::move(next); }
  // Crypts the next piece of data in place (piece holds what it gives afterwards; the last
  // piece also gives what the data end with). False on a failure of the cipher.
  bool Crypt(std::string& piece, bool last);
  // Whether CryptWhole leaves the bytes where they stand (RC4, or no crypting).
  bool InPlace() const {
    return FMethod != TCryptMethod::AESV2 && FMethod != TCryptMethod::AESV3 && (!FNext || FNext->InPlace());
  }
  // AES decryption, whose blocks decrypt independently: quick, less work than handing the
  // data to another core.
  bool Quick() const { return !InPlace() && !FEncrypt && !FNext; }
  // The whole data at once, held at bytes[start, start + length): afterwards what they give
  // is there. RC4 crypts them where they stand; AES writes its output into the memory of
  // spare and swaps it with bytes, leaving spare the memory of the data.
  bool CryptWhole(std::string& bytes, size_t& start, size_t& length, std::string& spare);

 private:
  // The next n bytes at in, through AES, into FOut.
  bool CryptAES(const char* in, size_t n, bool last);
  // Crypt and CryptWhole by this one's method alone.
  bool CryptOwn(std::string& piece, bool last);
  bool CryptWholeOwn(std::string& bytes, size_t& start, size_t& length, std::string& spare);

  TCryptMethod FMethod;
  TSecret FKey;
  bool FEncrypt;
  uint64_t FInputLength;
  uint64_t FOutputLength = 0;
  bool FWellFormed = true;
  std::optional<TRC4> FRC4;
  uint64_t FTaken = 0;        // input bytes given so far
  uint64_t FGiven = 0;        // output bytes given so far
  bool FChained = false;      // the IV has been taken or written
  unsigned char FChain[kAESBlock] = {};
  std::string FPending;       // input bytes short of a whole block
  std::string FOut;
  std::unique_ptr<TStreamDataCrypt> FNext;  // crypts what this one gives, when set
};

// The packed permission value: flags in the low byte, a check byte (low byte XOR 0xCD)
// in bits 16 to 23. An argument grants its right only when it equals 1.
int32_t Permissions(int32_t print, int32_t copy, int32_t modify, int32_t annotate, int32_t fillForms,
                    int32_t accessibility, int32_t assemble, int32_t highQualityPrint);
// Splits a packed value into rights; false when its check byte does not match.
bool UnpackPermissions(int32_t packed, uint8_t& lowRights, uint8_t& highRights);

// Takes a leading crypt filter (/Crypt first in /Filter) off the dictionary, with its entry of
// /DecodeParms; /Filter and /DecodeParms go when nothing is left of them. False, nothing
// changed, when the first filter is no crypt filter.
bool RemoveLeadingCryptFilter(TPDFDictionary* dictionary);

// What protects a file: nothing, the standard (password) handler in a variant this library
// reads, an encryption it does not read, or certificate security.
enum class TSecurityKind : uint8_t { None, Standard, Unsupported, Certificate };

// The standard security handler as the direct-access engine holds it.
class TSmartPDFCrypt : public TSecurityWork {
 public:
  TSmartPDFCrypt(const TSmartPDFEncryption& encryption, const std::string& fileID, TSecurityKind state);

  // Sets up the encryption of a new file; afterwards Encryption, WorkO, WorkU, PermValue and
  // FileKey are set.
  void Prepare(std::string_view ownerPassword, std::string_view userPassword, TNewEncryption kind,
               uint8_t lowRights, uint8_t highRights);
  void Prepare(std::string_view ownerPassword, std::string_view userPassword, bool is128, uint8_t lowRights,
               uint8_t highRights) {
    Prepare(ownerPassword, userPassword, is128 ? TNewEncryption::RC4_128 : TNewEncryption::RC4_40, lowRights,
            highRights);
  }
  // Certificate security of a new file (kind AES_256: /V 5 and /AESV3, else /V 4 and /AESV2):
  // a seed from the random source sealed, with each group's permissions, in one envelope per
  // group (bit 2, changing the protection, for a group given every right); afterwards
  // Encryption (its P the first group's) and FileKey are set. False when an
  // envelope cannot be made, or there is no recipient.
  bool PrepareRecipients(const std::vector<TRecipientGroup>& groups, TNewEncryption kind);
  // Certificate security: opens the envelope addressed to key; FileKey, the rights and
  // Encryption.P then come from it, and MatchedRecipient says which /Recipients string it was.
  // False, nothing changed, when none opens.
  bool OpenWithKey(const TRecipientKey& key);
  int32_t MatchedRecipient = -1;
  // After OpenWithKey: whether the opened envelope lets its holder change the protection.
  bool MayChangeProtection = false;
  // The password checks; false for certificate security, which no password opens.
  bool CheckUserPassword(std::string_view password);
  bool CheckOwnerPassword(std::string_view password);
  // On a password that checks: it is the accepted password, and FileKey is set; else no
  // password is accepted (FileKey stays). A password the last check accepted as the user's is
  // taken with the key that check computed, not derived again.
  void RememberPassword(std::string_view password);
  const std::optional<TSecret>& AcceptedPassword() const { return FAcceptedPassword; }
  // The crypting of objects with the current file key.
  TObjectCrypt Objects() const { return TObjectCrypt(FileKey, Encryption); }

  TSecret FileKey;
  TSmartPDFEncryption Encryption;
  TSecurityKind State = TSecurityKind::None;

 private:
  std::optional<TSecret> FAcceptedPassword;
  // The password the last check accepted as the user's (ComputedKey is then its key); none
  // after any other check or a Prepare.
  std::optional<TSecret> FCheckedUser;
};

#pragma once
// Encrypted and decrypted copies of a whole file: read through the direct-access reader one
// object at a time, each object's bytes moved as they are but for its strings and stream
// data (crypted) and what the copy must change; written beside the output, read back, and put
// in place only when whole. Nothing decrypted is written but to a decrypted copy.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecret.h"
#include "pdf/security/uPDFSecurity.h"

// How a copy writes the objects its source keeps in object streams: Preserve keeps them in
// object streams of the same numbers under a cross-reference stream; Disable writes every
// object plainly under one classic table; Generate puts every object that may be in one into
// new object streams.
enum class TCopyObjectStreams : uint8_t { Preserve, Disable, Generate };

enum class TCopyOutcome : uint8_t {
  Done,
  InputUnopened,     // the input cannot be opened (or another program writes it)
  OutputUnreplaced,  // the output is the input, a folder, or cannot be replaced
  WriteFailed,       // the copy could not be written
  Damaged,           // the input cannot be read as a PDF file (or an object cannot be copied whole)
  AlreadyEncrypted,  // encrypting: the input is encrypted
  NotStandard,       // decrypting or re-protecting: the input is not encrypted with the standard handler
  WrongPassword,     // decrypting or re-protecting: the password (or the private key) opens nothing
  KeyDamaged,        // decrypting or re-protecting: the password checks, but the key data are damaged
  NotCertificate,    // decrypting or re-protecting with a private key: the input is not certificate-protected
  ProtectionLocked,  // re-protecting with a private key: its envelope does not let its holder change the protection
  InputChanged,      // the input changed while it was read
  Unsound,           // the copy does not read back whole
};

struct TCopyOptions {
  bool AllowRepair = true;  // a damaged input is read by rebuilding its table from a scan
  TCopyObjectStreams ObjectStreams = TCopyObjectStreams::Preserve;
  // Called with the share of the objects copied so far, in percent.
  std::function<void(double percent)> Progress;
  // The byte forms a typed password may have been hashed in (as typed first), each tried on
  // the open input until one opens it; none: the password is tried as given. What it returns
  // is wiped once tried.
  std::function<std::vector<std::string>(const std::string& typed)> PasswordForms;
  // How the copy uses memory and the second core; 0 leaves each to the library. Stream data
  // larger than PieceBytes are copied in pieces of that size; stream data of JobsFrom bytes or
  // more (RC4 from an eighth of that) are crypted as jobs of the output; a source larger than
  // HelperAbove bytes has those jobs run on a helper thread (on a machine of more than one core).
  struct TTuning {
    int64_t PieceBytes = 0;
    uint64_t JobsFrom = 0;
    int64_t HelperAbove = 0;
  } Tuning;
};

// What the copy found in its input: filled also when the copy fails (or throws).
struct TCopyReport {
  bool Repaired = false;
  std::vector<std::string> Warnings;
  // The source's signed signature fields (whose signatures a copy under another protection
  // no longer keeps), counted by a copy that was written; 0 otherwise.
  int32_t Signatures = 0;
};

// The protection an encrypted copy gets.
struct TNewProtection {
  TSecret OwnerPassword;  // empty: the user password's
  TSecret UserPassword;
  uint8_t LowRights = 0;   // bits 3-8 of /P
  uint8_t HighRights = 0;  // bits 9-12 of /P
  TNewEncryption Kind = TNewEncryption::AES_256;
  // False: metadata streams (/Type /Metadata) stay in clear and the dictionary says
  // /EncryptMetadata false. AES only; the RC4 strengths always encrypt them.
  bool EncryptMetadata = true;
  // Not empty: certificate security for these recipients instead of the passwords (Kind
  // AES_256, or AES_128), one envelope per group; the certificates stay the caller's.
  std::vector<TRecipientGroup> Recipients;
};

// Copies input to output encrypted as protection says; the input must not be encrypted.
TCopyOutcome EncryptFileCopy(const std::string& input, const std::string& output, const TNewProtection& protection,
                             const TCopyOptions& options, TCopyReport& report);
// Copies an encrypted input to output under a new protection, given the input's user or owner
// password: every string and stream is decrypted with the input's keys and encrypted with the
// new ones in memory, object by object, so nothing decrypted reaches a file. The input's
// encryption dictionary (and what only it refers to) is left out, the new one added.
TCopyOutcome ReprotectFileCopy(const std::string& input, const std::string& output, const std::string& password,
                               const TNewProtection& protection, const TCopyOptions& options, TCopyReport& report);
// Copies input to output decrypted with password (the user's or the owner's).
TCopyOutcome DecryptFileCopy(const std::string& input, const std::string& output, const std::string& password,
                             const TCopyOptions& options, TCopyReport& report);
// The same for a certificate-protected input, opened with a recipient's private key.
TCopyOutcome DecryptFileCopy(const std::string& input, const std::string& output, const TRecipientKey& key,
                             const TCopyOptions& options, TCopyReport& report);
// ReprotectFileCopy for a certificate-protected input, opened with a recipient's private key;
// refused (ProtectionLocked, nothing written) when the envelope the key opens does not grant
// changing the protection. Decrypting with such a key stays allowed, as other readers allow it.
TCopyOutcome ReprotectFileCopy(const std::string& input, const std::string& output, const TRecipientKey& key,
                               const TNewProtection& protection, const TCopyOptions& options, TCopyReport& report);

// One object an edit changed or added, in clear: its value's text (a stream's dictionary),
// and a stream's data as stored (its filters applied, not encrypted).
struct TEditedObject {
  int32_t Number = 0;
  int32_t Generation = 0;
  std::string Text;
  bool IsStream = false;
  std::string Data;
};

// How an edit is saved: Rewrite writes the source anew with its structure (unchanged objects
// byte for byte under their numbers, object streams and a cross-reference stream kept, the
// object streams that held a changed object made again without it, earlier revisions
// collapsed, so no replaced value stays anywhere); Incremental appends the changed objects
// and a new cross-reference section to every byte of the source (its earlier revision, and
// the old values in it, stay readable).
enum class TEditMode : uint8_t { Rewrite, Incremental };

// What a save of an edited file writes over its source.
struct TFileEdits {
  std::vector<TEditedObject> Objects;                  // changed and added objects
  std::vector<std::pair<int32_t, int32_t>> Removed;    // objects freed (number, generation)
  // Trailer entries set anew: key (no solidus) and value text.
  std::vector<std::pair<std::string, std::string>> Trailer;
  std::string Version;   // the header's new version; empty: the source's
  TSecret Password;      // of an encrypted source: the password the edit was made with
  TEditMode Mode = TEditMode::Rewrite;
  // Whether the source is still as it was read (another program may write it); none: it is.
  std::function<bool()> SourceIntact;
};

// Writes source with edits to output (replaced only once the result reads back whole). An
// encrypted source keeps its protection: the changed objects are encrypted under its own keys
// (the password must be the owner's or, where the file grants modifying, the user's),
// unchanged objects keep their encrypted bytes, and /Encrypt and /ID stay as they are.
TCopyOutcome EditFileCopy(const platform::TByteSource& source, const std::string& output, const TFileEdits& edits,
                          const TCopyOptions& options, TCopyReport& report);

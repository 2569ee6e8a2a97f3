#pragma once
// One whole PDF file held in memory: its bytes, its newest trailer, the store of its
// indirect objects in file order, its page tree and its security state. Objects are parsed
// lazily, the first time their value is asked for; an object's text is a range of the file
// bytes (or of a decoded object stream), never a copy made at load time.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/document/uPDFFileBytes.h"
#include "pdf/document/uPDFObjectStore.h"
#include "pdf/document/uPDFPageTree.h"
#include "pdf/file/uPDFFileScan.h"
#include "pdf/file/uPDFObjectStream.h"
#include "pdf/filters/uPDFDecodeLimit.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/syntax/uPDFStructure.h"

class TPDFDocument;

// Where the writer puts a document's bytes: a file or memory.
class TPDFOutput {
 public:
  virtual ~TPDFOutput() = default;
  // False when the bytes could not be written.
  virtual bool Write(const char* data, size_t size) = 0;
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  virtual int64_t Position() const = 0;
};

// One object the writer wrote: its number, generation and where it starts in the output.
struct TXRefEntry {
  int32_t ObjNum = 0;
  int32_t GenNum = 0;
  int64_t Offset = 0;
};

class TPDFDocument {
 public:
  TPDFDocument();
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // ---- Loading ----
  // Reads the rest of the stream as the file; false (and the document cleared) when it is
  // not a readable PDF. All three end by remembering the empty password.
  bool LoadFromStream(std::istream& stream);
  bool LoadFromString(std::string text);
  // Loads a file whose bytes are read on demand through source.
  bool LoadFromSource(std::unique_ptr<TPDFFileBytes::TSource> source);
  bool ParseDocument();
  bool ReadHeader();
  bool ReadXRef();

  // ---- Object store ----
  TPDFIndObj* FindObject(int32_t objNum, int32_t genNum);
  // The object's value, parsed first when it is not loaded yet.
  TPDFObject* GetLoadedValue(TPDFIndObj* object);
  TPDFIndObj* AddObject(TPDFObject* value);
  TPDFIndRef* AddObjectRef(TPDFObject* value);
  // Takes the first object of that number and generation out of the store.
  void RemoveObject(int32_t objNum, int32_t genNum);
  // The text the object is parsed from: its range of the file, or its text cut from its
  // object stream (a compressed object), or its swapped text.
  std::string RawText(TPDFIndObj* object);
  // Loads every object not loaded yet; always 1.
  int32_t CheckObjects();
  // Objects parsed so far (each load of an object counts once).
  int64_t ParsedCount() const { return FParsedCount; }

  // The catalog, made (empty, as a new object) when the trailer names none.
  TPDFDictionary* Catalog();
  // The catalog's page-tree root; none when there is no catalog or no root.
  TPDFDictionary* PagesRoot();
  void Clear();
  void NewBlank();

  // ---- Security state (evaluated from the trailer's /Encrypt) ----
  // Not encrypted, the standard handler in a supported variant, certificate security this
  // model reads (opened with a recipient's private key), or any other encryption.
  TSecurityKind SecurityKind();
  void EvaluateSecurity();
  // Whether the encryption is one this model crypts: the standard handler or certificate security.
  bool Crypted() {
    const TSecurityKind kind = SecurityKind();
    return kind == TSecurityKind::Standard || kind == TSecurityKind::Certificate;
  }
  // Whether the key is known: a password was accepted, or a private key opened an envelope.
  bool Opened() const { return FAcceptedPassword.has_value() || FKeyOpened; }
  // Certificate security: opens the envelope addressed to the key; the file key, the rights
  // (Encryption.P, Work's) and MayChangeProtection then come from it, and objects decrypt as
  // after a password. False, nothing changed, when the file is not certificate-protected or
  // none of its envelopes opens with the key.
  bool OpenWithKey(const TRecipientKey& key);
  // After OpenWithKey: whether the opened envelope lets its holder change the protection.
  bool MayChangeProtection() const { return FMayChangeProtection; }
  // Password checks against the file's entries (the key computation is the security
  // handler's, run on this document's work state); a check changes the work fields only.
  bool CheckUserPassword(std::string_view password);
  bool CheckOwnerPassword(std::string_view password);
  // On a password that checks: it is the accepted password, and FileKey the computed key;
  // otherwise no password is accepted (FileKey stays).
  void RememberPassword(std::string_view password);
  // The password the document was opened with, when one was accepted.
  const std::optional<TSecret>& AcceptedPassword() const { return FAcceptedPassword; }
  // The crypting of objects with the file key and the file's methods.
  TObjectCrypt ObjectCrypt() const { return TObjectCrypt(FileKey, Encryption); }
  // Loads the object and, with an accepted password, turns its strings and streams to plain text.
  void DecryptObject(TPDFIndObj* object);
  void ReencryptObject(TPDFIndObj* object);
  // Decrypts the object and every object its dictionaries and arrays refer to.
  void DecryptTree(int32_t objNum, int32_t genNum);
  // Crypts every object of the store with its key: when encrypting, every object (all are
  // plain), otherwise decrypting those not decrypted yet. Errors on one object
  // skip it. With swapOut, each object is then kept as text (in the swap file when long).
  void CryptAllObjects(bool swapOut, bool encrypting);
  // Encrypts every object under a new encryption of the given kind (metadata streams left in
  // clear when encryptMetadata is false, AES only), raising the version to the one that brought
  // it (1.6 for AES-128, 1.7 for AES-256).
  bool EncryptDocument(const std::string& owner, const std::string& user, TNewEncryption kind, uint8_t lowRights,
                       uint8_t highRights, bool encryptMetadata = true);
  bool UnencryptDocument();
  // The trailer's /ID array, made (two equal new identifiers) when it has none.
  TPDFArray* EnsureID();

  // ---- Information dictionary ----
  // The dictionary /Info names, to be written: made as a new object when there is none (a
  // dictionary written in the trailer moves into it).
  TPDFDictionary* InfoDict();
  // The information dictionary as it stands (the object /Info names, or one written in the
  // trailer); none when there is none. Reading changes nothing.
  TPDFDictionary* FoundInfoDict();
  std::string ReadInfo(const std::string& key);
  void WriteInfo(const std::string& key, const std::string& value);
  // The same in Unicode: a text string's value as UTF-8 (a name value as "/" and its text), and the
  // bytes to store for a value (made with Utf8ToTextString).
  std::string ReadInfoUtf8(const std::string& key);
  void WriteInfoBytes(const std::string& key, const std::string& bytes);
  // Stores a name value (/Trapped /True); only where edits may be made (MayEdit).
  void WriteInfoName(const std::string& key, const std::string& name);
  // Removes every entry of the key; only where edits may be made.
  void RemoveInfo(const std::string& key);
  // Whether the trailer, info (the information dictionary as it now stands) or any object of
  // the store but info's own and the object itself names the object of that number. Reads the
  // text of every object: for an edit that would otherwise leave an old value behind.
  bool NamedElsewhere(int32_t objNum, const TPDFDictionary* info);
  // The keys of the information dictionary in their order (each once); none when it cannot be read.
  std::vector<std::string> InfoKeys();
  // Saving stamps /ModDate with the time unless a caller chose its value (or its absence)
  // since loading.
  void StampModDate(const std::string& date);
  void KeepModDate() { FModDateChosen = true; }
  void SetVersion(const std::string& value);
  // Between the text of callers (Windows-1252) and PDF text strings (PDFDocEncoding, or
  // UTF-16BE after the bytes FE FF).
  static std::string DecodeText(const std::string& bytes);
  static std::string EncodeText(const std::string& text);

  // ---- Changes since loading ----
  // What edits changed, for a save that writes only that: the objects an edit changed or
  // added (each once, in the order first marked), the objects removed from the loaded file,
  // whether the trailer changed (a new /Info reference) and whether the version did. An object
  // marked is written from its value, which must be in clear (in an encrypted document,
  // decrypted with DecryptObject before it is changed).
  void MarkChanged(TPDFIndObj* object);
  const std::vector<TPDFIndObj*>& ChangedObjects() const { return FChanged; }
  const std::vector<std::pair<int32_t, int32_t>>& RemovedObjects() const { return FRemoved; }
  void MarkTrailerChanged() { FTrailerChanged = true; }
  bool TrailerChanged() const { return FTrailerChanged; }
  bool VersionChanged() const { return FVersionChanged; }
  // Whether edits may be made: always for a document that is not encrypted; for one encrypted
  // with the standard handler, once it was opened with the owner password, or with the user
  // password where the file grants modifying (bit 4 of /P).
  bool MayEdit();
  // Whether a save can write the changes alone over the loaded file's bytes: the document was
  // loaded (not made new) and no operation changed it as a whole (encrypting or decrypting
  // every object), which only the writer of the whole document can write.
  bool ChangesOnly() const { return !FileText.Empty() && !FWhollyChanged; }
  void MarkWhollyChanged() { FWhollyChanged = true; }

  // ---- Writer ----
  // Writes the whole document: header, every object of the store, one classic table,
  // trailer. False on any write failure or when the document cannot be written whole; an
  // object that cannot be read (no memory, decoding past the budget) throws. The write is one
  // operation with a decoding budget of its own.
  bool Write(TPDFOutput& output);
  // Writes to a new file beside fileName and renames it over fileName once complete and, when
  // accept is given, accepted by it (it reads the written file back); on failure an existing
  // file of that name is untouched.
  using TAcceptWritten = std::function<bool(const platform::TByteSource& written)>;
  bool SaveToFile(const std::string& fileName, const TAcceptWritten& accept = {});
  // The written document; empty on failure.
  std::string SaveToString();
  std::string ObjectText(TPDFIndObj* object);
  // Names the swap file that encrypting uses for the text of long objects; false when the
  // file cannot be made.
  bool SetSwapFile(const std::string& fileName);
  // Deletes the swap file and forgets its name.
  void DropSwapFile();
  void SwapOut(TPDFIndObj* object);
  std::string ReadSwapRecord(int32_t objNum);
  bool AppendSwapRecord(int32_t objNum, const std::string& text);

  // ---- Fields ----
  TPDFFileBytes FileText;
  std::string Version;
  std::unique_ptr<TPDFStructure> Structure;
  TPDFDictionary* Trailer = nullptr;
  TPDFObjectStore Objects{this};     // the store in file order, added objects last
  std::vector<TXRefEntry> Entries;   // what the last Write listed, by number; empty after a load
  std::unique_ptr<TPDFPageTree> PageTree;
  bool Linearized = false;
  // The linearization dictionary of a linearized file (emptied at loading), for a save that
  // writes it so; none otherwise.
  TPDFIndObj* LinearizationObject() const { return FLinearization; }
  std::string TempFileName;

  // Whether a file whose cross-reference data cannot be used is rebuilt from a scan of its
  // objects when it is loaded (set before loading); Repaired and Warnings tell what was done.
  bool AllowRepair = true;
  bool Repaired = false;
  std::vector<std::string> Warnings;

  bool HasEncrypt = false;
  bool SecurityEvaluated = false;
  // The trailer's encryption dictionary as read (empty, Length 0, when it is not supported).
  TSmartPDFEncryption Encryption;
  // Of an encryption not supported: why, in plain words, and what its dictionary still tells,
  // its /P when that is a number and its /R (0 when none).
  std::string EncryptionProblem;
  std::optional<int32_t> StoredPermissions;
  int32_t StoredRevision = 0;
  TSecret FileKey;
  // The key computation's state: ComputedKey, PermValue, the rights, Is128, PermIs16Bit,
  // the passwords and WorkO/WorkU.
  TSecurityWork Work;
  // Objects swapped out at most this long stay in memory as text; longer ones go to the swap file.
  static constexpr size_t kSwapInMemory = 1024;

  // What is kept beside an object stream loaded for the objects read from it (its members are
  // decoded as far as they are asked for): the stream value it was made from.
  struct TObjStmSource {
    const TPDFObject* Value = nullptr;
    bool Decrypted = false;
    size_t Bytes() const { return 0; }  // the value belongs to the document
  };
  using TObjStmCache = TObjectStreamCache<const TPDFIndObj*, TObjStmSource>;
  // The bytes the object streams kept may take together (the least recently used goes first).
  static constexpr size_t kObjStmCacheBytes = size_t{64} << 20;
  // Nesting of object loads (a /Length or an object stream met while loading) beyond which
  // an object is not loaded, so a chain of such links cannot exhaust the stack.
  static constexpr int kMaxLoadDepth = 64;

 private:
  std::optional<TSecret> FAcceptedPassword;
  bool FOpenedAsOwner = false;
  bool FKeyOpened = false;
  bool FMayChangeProtection = false;
  TPDFIndObj* FLinearization = nullptr;
  std::vector<TPDFIndObj*> FChanged;
  std::unordered_set<const TPDFIndObj*> FChangedSet;
  std::unordered_set<const TPDFIndObj*> FAddedSet;
  bool FWhollyChanged = false;
  std::vector<std::pair<int32_t, int32_t>> FRemoved;
  bool FTrailerChanged = false;
  bool FVersionChanged = false;
  void ForgetChanges();
  void InstallCallbacks();
  bool LoadBytes();
  // Stores an entry that won (TXRefMerge) in the object store.
  void StoreEntry(int32_t objNum, char kind, int64_t field2, int64_t field3);
  // Takes the newest section's dictionary as the trailer.
  void TakeTrailer(TPDFDictionary* trailer);
  // True when the trailer's /Root names a dictionary the store can load (or, in an encrypted
  // file, an object kept in an object stream, which cannot be read before the key is known).
  bool RootLoadable();
  // Rebuilds the store and the trailer from a scan of the file; false when it holds no objects.
  bool Recover(const std::string& reason);
  const TPDFFileScan& Scan();
  // The text of an object whose entry does not lead to it, from where the scan found its head.
  bool FoundObjectText(const TPDFIndObj* object, std::string& text);
  void Warn(const std::string& warning);
  void BuildPageTree();
  bool CheckLinearization();
  void ResetSecurity();
  using TPasswordCheck = bool (*)(TSecurityWork&, const TSmartPDFEncryption&, std::string_view);
  bool CheckPassword(std::string_view password, TPasswordCheck check);
  void PrepareWorkID();
  // Copies never-loaded bytes of the file to the output in pieces.
  bool CopyFileRange(TPDFOutput& output, int64_t offset, int64_t length, char& last);
  bool CanWriteWhole();
  bool HeaderMatches(TPDFIndObj* object);
  static size_t ValueStart(std::string_view text, const TPDFIndObj* object);
  TPDFObject* LoadObject(TPDFIndObj* object);
  TPDFObject* ParseObjectText(TPDFIndObj* object, std::string_view text, std::string* holder);
  TPDFObject* MakeStream(TPDFDictionary* dict, std::string_view text, size_t dictEnd, std::string* holder);
  std::string CompressedText(TPDFIndObj* object);
  TObjStmCache::TEntry* ObjectStream(TPDFIndObj* holder);
  int32_t NextObjectNumber() const;
  // The value of an information entry, decrypted when the document is open with a password,
  // resolved; none when the information cannot be read.
  TPDFObject* InfoValue(const std::string& key);
  bool FModDateChosen = false;
  // Writes an information entry's new value (UTF-8; none when it was removed) into the
  // catalog's XMP metadata stream, when there is one and the key has a property there; a
  // packet that cannot be read or written is left as it is, with a warning.
  void KeepXmpInStep(const std::string& key, const std::optional<std::string>& value);
  // The catalog's metadata stream; none when there is none.
  TPDFIndObj* MetadataObject();

  bool FTrailerTaken = false;

  // Where the cross-reference sections of the loaded file start, ascending: an object's text
  // is parsed up to the next of them at most (its range for copying runs on to the next object).
  std::vector<int64_t> FSectionStarts;

  std::unique_ptr<TPDFFileScan> FScan;  // made the first time the file needs one
  bool FLoadingRoot = false;

  TObjStmCache FObjStms{kObjStmCacheBytes, SIZE_MAX};
  // What decoding may produce (cross-reference streams, object streams, information): each
  // operation over the file (a load, a write, crypting every object) starts with the whole
  // budget; reads between them draw on what the last one left.
  TDecodeBudget FBudget;
  int FLoadDepth = 0;
  int64_t FParsedCount = 0;
  // An object stream was asked for while no password had opened the document: the objects
  // read from it are read again once one does.
  bool FObjStmsLocked = false;
  void ReadLockedObjectsAgain();

  // The swap file while it is open, and where the last record read ended.
  platform::TFile FSwap;
  int64_t FSwapReadPosition = 0;
};

#pragma once
// The direct-access engine: reads a PDF file in place through its cross-reference data,
// fetches single objects by number into a pool the caller chooses, and answers page queries.
//
// TSmartPDFReader  the cross-reference chain of a file and object fetches
// TSmartPDFInfo    encryption dictionary, catalog and the security handler of one reader
// TSmartPDFDocument catalog and page tree seen through a reader
// TSmartPDFLink    one open file with its reader, info object and document (a DA handle)
//
// The file is never loaded whole: each fetch reads one object's byte range. A caller that
// fetches many objects parses them into a pool of its own and renews it from time to time.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/file/uPDFFileParts.h"
#include "pdf/file/uPDFFileScan.h"
#include "pdf/file/uPDFObjectStream.h"
#include "pdf/file/uPDFObjectText.h"
#include "pdf/file/uPDFPageWalk.h"
#include "pdf/filters/uPDFDecodeLimit.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/syntax/uPDFStructure.h"

// Sorted byte offsets with a search for the first one above a value. Offsets are 64-bit so
// files beyond 2 GiB keep exact positions.
class TSortedNumberList {
 public:
  void Add(int64_t value) { FItems.push_back(value); }
  void Sort();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  int64_t Item(int32_t index) const { return FItems[static_cast<size_t>(index)]; }
  // The first item greater than x, or the last item when none is (0 when the list is empty).
  // Only valid after Sort.
  int64_t NextAbove(int64_t x) const;

 private:
  std::vector<int64_t> FItems;
};

// One slot of the object table.
// 16 bytes: a file of millions of objects holds one per object, twice during a copy (the
// source's table and the read-back's).
struct TSmartPDFObjectEntry {
  int64_t Location = 0;    // "n": byte offset; "c": number of the object stream; "f": next free number
  int32_t Generation = 0;  // "n", "f": generation; "c": index inside the object stream
  char Kind = 0;           // 'n', 'f', 'c', or 0 when no section mentions the number
  bool Filled = false;     // a section gave this slot its entry
};

// The object table: entries by object number. Numbers up to a bound that grows with the
// entries held sit in a vector; the few above it in an ordered map, so a file that names one
// very high number costs what one entry costs.
class TSmartPDFObjectTable {
 public:
  // Highest number with a slot plus one (0 when empty).
  int32_t Size() const { return FSize; }
  // The entry of a number, or none.
  const TSmartPDFObjectEntry* Find(int64_t objNum) const;
  // The slot of a number, made empty when there is none (0 <= objNum <= INT32_MAX).
  TSmartPDFObjectEntry& Slot(int32_t objNum);
  // Room for count entries from first at once, where the dense part may hold them.
  void Reserve(int64_t first, int64_t count);
  void Clear();
  // The number after objNum worth visiting in a walk over the table: the next one in the
  // dense part, else the next one that has a slot (Size() when there is none).
  int32_t NextNumber(int32_t objNum) const;

 private:
  bool MayBeDense(int64_t end) const;
  void GrowDense(size_t size);

  std::vector<TSmartPDFObjectEntry> FDense;
  std::map<int32_t, TSmartPDFObjectEntry> FSparse;
  int32_t FSize = 0;
  size_t FFilled = 0;  // slots handed out
};

// One object as read from the file (or from its object stream), for a caller that moves its
// bytes: the text, the parsed value with the places of its parts, and a stream's data.
struct TSmartPDFObjectText {
  std::string Text;             // the bytes the object was read from
  size_t ValueStart = 0;        // where its value starts in Text
  TPDFTextSpans Spans;          // the value's end and parts, counted from ValueStart
  TPDFObject* Value = nullptr;  // the parsed value (for a stream, its dictionary)
  bool IsStream = false;
  TPDFStreamBounds Data;        // a stream's data, counted from the start of Text
  // Data that replace those in Text (crypted data of another length, as AES gives).
  bool DataReplaced = false;
  std::string NewData;

  // A stream whose data were left in the source (too many to hold at once): they lie in
  // DataSource from DataOffset, Data.Length bytes, and Text ends where they start.
  const platform::TByteSource* DataSource = nullptr;
  int64_t DataOffset = 0;
  // When set, crypts the data (left in the source, or in Text) as they are written.
  std::unique_ptr<TStreamDataCrypt> DataCrypt;
  // The value is copied as its text stands, not as it was parsed: the parser stopped short of
  // the object's end (see TSmartPDFReader::CompleteObjectText).
  bool AsText = false;

  // The stream's data as they stand (none for data left in the source): as they will be
  // written unless DataCrypt is set.
  std::string_view StreamData() const {
    if (DataReplaced) return NewData;
    if (DataSource) return {};
    return std::string_view(Text).substr(static_cast<size_t>(Data.Start), static_cast<size_t>(Data.Length));
  }
  // How many bytes of data will be written.
  uint64_t DataLength() const {
    if (DataCrypt) return DataCrypt->OutputLength();
    return DataSource ? Data.Length : StreamData().size();
  }
};

class TSmartPDFReader {
 public:
  enum : uint8_t { kOpened = 0, kNoHeader = 1, kNoXRef = 2 };
  // Highest object number the table accepts; entries above it are ignored, so a hostile
  // subsection cannot make the table huge.
  static constexpr int32_t kMaxObjectNumber = 8388607;
  // Nesting of fetches (a /Length or object stream that needs another fetch) beyond which
  // a fetch gives none.
  static constexpr int kMaxFetchDepth = 8;

  // Opens the file at once; Status tells how far it got. The stream is not owned. With repair
  // allowed, a file whose cross-reference data cannot be used (missing, unreadable, or not
  // leading to its catalog) is rebuilt from a scan of its objects, and an object that is not
  // where its entry says is looked for where the scan found it; Repaired and Warnings say so.
  explicit TSmartPDFReader(const platform::TByteSource& stream, bool allowRepair = true);
  ~TSmartPDFReader();
  TSmartPDFReader(const TSmartPDFReader&) = delete;
  TSmartPDFReader& operator=(const TSmartPDFReader&) = delete;

  int32_t MaxObjectNumber() const { return Objects.Size() - 1; }
  // The object's text after its head ("n g obj"); empty when absent.
  std::string GetObjectText(int32_t objNum);
  // Parses the object into pool (into Pool when none); none when absent.
  TPDFObject* FetchObject(int32_t objNum, TPDFStructure* pool = nullptr);
  // Reads and parses the object into pool, keeping its text; false when absent (no entry, or
  // its bytes do not start as that object, or hold no value). With leaveLargeData, a stream
  // whose object takes more than StreamPieceBytes and whose /Length leads to "endstream"
  // keeps its data in the file (TSmartPDFObjectText::DataSource), for a copy that moves them
  // piece by piece.
  bool ReadObject(int32_t objNum, TPDFStructure* pool, TSmartPDFObjectText& object, bool leaveLargeData = false);
  // For a copy of an object ReadObject read: when its parsed value stops short of the keyword
  // that ends it ("endobj", or "stream" before a stream's data; for a member of an object
  // stream, the end of its text), as a bare word, a token out of place or nesting past the
  // parser's limit make it, the value is taken as its text up to that keyword (AsText), every
  // string the lexer finds in the rest added to its spans (parsed into pool), and a stream's
  // data are found after it. False when that end cannot be found (a string left open before
  // it): the object cannot be copied soundly.
  bool CompleteObjectText(int32_t objNum, TSmartPDFObjectText& object, TPDFStructure* pool);
  int32_t GetGeneration(int32_t objNum) const;
  bool IsCompressed(int32_t objNum) const;
  // The key's value in the newest trailer that has one, resolved; only a dictionary is returned.
  TPDFDictionary* TrailerDictionary(const std::string& key);
  // The key's value in the newest trailer that has the key, when it is a reference.
  TPDFIndRef* TrailerReference(const std::string& key);
  // The value itself, or the object a reference names fetched into pool.
  TPDFObject* Resolve(TPDFObject* value, TPDFStructure* pool);
  // The trailer of a copy of the file, made in pool; Trailer itself is left as it is. It has
  // /Size for the objects read, /Info and /Root (from an older trailer when the newest lacks
  // them), no /Prev, and a direct /ID whose second element is new (both are, when the file
  // has none). fileID gets its first element, which keys a new encryption. None without a
  // trailer.
  TPDFDictionary* CopyTrailer(TPDFStructure& pool, std::string& fileID);
  // Forgets the object streams loaded so far (their data depend on the file key).
  void ClearObjectStreamCache();
  // Takes back the bytes of stream data its caller is done with, so the next large read
  // reuses that memory instead of fresh pages.
  void RecycleBuffer(std::string&& bytes);

  std::string Version;
  bool Repaired = false;
  std::vector<std::string> Warnings;  // what was wrong with the file, in plain words
  const platform::TByteSource& Stream;
  std::unique_ptr<TPDFStructure> Pool;
  TPDFDictionary* Trailer = nullptr;
  uint8_t Status = kOpened;
  int64_t StartXRef = 0;
  std::function<void(int32_t objNum, TPDFStream* stream)> OnObjectStreamLoaded;
  bool HasEncryptEntry = false;
  TSmartPDFObjectTable Objects;
  TSortedNumberList Offsets;
  std::vector<TPDFDictionary*> Trailers;  // newest first
  // The bytes the object streams kept loaded may take together (the least recently used
  // goes first), and how many are kept at most.
  static constexpr size_t kObjStmCacheBytes = size_t{64} << 20;
  static constexpr size_t kObjStmCacheCount = 4096;
  // Stream data beyond this many bytes are copied in pieces of this size, so a copy's memory
  // does not grow with its largest stream.
  static constexpr size_t kStreamPieceBytes = size_t{8} << 20;
  size_t StreamPieceBytes = kStreamPieceBytes;
  // Lets an object stream's decoded data go (it is loaded again when asked for): a caller
  // that reads the objects in order drops each stream once its members are read.
  void DropObjectStream(int32_t streamNum);
  // The object numbers the head of object stream streamNum lists, in order (a member's index
  // is its place), read from the head alone. False when streamNum is no object stream of
  // count members whose head pairs are whole numbers.
  bool ObjectStreamNumbers(int32_t streamNum, int64_t count, std::vector<int32_t>& numbers);

 private:
  bool CheckHeader();
  bool ReadChain();
  // True when the newest trailer's /Root names an object the table can read (or one kept in
  // an object stream of an encrypted file, which cannot be read before the key is known).
  bool RootReadable();
  // Rebuilds the table and the trailer from a scan of the file; false when it holds no objects.
  bool Recover(const std::string& reason);
  const TPDFFileScan& Scan();
  bool ReadFoundObject(int32_t objNum, TSmartPDFObjectText& object);
  // The head of a large stream object at start (length bytes in all) up to its data, which
  // stay in the file; false when its dictionary does not end near its start or its /Length
  // does not lead to "endstream" (the object is then read whole).
  bool ReadLargeStreamHead(int32_t objNum, int64_t start, int64_t length, TPDFStructure* pool,
                           TSmartPDFObjectText& object);
  void Warn(const std::string& warning);
  TFileRangeReader Reader() const;
  // Makes room in the table at once for a subsection of count entries from first.
  void GrowObjects(int64_t first, int64_t count);
  // Stores an entry that won (TXRefMerge); numbers above kMaxObjectNumber are left out.
  void StoreEntry(int32_t objNum, char kind, int64_t location, int64_t generation);
  // What is kept beside an object stream loaded (decrypted): the pool that holds it (none when
  // the number is no object stream, which is remembered too, so it is not fetched again per
  // member).
  struct TObjStmPool {
    std::unique_ptr<TPDFStructure> Pool;
    const TPDFStream* Stream = nullptr;  // in Pool
    size_t Bytes() const { return Stream ? Stream->Data.capacity() : 0; }
  };
  using TObjStmCache = TObjectStreamCache<int32_t, TObjStmPool>;
  // The text of a member of an object stream, into text (empty when it cannot be read).
  void ObjectStreamText(int32_t objNum, const TSmartPDFObjectEntry& entry, std::string& text);
  TObjStmCache::TEntry* LoadObjectStream(int32_t streamNum);
  // The data length a stream dictionary declares, a reference resolved; -1 when none.
  int64_t StreamLength(TPDFDictionary* dictionary);
  std::string NewIdentifier() const;
  // Where the object's bytes lie in the file (its head included); false when it has none there.
  bool ObjectRange(int32_t objNum, int64_t& start, int64_t& length) const;
  // The bytes of an object's range: small ranges come out of a read-ahead window, so a run of
  // fetches in file order costs one read per window instead of one per object.
  std::string ReadRange(int64_t start, int64_t length);
  // The same into bytes, whose memory is reused (a copy reads its objects into one buffer).
  void ReadRange(int64_t start, int64_t length, std::string& bytes);
  // True when the bytes at start begin as the object ("n g obj" with its entry's generation):
  // an entry that names another object's place (many may name one) is missing, and its
  // range is never read.
  bool HeadAt(int64_t start, int32_t objNum);

  bool FAllowRepair = true;
  std::unique_ptr<TPDFFileScan> FScan;  // made the first time the file needs one
  int FFetchDepth = 0;
  std::unordered_set<int32_t> FObjStmLoading;  // object streams being loaded (loop guard)
  TObjStmCache FObjStms{kObjStmCacheBytes, kObjStmCacheCount};
  int64_t FSize = 0;                           // size of the source, taken at opening
  std::string FWindow;                         // read-ahead bytes of the source
  std::string FSpare;                          // memory for the next large read
  std::string FHead;                           // the bytes at an object's offset (HeadAt)
  int64_t FWindowStart = 0;
  int64_t FLastReadEnd = -1;                   // end of the last small read (-1: none yet)
  TDecodeBudget FBudget;                       // all decoding of this reader
};

class TSmartPDFInfo {
 public:

  // Reads the encryption dictionary, hooks the security handler into the reader and reads
  // the catalog. The reader must outlive this object. The empty password is tried unless
  // the caller gives one at once (RememberPassword), which spares the slow hashes of a try.
  explicit TSmartPDFInfo(TSmartPDFReader& reader, bool tryEmptyPassword = true);
  ~TSmartPDFInfo();
  TSmartPDFInfo(const TSmartPDFInfo&) = delete;
  TSmartPDFInfo& operator=(const TSmartPDFInfo&) = delete;

  // True when the catalog was found (an info object without one is a failed open).
  bool HasCatalog() const { return Catalog != nullptr; }
  // True when the password is the user or the owner password; KeyDamaged then says whether
  // it failed only because the key it gives is not the file's (AES-256 with /UE or /OE damaged).
  bool CheckPassword(std::string_view password);
  bool KeyDamaged = false;
  // Sets the file key from the password. When the key changes, object streams already loaded
  // (decrypted with the old key) are forgotten and the catalog is read again.
  void RememberPassword(std::string_view password);
  std::string FirstFileID() const;
  // Whether the objects are crypted by a handler this library has: the standard one, or
  // certificate security.
  bool Handled() const {
    return EncryptionState == TSecurityKind::Standard || EncryptionState == TSecurityKind::Certificate;
  }
  // Certificate security: opens the envelope addressed to the key and takes the file key it
  // gives (object streams loaded before are forgotten and the catalog read again). False when
  // the file is not certificate-protected or no envelope opens with the key.
  bool OpenWithKey(const TRecipientKey& key);
  // Certificate security, when the file key is known otherwise (a copy read back by the
  // program that wrote it for others): takes it as the file's.
  void UseFileKey(const TSecret& fileKey);
  // As BuildEncryptDictionary, for certificate security (kind AES_256 or AES_128): one envelope
  // per group of recipients. None when an envelope cannot be made.
  TPDFDictionary* BuildRecipientsEncryptDictionary(TPDFStructure& pool, const std::vector<TRecipientGroup>& groups,
                                                   TNewEncryption kind, bool encryptMetadata = true);
  // Prepares the security handler for a new encryption of a file whose first identifier is
  // fileID, and makes its dictionary in pool. With encryptMetadata false (AES only; RC4 always
  // encrypts it), metadata streams stay in clear. For an encrypted file (its password
  // remembered) the file's own handler is kept for decrypting what is read: a copy then
  // decrypts with the file's keys and encrypts with the new ones.
  TPDFDictionary* BuildEncryptDictionary(TPDFStructure& pool, const std::string& fileID,
                                         std::string_view ownerPassword, std::string_view userPassword,
                                         uint8_t lowRights, uint8_t highRights, TNewEncryption kind,
                                         bool encryptMetadata = true);
  // Crypts the object's strings and stream data with that object's key: decrypting by the
  // file's own encryption, encrypting by the handler's (the file's own, or the new one once
  // BuildEncryptDictionary ran).
  void CryptObject(TPDFObject* object, int32_t objNum, int32_t genNum, TCryptDirection direction);
  // The same for an object read with its text: its value's strings, and its stream data where
  // they stand in the text (RC4, in place) or as NewData (AES, whose data change length).
  // Data left in the source, and data of CryptWhenWrittenFrom bytes or more, get a DataCrypt
  // instead, which crypts them as they are written. False when AES data to decrypt were not
  // well formed.
  bool CryptObjectText(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum, TCryptDirection direction);
  // For a copy under a new encryption of an encrypted file (after BuildEncryptDictionary):
  // the object's strings and stream data decrypted with the file's key and encrypted with the
  // new one, each in memory (data crypted as they are written go through both crypts piece by
  // piece). Data to decrypt that were not well formed are recorded in DamagedData and go as
  // far as they decrypt; false only when the cipher failed.
  bool RecryptObjectText(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum);
  // Whether the new encryption would leave a stream's data in clear only because its
  // dictionary names the crypt filter /Identity, where the source had them encrypted or had no
  // encryption at all: a filter no handler of the source's set, which would expose the data.
  bool ClearOnlyByCryptFilter(const TSmartPDFObjectText& object, bool sourceEncrypted);
  // The objects whose AES data to decrypt were not well formed (decrypted as far as they go),
  // by CryptObject and CryptObjectText: an object stream's number for its members.
  std::set<int32_t> DamagedData;
  // Large enough that crypting the data apart from the copying thread is worth a job.
  static constexpr uint64_t kCryptWhenWrittenFrom = uint64_t{256} << 10;
  uint64_t CryptWhenWrittenFrom = kCryptWhenWrittenFrom;

  int32_t TreePageCount = 0;
  TPDFDictionary* Catalog = nullptr;
  TPDFIndRef* RootRef = nullptr;
  TPDFDictionary* Info = nullptr;
  TPDFIndRef* InfoRef = nullptr;
  TPDFDictionary* Pages = nullptr;
  TPDFIndRef* PagesRef = nullptr;
  TPDFDictionary* EncryptDict = nullptr;
  TSmartPDFReader& Reader;
  std::string Version;
  TSecurityKind EncryptionState = TSecurityKind::None;
  TSmartPDFEncryption Encryption;
  TSecret Password;
  std::unique_ptr<TSmartPDFCrypt> Crypt;

 private:
  // The handler that decrypts what is read: the file's own (set apart once a new encryption
  // was built for an encrypted file, else Crypt).
  TSmartPDFCrypt& SourceCrypt() { return FSourceCrypt ? *FSourceCrypt : *Crypt; }
  std::unique_ptr<TSmartPDFCrypt> FSourceCrypt;
  // Before a new encryption of an encrypted file: the file's handler set apart for reading.
  void SetSourceApart(const std::string& fileID);
  void ReadEncryption();
  void ReadCatalog();
  // CryptObjectText without recording damaged data.
  bool CryptObjectData(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum, TCryptDirection direction);
};

class TSmartPDFDocument {
 public:
  explicit TSmartPDFDocument(TSmartPDFReader& reader);
  ~TSmartPDFDocument();
  TSmartPDFDocument(const TSmartPDFDocument&) = delete;
  TSmartPDFDocument& operator=(const TSmartPDFDocument&) = delete;

  // The object fetched from the file into pool (the document's own when none is given).
  TPDFObject* GetObjectCached(int32_t objNum, TPDFStructure* pool = nullptr);
  int32_t CountPages();
  // The page reference for page n (1-based) as a new reference in Pool, or none.
  TPDFIndRef* FindPage(int32_t n);
  // DAFindPage: tries the sibling of the previous page first when n follows it.
  TPDFIndRef* FindPageFrom(int32_t n);
  TPDFIndRef* NextSiblingPage(TPDFIndRef* previous);
  bool IsPage(TPDFIndRef* page);
  // The key's value on the page or the nearest ancestor that has it, resolved into pool.
  TPDFObject* InheritedEntry(TPDFIndRef* page, const std::string& key, TPDFStructure* pool);
  double MediaWidth(TPDFIndRef* page);
  double MediaHeight(TPDFIndRef* page);
  // The page's visible region and turn (TPDFPageWalk::CropDimension, Rotation).
  double CropDimension(TPDFIndRef* page, bool width);
  int32_t Rotation(TPDFIndRef* page);
  // True when the reference was made in this document's Pool.
  bool OwnsReference(const TPDFIndRef* ref) const;

  std::unique_ptr<TPDFStructure> Pool;
  TPDFDictionary* Catalog = nullptr;
  TPDFIndRef* RootRef = nullptr;
  TPDFDictionary* Info = nullptr;
  TPDFIndRef* InfoRef = nullptr;
  TPDFIndRef* PagesRef = nullptr;
  TPDFDictionary* Pages = nullptr;
  TSmartPDFReader& Reader;
  TSmartPDFInfo* InfoObject = nullptr;
  int32_t LastPageNumber = 0;
  TPDFIndRef* LastPageRef = nullptr;

 private:
  double MediaDimension(TPDFIndRef* page, bool width);
  TPDFObject* Resolved(TPDFObject* value, TPDFStructure* pool);
  TPDFPageWalk FWalk;  // the page queries, over GetObjectCached
};

// One open file behind a direct-access handle. Members are freed in the reverse of their
// order here: document, info object, reader, then the file (which closes it).
class TSmartPDFLink {
 public:
  // Opens the file for reading, other readers admitted and writers locked out, and reads it;
  // Opened tells whether every step succeeded, Failure which one did not.
  TSmartPDFLink(const std::string& fileName, const std::string& password, bool allowRepair = true);
  // The same with a password in several forms (the byte forms a typed password may have been
  // hashed in), each tried in turn on the file opened once.
  TSmartPDFLink(const std::string& fileName, const std::vector<std::string>& passwordForms, bool allowRepair = true);
  // The same over bytes in memory (no file).
  TSmartPDFLink(const char* data, size_t size, const std::string& password, bool allowRepair = true);

  platform::TFile FileStream;
  std::unique_ptr<platform::TMemorySource> MemoryStream;
  std::unique_ptr<TSmartPDFReader> Reader;
  std::unique_ptr<TSmartPDFInfo> InfoObject;
  std::unique_ptr<TSmartPDFDocument> Document;
  bool Opened = false;
  enum class TFailure : uint8_t {
    None,
    Unopened,       // no such file, or it cannot be opened (a writer holds it)
    Unread,         // not a PDF file, or its cross-reference data cannot be read
    NotStandard,    // encrypted other than with the standard security handler
    WrongPassword,  // the password is neither the user nor the owner password
    NoCatalog,      // opened, but it has no catalog
  };
  TFailure Failure = TFailure::None;

 private:
  void OpenOn(const platform::TByteSource& stream, const std::vector<std::string>& passwordForms, bool allowRepair);
};

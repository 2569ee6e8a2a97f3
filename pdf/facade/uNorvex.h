#pragma once
// TNorvex: the one object through which programs reach the PDF library.
//
// Conventions of every operation: integer results are 1 for success and 0 for failure
// (counts, identifiers and codes excepted); indexes are 1-based; text goes in and out as
// 8-bit strings; operations that keep the last error code set it to 0 on entry and to a
// code on failure. No exception leaves this object.
//
// The operations are grouped by family; each family's implementation lives in its own
// file (uNorvex_<family>.cpp).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TPDFDocument;
struct TSmartPDFEncryption;
class TSmartPDFLink;
class TPDFIndRef;
class TRecipientCertificate;
class TRecipientKey;
struct TNewProtection;

// The library is compiled with hidden symbols; these two classes are what its shared build
// exports.
#define PARVEX_API __attribute__((visibility("default")))

// The in-memory documents of a TNorvex (owned, in the order they came), one of them selected.
// Made with one blank document, so it is never empty. Each document has an identifier: a
// non-zero value from a counter, never given to another document.
class PARVEX_API TNorvexDocuments {
 public:
  TNorvexDocuments();
  ~TNorvexDocuments();
  TNorvexDocuments(const TNorvexDocuments&) = delete;
  TNorvexDocuments& operator=(const TNorvexDocuments&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TPDFDocument& Selected() const { return *FItems[FSelected].Document; }
  int32_t SelectedID() const { return FItems[FSelected].ID; }
  // Identifier of the document at a 1-based position; 0 outside the list.
  int32_t ID(int32_t index) const;
  // Appends the document and selects it; its identifier.
  int32_t Append(std::unique_ptr<TPDFDocument> document);
  // False (nothing changed) for an identifier not in the list.
  bool Select(int32_t id);
  // False for an identifier not in the list or the only document. A selected document hands
  // the selection to the one before it (the second one, when it is the first).
  bool Remove(int32_t id);
  // A blank one-page document with the library's producer, creator and dates.
  static std::unique_ptr<TPDFDocument> MakeBlank();

 private:
  struct TItem {
    int32_t ID = 0;
    std::unique_ptr<TPDFDocument> Document;
  };
  int32_t IndexOf(int32_t id) const;
  std::vector<TItem> FItems;
  size_t FSelected = 0;
  int32_t FNextID = 0;
};

class PARVEX_API TNorvex {
 public:
  // Codes LastErrorCode gives after a failure (0 after success). The numbers are part of the
  // interface: callers store and compare them.
  enum TErrorCode : int32_t {
    kCodeNone = 0,
    // Encrypt (in memory).
    kCodeEncryptStrength = 101,
    kCodeEncryptPermissions = 102,
    kCodeEncryptAlready = 103,
    // The information operations.
    kCodeInfoEncrypted = 201,
    kCodeInfoItem = 202,
    kCodeInfoText = 203,
    kCodeInfoKey = 204,
    // EncryptFile and DecryptFile (and, from kCodeDamaged on, SaveToFile).
    kCodeInputUnopened = 401,
    kCodeOutputUnreplaced = 402,
    kCodeWriteFailed = 403,
    kCodeWrongPassword = 404,
    kCodeNotStandard = 405,
    kCodeAlreadyEncrypted = 406,
    kCodeBadStrength = 407,
    kCodeBadPermissions = 408,
    // The input cannot be read as a PDF file (also: its streams decode to more than the file
    // may take, which Warnings then says of which object).
    kCodeDamaged = 409,
    // A written file that is not put in place: it did not read back whole, or its source
    // changed while it was copied.
    kCodeCopyUnsound = 410,
    kCodeSourceChanged = 411,
    // The password matches /U or /O but the file key it gives fails the /Perms check (AES-256:
    // /UE or /OE damaged); nothing can be decrypted with it.
    kCodeKeyDamaged = 412,
    // Direct access: a file or page handle that names nothing open (unknown, closed, forged, or
    // of another file), and a page number outside the document.
    kCodeNoHandle = 413,
    kCodeNoPage = 414,
    // Certificate security: a private key given for a file not protected for certificates; a
    // key or certificate file that cannot be read (or a passphrase that does not open it).
    kCodeNotCertificate = 415,
    kCodeKeyUnreadable = 416,
    // Certificate security: the private key opens none of the file's envelopes.
    kCodeNotRecipient = 417,
    // Certificate security: the envelope the private key opens does not let its holder change
    // the file's protection (bit 2 of its permissions); nothing is written.
    kCodeProtectionLocked = 418,
    // The operation failed as a whole and wrote nothing: for want of memory, or for a fault of
    // the library itself (which Warnings then names).
    kCodeNoMemory = 999,
    kCodeInternal = 998,
  };
  // What a code means, in plain words for a person (lower case, no final stop; the window and
  // the tool put it in their sentences); empty for a number that is no code.
  static std::string CodeMessage(int32_t code);
  // The last error code's message.
  std::string LastErrorMessage() const;

  // Results of SetPassword.
  enum TPasswordResult : int32_t {
    kPasswordWrong = 0,
    kPasswordUser = 1,
    kPasswordOwner = 2,
    kPasswordNotEncrypted = 3,
    kPasswordUnsupported = 4,
    kPasswordBoth = 5,
  };
  // Kinds of encryption Encrypted gives.
  enum TEncryptionKind : int32_t { kKindNone = 0, kKindStandard = 1, kKindUnsupported = 2, kKindCertificate = 3 };
  // Items of SecurityInfo and the statuses it answers with.
  enum TSecurityItem : int32_t {
    kItemEncryption = 0,
    kItemUserPassword = 1,
    kItemOwnerPassword = 2,
    kItemPrint = 3,
    kItemModify = 4,
    kItemCopy = 5,
    kItemAnnotate = 6,
    kItemFillForms = 7,
    kItemAccessibility = 8,
    kItemAssemble = 9,
    kItemKeyLength = 10,
  };
  enum TSecurityStatus : int32_t {
    kStatusNotEncrypted = 0,
    kStatusStandardEncryption = 1,
    kStatusNoPasswordNeeded = 2,
    kStatusPasswordNeeded = 3,
    kStatusPrintingAllowed = 4,
    kStatusNotAllowed = 5,
    kStatusAllowed = 6,
    kStatusKey40 = 7,
    kStatusKey128 = 8,
    kStatusUnsupported = 9,
    kStatusLowQualityPrinting = 10,
    kStatusNoAnswer = 11,
    kStatusKey256 = 12,
  };

  TNorvex();
  ~TNorvex();
  TNorvex(const TNorvex&) = delete;
  TNorvex& operator=(const TNorvex&) = delete;

  // --- Frame: error code, version (uNorvex.cpp) ---
  int32_t LastErrorCode() const { return FLastErrorCode; }
  // The library's version, as its package has it ("2.0.0"); sets the last error code to 0.
  std::string LibraryVersion();

  // --- Progress of long file operations (uNorvex.cpp) ---
  // Called with a percentage when it changes; nothing is reported without it.
  std::function<void(int32_t)> OnProgress;
  double ProgressScale = 0;
  int32_t ProgressOffset = 0;
  int32_t ProgressPart = 1;
  int32_t ProgressPartCount = 1;
  int32_t LastProgress = 0;
  // Reports round(step * scale + offset) div part count + (part - 1) * 100 div part count.
  void ReportProgress(double step);

  // --- Object streams in copies (uNorvex_FileCrypt.cpp) ---
  // How EncryptFile and DecryptFile write the objects the source keeps in object streams:
  // Preserve keeps them in object streams of the same numbers (compressed, crypted as
  // streams) under a cross-reference stream; Disable writes every object plainly under one
  // classic table. A source without object streams is copied the same way under both.
  // Generate puts every object that may be in one (no stream, generation 0, not the
  // encryption dictionary) into new object streams of up to 100 members.
  enum class TObjectStreams { Preserve, Disable, Generate };
  TObjectStreams ObjectStreams = TObjectStreams::Preserve;
  // How a file copy uses memory and the second core; every 0 leaves the choice to the library,
  // which suits every file (a caller with little memory, or one that runs copies side by side,
  // may want others). Stream data larger than PieceBytes are copied in pieces of that size;
  // stream data of JobsFrom bytes or more (an eighth of that for RC4) are crypted apart from
  // the reading; a source larger than HelperAbove bytes (-1: any) has that done on a second
  // thread where the machine has more than one core. The output is the same whatever they are.
  struct TCopyTuning {
    int64_t PieceBytes = 0;
    uint64_t JobsFrom = 0;
    int64_t HelperAbove = 0;
  };
  TCopyTuning CopyTuning;
  // The byte forms a typed password may have been hashed in (as typed first), for a program
  // that takes passwords as text and knows its encodings: DAOpenFile and the file copies that
  // take a password try each form in turn on the file they opened once. None: a password is
  // tried as given. What it returns is wiped once tried.
  std::function<std::vector<std::string>(const std::string& typed)> PasswordForms;

  // --- Saving an edited document (uNorvex_Information.cpp) ---
  // How SaveToFile writes a document loaded from a file or bytes: Rewrite writes it anew with
  // its structure (unchanged objects byte for byte under their numbers, object streams and a
  // cross-reference stream kept, earlier revisions collapsed, so a replaced or removed value
  // is nowhere in the output); Incremental appends the changed objects and a new
  // cross-reference section to every byte of the source, whose earlier revision keeps the old
  // values. A document made new is always written whole.
  enum class TSaveMode { Rewrite, Incremental };
  TSaveMode SaveMode = TSaveMode::Rewrite;

  // --- Damaged files (uNorvex.cpp) ---
  // Whether a file whose cross-reference data cannot be used is rebuilt from a scan of its
  // objects (the default) or refused. Open, load and copy operations follow it.
  bool AllowRepair = true;
  // Whether the last open, load or copy had to repair its file, and what was wrong, in plain
  // words (also the reason a file was refused).
  bool Repaired() const { return FRepaired; }
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  // The signed signature fields of the last encrypt or decrypt copy's source, counted by the
  // copy (whose protection change leaves their signatures unable to verify); 0 when the copy
  // failed.
  int32_t CopiedSignatures() const { return FCopiedSignatures; }

  // --- Temporary folder (uNorvex.cpp) ---
  // The system's temporary folder, always ending with '/'.
  const std::string& TempPath() const { return FTempPath; }

  // --- Document security: packed permission value (uNorvex.cpp) ---
  // EncryptFile, ReprotectFile and Encrypt take the rights as a packed value: the flags in
  // bits 0 to 7 (1 print, 2 copy, 4 modify, 8 annotate, 16 fill forms, 32 accessibility,
  // 64 assemble, 128 high-quality print) and, as a check, those flags XOR 0xCD in bits 16 to
  // 23; any other value is refused. Permissions makes it; a file's /P is taken through
  // TPValue (PermissionsOfP, or the EncryptFile overload).
  // The rights a new encryption grants.
  struct TRights {
    bool Print = false;
    bool Copy = false;
    bool Modify = false;
    bool Annotate = false;
    bool FillForms = false;
    bool Accessibility = false;
    bool Assemble = false;
    bool PrintHighQuality = false;
  };
  int32_t Permissions(const TRights& rights) const;
  // The same, from eight arguments in that order: an argument grants its right only when it
  // equals 1.
  int32_t Permissions(int32_t print, int32_t copy, int32_t modify, int32_t annotate, int32_t fillForms,
                      int32_t accessibility, int32_t assemble, int32_t highQualityPrint) const;
  // A permission value as a file's encryption dictionary holds it (/P, a signed 32-bit number
  // such as -4 for every right): bit 3 (counting from 1) print, 4 modify, 5 copy, 6 annotate,
  // 9 fill forms, 10 accessibility, 11 assemble, 12 high-quality print. The other bits are
  // set by the encryption itself, whatever they hold here.
  struct TPValue {
    int32_t Value = 0;
  };
  // The rights of a /P as the packed value.
  static int32_t PermissionsOfP(TPValue p);
  // The rights of a /P.
  static TRights RightsOfP(TPValue p);

  // --- Direct access: open, close, page queries (uNorvex_DirectAccess.cpp) ---
  // File and page handles are non-zero values from a counter, never reused while the handle
  // they name is open, and looked up in the handle table before anything is touched.
  // DAOpenFile reads the file in place with other readers admitted (a second handle on it, in
  // this object or another, and other programs reading it) and writers locked out while the
  // handle is open.
  // Each sets the last error code to 0 and, on failure, to why: DAOpenFile kCodeInputUnopened
  // (no such file, or a writer holds it), kCodeDamaged (not a PDF file, no catalog, or streams
  // that decode to more than the file may take, which Warnings says of which object),
  // kCodeNotStandard, kCodeWrongPassword, kCodeNoMemory; the others kCodeNoHandle for a handle
  // that names nothing open, and DAFindPage kCodeNoPage for a page number outside the document.
  int32_t DAOpenFile(const std::string& fileName, const std::string& password);
  int32_t DACloseFile(int32_t fileHandle);
  int32_t DAGetPageCount(int32_t fileHandle);
  int32_t DAFindPage(int32_t fileHandle, int32_t page);
  double DAGetPageWidth(int32_t fileHandle, int32_t pageRef);
  double DAGetPageHeight(int32_t fileHandle, int32_t pageRef);
  // The width and height of the page's crop box within its media box (0 as DAGetPageWidth
  // gives it), and its /Rotate in degrees from 0 to 359.
  double DAGetPageCropWidth(int32_t fileHandle, int32_t pageRef);
  double DAGetPageCropHeight(int32_t fileHandle, int32_t pageRef);
  int32_t DAGetPageRotation(int32_t fileHandle, int32_t pageRef);
  // The rights the file grants without its owner password (every right when it is not
  // encrypted), as a new encryption that keeps them takes them: at revision 2, whose /P holds
  // four rights, filling forms follows annotating, accessibility copying, assembling
  // modifying and high-quality printing printing. 0 for a handle not open, else 1.
  int32_t DAGetRights(int32_t fileHandle, TRights& rights);
  // 1 when the file is encrypted (whichever handler guards it), else 0.
  int32_t DAIsEncrypted(int32_t fileHandle);
  // The number of signatures in the file: fields of its form that are signature fields
  // (/FT /Sig, also inherited) holding a signature (a /V dictionary). 0 for a handle not open.
  int32_t DASignatureCount(int32_t fileHandle);
  // Number of direct-access handles open.
  int32_t DAHandleCount() const { return static_cast<int32_t>(FDAHandles.size()); }

  // --- File encryption and decryption (uNorvex_FileCrypt.cpp) ---
  // Strengths of EncryptFile.
  enum TStrength : int32_t {
    kStrengthRC4_40 = 0,    // RC4 40-bit, /V 1 /R 2
    kStrengthRC4_128 = 1,   // RC4 128-bit, /V 2 /R 3
    kStrengthAES_128 = 2,   // AES-128, /V 4 /R 4
    kStrengthAES_256 = 3,   // AES-256, /V 5 /R 6
  };
  // Writes an encrypted copy of an unencrypted file (strength one of TStrength; permissions
  // packed by Permissions). Passwords are bytes: PDFDocEncoding for RC4 and AES-128, UTF-8
  // for AES-256 (SASLprep'd here). The output is replaced only when the copy is complete.
  // Codes: 401 input cannot be opened, 402 output cannot be replaced (or names the input),
  // 403 writing failed, 406 already encrypted, 407 bad strength, 408 bad permission value,
  // 409 not a PDF / no readable cross-reference data, 410 the copy did not read back whole (a
  // catalog, the source's page count and every object written; the source is damaged or was
  // read only in part), 411 the input changed while it was copied. Nothing is replaced then.
  int32_t EncryptFile(const std::string& input, const std::string& output, const std::string& ownerPassword,
                      const std::string& userPassword, int32_t strength, int32_t permissions);
  // The same with the rights as a /P value: EncryptFile(in, out, "o", "u", kStrengthAES_256,
  // TNorvex::TPValue{-28}) grants every right but modifying and copying.
  int32_t EncryptFile(const std::string& input, const std::string& output, const std::string& ownerPassword,
                      const std::string& userPassword, int32_t strength, TPValue permissions);
  // Writes a decrypted copy given the user or the owner password. Codes as EncryptFile, and
  // 404 the password is neither, 405 the input is not encrypted with the standard handler,
  // 412 the password matches but the key it gives fails the /Perms check.
  int32_t DecryptFile(const std::string& input, const std::string& output, const std::string& password);
  // Writes a copy of an encrypted file under a new protection (arguments as EncryptFile's),
  // given the input's user or owner password: each string and stream is decrypted with the
  // input's keys and encrypted with the new ones in memory, so nothing decrypted reaches a
  // file; the input's encryption dictionary does not survive. Codes as DecryptFile's, and 407,
  // 408 as EncryptFile's. Warnings says when the new encryption is weaker than the input's.
  int32_t ReprotectFile(const std::string& input, const std::string& output, const std::string& password,
                        const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                        int32_t permissions);
  // --- Certificate security (uNorvex_FileCrypt.cpp) ---
  // A recipient's private key: a PKCS#12 file (CertificateFile empty), or a PEM key file with
  // its certificate file (PEM or DER); Passphrase opens the PKCS#12 file or the PEM key, and
  // is wiped when the object goes (each copy wipes its own).
  struct TKeyFiles {
    ~TKeyFiles();
    std::string KeyFile;
    std::string CertificateFile;
    std::string Passphrase;
  };
  // A recipient of a new file: a certificate file (PEM or DER, an RSA key) and the rights its
  // holder gets (packed by Permissions). Recipients of the same rights share one envelope.
  struct TRecipientFile {
    std::string CertificateFile;
    int32_t Permissions = 0;
  };
  // Writes a copy of an unencrypted file that only the holders of the recipients' private keys
  // can open; strength kStrengthAES_256 or kStrengthAES_128. Codes as EncryptFile's, and 416
  // when a certificate cannot be read (Warnings says which) or none is given.
  int32_t EncryptFileForRecipients(const std::string& input, const std::string& output,
                                   const std::vector<TRecipientFile>& recipients, int32_t strength);
  // Writes a decrypted copy of a certificate-protected file, opened with the key. Codes as
  // DecryptFile's, 417 when no envelope opens with the key, 415 when the file is not
  // certificate-protected, 416 when the key cannot be read.
  int32_t DecryptFileWithKey(const std::string& input, const std::string& output, const TKeyFiles& key);
  // ReprotectFile for a certificate-protected input opened with the key (codes as
  // DecryptFileWithKey's, and 418 when the envelope the key opens does not grant changing the
  // protection; this one and the next then write nothing).
  int32_t ReprotectFileWithKey(const std::string& input, const std::string& output, const TKeyFiles& key,
                               const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                               int32_t permissions);
  // ReprotectFileWithKey with the new protection for certificates (as EncryptFileForRecipients).
  int32_t ReprotectFileWithKeyForRecipients(const std::string& input, const std::string& output, const TKeyFiles& key,
                                            const std::vector<TRecipientFile>& recipients, int32_t strength);
  // ReprotectFile with the new protection for certificates (as EncryptFileForRecipients).
  int32_t ReprotectFileForRecipients(const std::string& input, const std::string& output,
                                     const std::string& password, const std::vector<TRecipientFile>& recipients,
                                     int32_t strength);
  // What a file's certificate security says, read without a key and, given one, with it.
  struct TCertificateFacts {
    bool Protected = false;  // the file uses certificate security this library reads
    std::string Method;      // "AES", "RC4"
    int32_t KeyBits = 0;
    int32_t HandlerVersion = 0;  // /V
    int32_t Envelopes = 0;   // the /Recipients strings
    int32_t Recipients = 0;  // the recipients they list, together
    // With a key: whether it opened an envelope, which one (0-based), the key's certificate
    // subject, the permission value it carries, and the page count then read.
    bool Opened = false;
    int32_t Envelope = -1;
    std::string Subject;
    int32_t Permissions = 0;
    int32_t PageCount = 0;
  };
  // Fills facts for a file (key may be null). 1 when the file is certificate-protected (and,
  // with a key, it opened it); 0 with the code otherwise: 401, 409, 415, 416, 417 (the key
  // opens none of its envelopes).
  int32_t CertificateInfo(const std::string& fileName, const TKeyFiles* key, TCertificateFacts& facts);

  // Whether EncryptFile, ReprotectFile and Encrypt encrypt metadata streams (/Type /Metadata, the XMP
  // data). False leaves them in clear under /EncryptMetadata false, for the AES strengths
  // only: RC4 always encrypts them.
  bool EncryptMetadata = true;

  // --- Loading documents (uNorvex_Load.cpp) ---
  // Each load makes a new document; on success it is appended to the document list and
  // selected (1), on failure it is dropped and the list and selection stay as they were (0).
  // LoadFromFile gives 0 at once, leaving the last error code, when the file does not exist.
  int32_t LoadFromFile(const std::string& fileName);
  int32_t LoadFromStream(std::istream& stream);
  int32_t LoadFromString(const std::string& text);
  // 1 when the selected document was loaded from a linearized file; sets the code to 0.
  int32_t Linearized();
  // Loads every object of the selected document not loaded yet; always 1.
  int32_t CheckObjects();
  // The selected document itself, for the library's own callers.
  TPDFDocument& SelectedDocumentObject() const { return FDocuments.Selected(); }

  // --- Document list and page selection (uNorvex_Documents.cpp) ---
  // Documents are named by identifiers, checked against the list before use; none of these
  // sets the last error code except NewDocument (0).
  int32_t DocumentCount() const { return FDocuments.Count(); }
  int32_t DocumentID(int32_t index) const { return FDocuments.ID(index); }
  int32_t SelectedDocument() const { return FDocuments.SelectedID(); }
  int32_t SelectDocument(int32_t id);
  int32_t NewDocument();
  int32_t RemoveDocument(int32_t id);
  int32_t PageCount();
  // 1 when page n is now the selected page; a number outside the document keeps the selection.
  int32_t SelectPage(int32_t page);
  int32_t SelectedPage();
  // Size of the selected page times the document's measurement scale (points by default).
  double PageWidth();
  double PageHeight();
  // The page count and the first page's width and height of the selected document, as a
  // direct-access handle opened on its file with the document's password answers them
  // (DAGetPageCount, and DAGetPageWidth/DAGetPageHeight of DAFindPage(1)), read from the
  // loaded document without opening the file again. 0, with every answer 0, where that open
  // fails: an encryption not handled, no accepted password, no catalog, or objects that decode
  // to more than the file may take (last error kCodeDamaged, Warnings says which) or want of
  // memory (kCodeNoMemory).
  int32_t FirstPageFacts(int32_t& pages, double& width, double& height);
  // The first page as readers show it: the width and height of its crop box clipped to its
  // media box (the media box without a valid crop box), and its /Rotate in degrees, 0 to 359
  // (0 without a whole number). Opened as FirstPageFacts opens; 0, with every answer 0, where
  // that fails.
  int32_t FirstPageView(double& width, double& height, int32_t& rotate);
  // The number of signatures in the selected document, counted as DASignatureCount counts
  // them; 0 when it has none or its objects cannot be read (an encryption not handled, no
  // accepted password for objects kept in object streams).
  int32_t SignatureCount();

  // --- Document security (uNorvex_Security.cpp) ---
  // 0 not encrypted, 1 the standard handler (RC4 40 or 128 bits, AES-128 or AES-256),
  // 2 an encryption not handled, 3 certificate security this library reads (opened by SetKey).
  int32_t Encrypted();
  // Key length in bits of a standard-handler or certificate-protected document (40 to 128 for
  // RC4, 128 or 256 for AES); 0 otherwise. The method, version and permission value below
  // answer for both too (a certificate-protected document's permission value is the opened
  // envelope's, 0 before one is; its revision is 0).
  int32_t EncryptionStrength();
  // The cipher of a standard-handler document: AES when its strings or streams use it, else
  // RC4, else Identity (crypt filters that leave everything in clear); kMethodNone otherwise.
  enum TEncryptionMethod : int32_t { kMethodNone = 0, kMethodRC4 = 1, kMethodAES = 2, kMethodIdentity = 3 };
  int32_t EncryptionMethod();
  // The revision (/R) of a standard-handler document, 2 to 6; 0 otherwise.
  int32_t EncryptionRevision();
  // The version (/V) and the permission value (/P, as a signed 32-bit number) of a
  // standard-handler document; 0 otherwise.
  int32_t EncryptionVersion();
  int32_t EncryptionPermissionValue();
  // Why the selected document's encryption cannot be read, in plain words (lower case, no final
  // stop): a security handler not handled (certificate security named as such, until SetKey
  // opens it), or a damaged or unknown standard-handler dictionary. Empty when it is not
  // encrypted, the standard handler reads it or a private key opened it. Nothing of such a document can be decrypted: its pages and information
  // are unknown.
  std::string EncryptionProblem();
  // 1 and the /P of the selected document's encryption dictionary when it holds one as a
  // number, whichever handler it names; 0 (p 0) otherwise. For an encryption not handled this
  // is all that tells its rights.
  int32_t StoredPermissionValue(int32_t& p);
  // 0 wrong, 1 user password, 2 owner password, 5 both, 3 not encrypted, 4 encryption not handled.
  // A password refused only because the key it gives fails the /Perms check sets the last
  // error code to kCodeKeyDamaged (any other answer leaves the code as it was).
  // An accepted password whose key shows the permissions changed since encryption (an AES-256
  // /Perms that disagrees with /P) adds a line to Warnings.
  int32_t SetPassword(const std::string& password);
  // Opens the selected certificate-protected document with a recipient's private key: its
  // objects then decrypt as after a password, and its rights are those of the envelope the key
  // opened. Information stays unchangeable (SetInformation answers 201). Codes: 415 the
  // document is not certificate-protected, 416 the key cannot be read (Warnings says why),
  // 417 the key opens none of its envelopes.
  int32_t SetKey(const TKeyFiles& key);
  // 1 when the selected document was opened by SetKey and its envelope lets the holder change
  // the protection (bit 2 of its permissions); 0 otherwise.
  int32_t MayChangeProtection();
  // A status per item: 0 encryption, 1 user password, 2 owner password, 3 printing,
  // 4 modifying, 5 copying, 6 annotating, 7 filling forms, 8 accessibility, 9 assembly,
  // 10 key length (7 40-bit, 8 128-bit, 12 256-bit). Sets the code to 0.
  int32_t SecurityInfo(int32_t item);
  // A right (items 3 to 9) as SecurityInfo answers it, except that an encryption not handled,
  // which SecurityInfo answers kStatusUnsupported, is answered from the /P its dictionary holds
  // (kStatusUnsupported still without one): /P tells the rights whichever handler guards the
  // file. Other items as SecurityInfo. Sets the code to 0.
  int32_t RightStatus(int32_t item);
  // Encrypts the document in memory (strength one of TStrength, metadata as EncryptMetadata
  // says; permissions packed by Permissions). Codes: 101 bad strength, 102 bad permission
  // value, 103 already encrypted.
  int32_t Encrypt(const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                  int32_t permission);
  // Decrypts the document in memory once a password was accepted; 0 when nothing was done.
  int32_t Unencrypt();

  // --- Information and saving (uNorvex_Information.cpp) ---
  // Item 0 the PDF version; 1 Author, 2 Title, 3 Subject, 4 Keywords, 5 Creator, 6 Producer,
  // 7 CreationDate, 8 ModDate. Text is Windows-1252.
  std::string GetInformation(int32_t item);
  // Items 0 to 6; 1 when the item now reads back as the value. An encrypted document takes
  // changes once opened with the owner password, or with the user password where it grants
  // modifying. Codes: 201 encrypted document that may not be changed, 202 item not writable.
  int32_t SetInformation(int32_t item, const std::string& value);
  // Unicode companions of the two: UTF-8 text, decoded exactly from PDFDocEncoding or UTF-16
  // and stored in PDFDocEncoding when every character has a byte there, otherwise as UTF-16BE
  // after FE FF. Codes as above, and kCodeInfoText for text that is not UTF-8.
  std::string GetInformationUtf8(int32_t item);
  int32_t SetInformationUtf8(int32_t item, const std::string& value);
  // Any entry of the information dictionary by its key (without the solidus), in UTF-8 as
  // above; a name value reads as "/" and its text, and /Trapped is set as the name True, False
  // or Unknown (given with or without the solidus). Setting or removing /ModDate keeps the choice over
  // the stamp of the next save. Codes: 201 encrypted document, kCodeInfoKey for an empty key
  // or one holding a NUL byte, kCodeInfoText. An encrypted document as for SetInformation.
  std::string GetInfoValue(const std::string& key);
  int32_t SetInfoValue(const std::string& key, const std::string& value);
  int32_t RemoveInfoValue(const std::string& key);
  // 1 when the information of the selected document may be changed: it is not encrypted, or
  // was opened with the owner password, or with the user password where it grants modifying.
  int32_t MayChangeInformation();
  // The keys of the information dictionary in their order; empty while it cannot be read.
  std::vector<std::string> InfoKeys();
  // Sets /ModDate (unless chosen through SetInfoValue or RemoveInfoValue) and writes the
  // document as SaveMode says (an encrypted one keeps its protection); the file is replaced only
  // once the new one is complete and reads back whole, so a failure leaves an existing file as
  // it was. Codes: kCodeCopyUnsound, kCodeSourceChanged, kCodeDamaged (an object stream decodes
  // to more than the file may take, or an incremental save of a file whose cross-reference data
  // were rebuilt; Warnings says which), kCodeNoMemory, kCodeWriteFailed,
  // kCodeOutputUnreplaced. Warnings says when a linearized file is no longer so.
  int32_t SaveToFile(const std::string& fileName);
  // The written document; empty (code 999) on failure.
  std::string SaveToString();
  int32_t SaveToStream(std::ostream& stream);
  // Names the swap file that Encrypt uses for the text of long objects.
  int32_t SetTempFile(const std::string& fileName);

 private:
  int32_t EncryptionFact(int32_t (*fact)(const TSmartPDFEncryption& encryption));
  // Runs one whole-file copy (uNorvex_FileCrypt.cpp) with the facade's options and progress,
  // keeping its warnings and turning its outcome into the last error code.
  template <typename TCopy>
  int32_t RunCopy(TCopy&& copy);
  // RunCopy of a certificate-protected input, opened with the private key of key files: a key
  // that cannot be read, or opens no envelope, sets its own code.
  template <typename TKeyedCopy>
  int32_t RunKeyedCopy(const TKeyFiles& key, TKeyedCopy&& copy);
  // Starts an operation that protects its copy for recipients: run is given the protection for
  // their certificates (read for it, and kept while it runs); 0, with the code set and the
  // reason warned of, when one cannot be read.
  template <typename TRecipientsRun>
  int32_t WithRecipients(const std::vector<TRecipientFile>& recipients, int32_t strength, TRecipientsRun&& run);
  // The private key of key files; none, with the code set and the reason warned of, when they
  // do not give one.
  std::unique_ptr<TRecipientKey> LoadRecipientKey(const TKeyFiles& key);
  // SaveToFile of a document loaded from a file or bytes: its changes written over the bytes
  // it was loaded from (EditFileCopy, as SaveMode says).
  int32_t SaveEdits(TPDFDocument& document, const std::string& fileName);
  // FirstPageFacts and FirstPageView: the facts asked for through the non-null pointers.
  int32_t FirstPageAnswers(int32_t* pages, double* mediaWidth, double* mediaHeight, double* viewWidth,
                           double* viewHeight, int32_t* rotate);
  void SetError(int32_t code) { FLastErrorCode = code; }
  // Runs one operation so that no exception leaves it; failed is its result then
  // (uNorvexBoundary.h). Operations that keep the last error code as it was say Keeps.
  enum class TCodeUse { Sets, Keeps };
  template <typename TResult, typename TBody>
  TResult Guard(TResult failed, TCodeUse codeUse, TBody&& body);
  // Whether the selected document's information can take the item or key; sets the code when not.
  bool CanWriteItem(TPDFDocument& document, int32_t item);
  bool CanWriteKey(TPDFDocument& document, const std::string& key);
  int32_t AddLoaded(std::unique_ptr<TPDFDocument> document, bool loaded);

  // One open direct-access handle and the page handles DAFindPage gave out for it.
  struct TDAHandle {
    TDAHandle();
    TDAHandle(TDAHandle&&) noexcept;
    TDAHandle& operator=(TDAHandle&&) noexcept;
    ~TDAHandle();
    int32_t Value = 0;
    std::unique_ptr<TSmartPDFLink> Link;
    std::unordered_map<int32_t, TPDFIndRef*> PageHandles;     // page handle -> page reference
    std::unordered_map<int64_t, int32_t> PageHandleOfObject;  // object and generation -> page handle
  };
  // The open handle of a value, and the page of a page handle of it; none, with kCodeNoHandle
  // set, for a value that names nothing open.
  TDAHandle* FindDAHandle(int32_t value);
  TPDFIndRef* FindDAPage(TDAHandle& handle, int32_t pageRef);
  int32_t NewHandleValue();
  bool HandleValueInUse(int32_t value) const;
  double DAPageDimension(int32_t fileHandle, int32_t pageRef, bool width, bool crop = false);

  void TakeWarnings(bool repaired, const std::vector<std::string>& warnings) {
    FRepaired = repaired;
    FWarnings = warnings;
  }
  // Adds what made the last operation fail to its warnings.
  void AddWarning(const std::string& warning) { FWarnings.push_back(warning); }
  // Adds the warnings a document gave while it was edited or saved, each once.
  void AddWarnings(const std::vector<std::string>& warnings);

  int32_t FLastErrorCode = 0;
  bool FRepaired = false;
  std::vector<std::string> FWarnings;
  int32_t FCopiedSignatures = 0;
  std::string FTempPath;
  int32_t FNextHandle = 0;
  bool FHandlesWrapped = false;  // the counter went round once: new values are checked against live ones
  // Open direct-access handles in the order they were opened (owned here; the destructor
  // closes those still open).
  std::vector<TDAHandle> FDAHandles;
  // Declared last so that the documents are freed first.
  TNorvexDocuments FDocuments;
};

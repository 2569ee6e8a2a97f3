// TPDFDocument: the security state. The trailer's /Encrypt is evaluated into the security
// kind; passwords are checked with the security handler's key computation run on this
// document's own work state; objects are decrypted on demand and encrypted again for writing;
// the whole store is encrypted or decrypted in one pass.
#include <unordered_set>

#include "pdf/document/uPDFDocument.h"
#include "pdf/security/uPDFCipher.h"
#include "pdf/security/uPDFDigest.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/syntax/uPDFExtra.h"

namespace {

// Containers met while walking the values an object refers to, at most: a bound for hostile
// trees (each referenced object is decrypted once, so a loop of references ends anyway).
constexpr size_t kMaxTreeWalk = size_t{1} << 24;

}  // namespace

void TPDFDocument::ResetSecurity() {
  HasEncrypt = false;
  SecurityEvaluated = false;
  Encryption = TSmartPDFEncryption();
  EncryptionProblem.clear();
  StoredPermissions.reset();
  StoredRevision = 0;
  FAcceptedPassword.reset();
  FOpenedAsOwner = false;
  FKeyOpened = false;
  FMayChangeProtection = false;
  FileKey.clear();
  Work = TSecurityWork();
}

void TPDFDocument::EvaluateSecurity() {
  SecurityEvaluated = true;
  // Only a dictionary, direct or through a reference, names an encryption: a null, another
  // value or a reference to nothing is the same as no entry, as the direct-access engine and
  // most readers take it. The one reader of encryption dictionaries: a /V 2 dictionary
  // without /Length has the format's default key length of 40 bits.
  const TPDFDictionary* dictionary = As<TPDFDictionary>(Trailer->GetValue("Encrypt", true));
  HasEncrypt = dictionary != nullptr;
  Encryption = ReadEncryption(dictionary, EncryptionProblem);
  if (Encryption.PublicKey && !FKeyOpened) {
    // Certificate security opens with a recipient's private key only (OpenWithKey): until one
    // does, nothing of the file can be decrypted, and this says why.
    EncryptionProblem = "the file is protected for certificates (" + std::to_string(Encryption.Recipients.size()) +
                        " envelope" + (Encryption.Recipients.size() == 1 ? "" : "s") +
                        "): only a recipient's private key opens it";
  }
  StoredPermissions.reset();
  StoredRevision = 0;
  if (!HasEncrypt) {
    EncryptionProblem.clear();
  } else if (dictionary && Encryption.Length == 0) {
    // The handler is not read, but its /P still says which rights the file grants.
    const TPDFObject* p = dictionary->GetValue("P");
    if (As<TPDFNumeric>(p)) StoredPermissions = ReadPermissionValue(p);
    StoredRevision = dictionary->GetInteger("R", 0);
  }
}

TSecurityKind TPDFDocument::SecurityKind() {
  if (!SecurityEvaluated) EvaluateSecurity();
  if (!HasEncrypt) return TSecurityKind::None;
  if (Encryption.Length == 0) return TSecurityKind::Unsupported;
  return Encryption.PublicKey ? TSecurityKind::Certificate : TSecurityKind::Standard;
}

bool TPDFDocument::OpenWithKey(const TRecipientKey& key) {
  if (SecurityKind() != TSecurityKind::Certificate) return false;
  TKeyOpening opening;
  if (!OpenPublicKeyEnvelope(Encryption, key, opening)) return false;
  const bool opened = !Opened();
  FileKey = std::move(opening.FileKey);
  Encryption.P = opening.P;
  TakeFilePermissions(Work, opening.P);
  Work.PermValue = opening.P;
  Work.Is128 = Encryption.Length > 40;
  FMayChangeProtection = opening.MayChangeProtection;
  FKeyOpened = true;
  EncryptionProblem.clear();
  if (opened && FObjStmsLocked) ReadLockedObjectsAgain();
  return true;
}

// The key computation takes the first string of the trailer's /ID; without one (no /ID, or
// one that is no array of strings) an empty string, as other readers take it. A check reads
// the trailer only: it makes no /ID.
void TPDFDocument::PrepareWorkID() {
  Work.FileID.clear();
  const TPDFArray* id = As<TPDFArray>(Trailer->GetValue("ID"));
  if (const TPDFString* first = id && id->Count() > 0 ? As<TPDFString>(id->GetItem(0)) : nullptr)
    Work.FileID = first->Value;
}

// A password check of the security handler on this document: a document that is not
// encrypted takes the empty password only, one encrypted in another way takes none.
bool TPDFDocument::CheckPassword(std::string_view password, TPasswordCheck check) {
  const TSecurityKind kind = SecurityKind();
  if (kind == TSecurityKind::None) return password.empty();
  if (kind != TSecurityKind::Standard) return false;
  PrepareWorkID();
  return check(Work, Encryption, password);
}

bool TPDFDocument::CheckUserPassword(std::string_view password) { return CheckPassword(password, ::CheckUserPassword); }

bool TPDFDocument::CheckOwnerPassword(std::string_view password) { return CheckPassword(password, ::CheckOwnerPassword); }

void TPDFDocument::RememberPassword(std::string_view password) {
  // The owner password is tried first, so that edits know whether the owner opened the file.
  const bool owner = CheckOwnerPassword(password);
  FOpenedAsOwner = owner;
  if (owner || CheckUserPassword(password)) {
    const bool opened = !FAcceptedPassword;
    FAcceptedPassword = password;
    FileKey = Work.ComputedKey;
    if (opened && FObjStmsLocked) ReadLockedObjectsAgain();
  } else {
    FAcceptedPassword.reset();
  }
}

// Objects read from object streams before a password opened the document read as null;
// they are read again now, and the page tree is built again on them.
void TPDFDocument::ReadLockedObjectsAgain() {
  FObjStmsLocked = false;
  // Only objects already asked for can have been read.
  Objects.ForEachRecord([](TPDFIndObj* object) {
    if (!object->Compressed || !object->Loaded) return;
    object->Loaded = false;
    object->Value = nullptr;
  });
  FObjStms.Clear();
  if (PageTree && !Objects.empty()) BuildPageTree();
}

void TPDFDocument::DecryptObject(TPDFIndObj* object) {
  TPDFObject* value = GetLoadedValue(object);
  // Without an accepted password or an opened envelope there is no key: the object stays as
  // stored, and is not marked, so that it is decrypted once the document is opened.
  if (!value || object->Decrypted || !Opened() || FileKey.empty()) return;
  object->Decrypted = true;
  ObjectCrypt().CryptValue(value, object->ObjNum, object->GenNum, TCryptDirection::Decrypt);
}

void TPDFDocument::ReencryptObject(TPDFIndObj* object) {
  if (!object || !object->Loaded || !object->Decrypted) return;
  if (object->Value) ObjectCrypt().CryptValue(object->Value, object->ObjNum, object->GenNum, TCryptDirection::Encrypt);
  object->Decrypted = false;
}

void TPDFDocument::DecryptTree(int32_t objNum, int32_t genNum) {
  // Values still to walk, on an explicit stack so that deep trees cannot exhaust the call
  // stack; each referenced object is decrypted (and walked) once.
  std::vector<TPDFObject*> values;
  auto visit = [&](int32_t n, int32_t g) {
    TPDFIndObj* object = FindObject(n, g);
    if (!object || object->Decrypted) return;
    DecryptObject(object);
    // Without a key nothing is marked decrypted, and nothing is walked.
    if (object->Decrypted) values.push_back(object->Value);
  };
  visit(objNum, genNum);
  for (size_t walked = 0; !values.empty() && walked < kMaxTreeWalk; ++walked) {
    TPDFObject* value = values.back();
    values.pop_back();
    if (const TPDFIndRef* ref = As<TPDFIndRef>(value)) {
      visit(ref->ObjNum, ref->GenNum);
    } else if (const TPDFDictionary* dict = As<TPDFDictionary>(value)) {
      for (int32_t i = 0; i < dict->Count(); ++i) values.push_back(dict->GetEntry(i).Value);
    } else if (const TPDFArray* array = As<TPDFArray>(value)) {
      for (int32_t i = 0; i < array->Count(); ++i) values.push_back(array->GetItem(i));
    }
    // Streams are not walked: their dictionaries name filters and lengths, not content.
  }
}

void TPDFDocument::CryptAllObjects(bool swapOut, bool encrypting) {
  MarkWhollyChanged();
  FBudget.Reset(FileText.Size());
  const bool swapping = swapOut && !TempFileName.empty();
  if (swapping) {
    FSwap.Close();
    platform::DeleteFile(TempFileName);
    FSwapReadPosition = 0;
    if (!FSwap.Create(TempFileName)) FSwap.Close();
  }
  const TObjectCrypt crypt = ObjectCrypt();
  const TCryptDirection direction = encrypting ? TCryptDirection::Encrypt : TCryptDirection::Decrypt;
  for (TPDFIndObj* object : Objects) {
    try {
      TPDFObject* value = GetLoadedValue(object);
      if (value && (encrypting || !object->Decrypted)) crypt.CryptValue(value, object->ObjNum, object->GenNum, direction);
      // Encrypted now: every object is as it will be stored (objects read from object
      // streams included, which were plain).
      if (encrypting) object->Decrypted = false;
      if (swapping) SwapOut(object);
    } catch (const EPDFDecodeLimit&) {
      // Decrypting, an object whose data decode past the budget is skipped and the pass goes
      // on; encrypting, every object was read before (EncryptDocument), so none may be.
      if (encrypting) throw;
    }
  }
}

namespace {

// The minor number of a "1.m" version; -1 for any other text.
int MinorVersion(const std::string& version) {
  if (version.size() != 3 || version[0] != '1' || version[1] != '.' || version[2] < '0' || version[2] > '9') return -1;
  return version[2] - '0';
}

}  // namespace

bool TPDFDocument::EncryptDocument(const std::string& owner, const std::string& user, TNewEncryption kind,
                                   uint8_t lowRights, uint8_t highRights, bool encryptMetadata) {
  // Every object is read whole before anything changes: one that cannot be (data that decode
  // past the budget) could not be encrypted, and would stay in clear or be lost; the document
  // is then left as it was.
  for (TPDFIndObj* object : Objects) {
    try {
      GetLoadedValue(object);
    } catch (const EPDFDecodeLimit&) {
      object->Loaded = false;
      throw EPDFError(TPDFErrorKind::Damaged, "object " + std::to_string(object->ObjNum) +
                                                  " cannot be read whole, so the document cannot be encrypted");
    }
  }
  // The new key is derived from the document's /ID, made now if it has none.
  EnsureID();
  PrepareWorkID();
  Work.PermIs16Bit = false;
  const bool aes = kind == TNewEncryption::AES_128 || kind == TNewEncryption::AES_256;
  // The RC4 revisions have no /EncryptMetadata: their keys never leave metadata out.
  Work.EncryptMetadata = encryptMetadata || !aes;
  TNewEncryptionEntries entries = PrepareNewEncryption(Work, kind, owner, user, lowRights, highRights);
  const int floor = kind == TNewEncryption::AES_256 ? 7 : kind == TNewEncryption::AES_128 ? 6 : 0;
  const int minor = MinorVersion(Version);
  if (aes && minor >= 0 && minor < floor) Version = "1." + std::to_string(floor);
  FileKey = entries.FileKey;
  Encryption = entries.Encryption;
  CryptAllObjects(!TempFileName.empty(), true);

  Trailer->Remove("Encrypt");
  Trailer->SetValue("Encrypt", AddObjectRef(NewEncryptDictionary(*Structure, Encryption)));
  SecurityEvaluated = false;
  return true;
}

bool TPDFDocument::UnencryptDocument() {
  if (!Crypted() || !Opened()) return false;
  CryptAllObjects(false, false);
  const TPDFIndRef* ref = As<TPDFIndRef>(Trailer->GetValue("Encrypt"));
  if (ref) {
    const int32_t objNum = ref->ObjNum, genNum = ref->GenNum;
    TPDFIndObj* object = FindObject(objNum, genNum);
    const bool isDictionary = object && As<TPDFDictionary>(GetLoadedValue(object));
    Trailer->Remove("Encrypt");
    if (isDictionary) RemoveObject(objNum, genNum);
  } else {
    Trailer->Remove("Encrypt");
  }
  SecurityEvaluated = false;
  return true;
}

TPDFArray* TPDFDocument::EnsureID() {
  if (TPDFArray* id = As<TPDFArray>(Trailer->GetValue("ID"))) return id;
  Trailer->Remove("ID");
  const std::string digest = RandomBytes(kNewIdentifierBytes);  // not the clock, which could be guessed
  TPDFArray* id = Structure->NewArrayOf({Structure->NewString(digest, 1), Structure->NewString(digest, 1)});
  Trailer->SetValue("ID", id);
  return id;
}

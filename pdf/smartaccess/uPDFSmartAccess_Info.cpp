// TSmartPDFInfo: the encryption dictionary, the security handler and the catalog of a reader.
#include "pdf/smartaccess/uPDFSmartAccess.h"

#include "pdf/security/uPDFEncrypt.h"

TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader& reader, bool tryEmptyPassword)
    : Reader(reader), Version(reader.Version) {
  reader.OnObjectStreamLoaded = [this](int32_t objNum, TPDFStream* stream) {
    if (Handled()) CryptObject(stream, objNum, 0, TCryptDirection::Decrypt);
  };
  ReadEncryption();
  Crypt = std::make_unique<TSmartPDFCrypt>(Encryption, FirstFileID(), EncryptionState);
  if (tryEmptyPassword) Crypt->RememberPassword(std::string());
  ReadCatalog();
}

TSmartPDFInfo::~TSmartPDFInfo() {
  // The reader may outlive this object; its events must not call into it afterwards.
  Reader.OnObjectStreamLoaded = nullptr;
}

void TSmartPDFInfo::ReadEncryption() {
  EncryptDict = Reader.TrailerDictionary("Encrypt");
  if (!EncryptDict) {
    EncryptionState = TSecurityKind::None;
    return;
  }
  // Only the variants of the standard handler this library reads fill the record.
  Encryption = ::ReadEncryption(EncryptDict);
  EncryptionState = Encryption.Length == 0  ? TSecurityKind::Unsupported
                    : Encryption.PublicKey ? TSecurityKind::Certificate
                                           : TSecurityKind::Standard;
}

void TSmartPDFInfo::ReadCatalog() {
  Catalog = nullptr;
  Pages = nullptr;
  PagesRef = nullptr;
  TreePageCount = 0;
  if (!Reader.Trailer) return;
  TPDFStructure* pool = Reader.Pool.get();
  auto resolve = [&](TPDFObject* value) { return Reader.Resolve(value, pool); };
  RootRef = Reader.TrailerReference("Root");
  Catalog = Reader.TrailerDictionary("Root");
  InfoRef = Reader.TrailerReference("Info");
  Info = Reader.TrailerDictionary("Info");
  if (!Catalog) return;
  if (Catalog->GetTypeName() == "Catalog") {
    PagesRef = As<TPDFIndRef>(Catalog->GetValue("Pages"));
    if (PagesRef) Pages = As<TPDFDictionary>(Reader.FetchObject(PagesRef->ObjNum, pool));
    if (Pages && Pages->GetTypeName() == "Pages") {
      if (const TPDFNumeric* count = As<TPDFNumeric>(resolve(Pages->GetValue("Count"))))
        TreePageCount = count->AsInteger();
    }
  }
}

bool TSmartPDFInfo::CheckPassword(std::string_view password) {
  KeyDamaged = false;
  if (Crypt->CheckUserPassword(password)) return true;
  const bool userKeyDamaged = Crypt->KeyDamaged;
  if (Crypt->CheckOwnerPassword(password)) return true;
  KeyDamaged = userKeyDamaged || Crypt->KeyDamaged;
  return false;
}

bool TSmartPDFInfo::OpenWithKey(const TRecipientKey& key) {
  if (EncryptionState != TSecurityKind::Certificate || !Crypt->OpenWithKey(key)) return false;
  Encryption.P = Crypt->Encryption.P;
  Reader.ClearObjectStreamCache();
  ReadCatalog();
  return true;
}

void TSmartPDFInfo::UseFileKey(const TSecret& fileKey) {
  Crypt->FileKey = fileKey;
  Reader.ClearObjectStreamCache();
  ReadCatalog();
}

void TSmartPDFInfo::RememberPassword(std::string_view password) {
  Password = password;
  const TSecret oldKey = Crypt->FileKey;
  Crypt->RememberPassword(password);
  if (!(Crypt->FileKey == oldKey)) {
    // Object streams decrypted with the old key hold garbage: load them again, and read the
    // catalog again, which may live in one of them.
    Reader.ClearObjectStreamCache();
    ReadCatalog();
  }
}

std::string TSmartPDFInfo::FirstFileID() const {
  const TPDFDictionary* trailer = Reader.Trailer;
  const TPDFArray* ids = trailer ? As<TPDFArray>(trailer->GetValue("ID")) : nullptr;
  const TPDFString* first = ids && ids->Count() >= 1 ? As<TPDFString>(ids->GetItem(0)) : nullptr;
  return first ? first->Value : std::string();
}

TPDFDictionary* TSmartPDFInfo::BuildEncryptDictionary(TPDFStructure& pool, const std::string& fileID,
                                                      std::string_view ownerPassword, std::string_view userPassword,
                                                      uint8_t lowRights, uint8_t highRights, TNewEncryption kind,
                                                      bool encryptMetadata) {
  SetSourceApart(fileID);
  Crypt->FileID = fileID;
  // The RC4 revisions have no /EncryptMetadata: their keys never leave metadata out.
  Crypt->EncryptMetadata = encryptMetadata || kind == TNewEncryption::RC4_40 || kind == TNewEncryption::RC4_128;
  Crypt->Prepare(ownerPassword, userPassword, kind, lowRights, highRights);
  EncryptDict = NewEncryptDictionary(pool, Crypt->Encryption);
  return EncryptDict;
}

void TSmartPDFInfo::SetSourceApart(const std::string& fileID) {
  if (Handled() && !FSourceCrypt) {
    FSourceCrypt = std::move(Crypt);
    Crypt = std::make_unique<TSmartPDFCrypt>(TSmartPDFEncryption(), fileID, TSecurityKind::Standard);
  }
}

TPDFDictionary* TSmartPDFInfo::BuildRecipientsEncryptDictionary(TPDFStructure& pool,
                                                                const std::vector<TRecipientGroup>& groups,
                                                                TNewEncryption kind, bool encryptMetadata) {
  SetSourceApart(Reader.Trailer ? FirstFileID() : std::string());
  Crypt->EncryptMetadata = encryptMetadata;
  if (!Crypt->PrepareRecipients(groups, kind)) return nullptr;
  Crypt->State = TSecurityKind::Certificate;
  EncryptDict = NewEncryptDictionary(pool, Crypt->Encryption);
  return EncryptDict;
}

void TSmartPDFInfo::CryptObject(TPDFObject* object, int32_t objNum, int32_t genNum, TCryptDirection direction) {
  const TSmartPDFCrypt& handler = direction == TCryptDirection::Decrypt ? SourceCrypt() : *Crypt;
  if (object && !handler.Objects().CryptValue(object, objNum, genNum, direction)) DamagedData.insert(objNum);
}

bool TSmartPDFInfo::CryptObjectText(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum,
                                    TCryptDirection direction) {
  const bool wellFormed = CryptObjectData(object, objNum, genNum, direction);
  if (!wellFormed && direction == TCryptDirection::Decrypt) DamagedData.insert(objNum);
  return wellFormed;
}

namespace {

// Whether the data are crypted as they are written rather than now: those left in the source,
// and those large enough to be a job of the output. RC4 crypts a byte at a time, several times
// slower than AES with the processor's instructions: its data are worth a job from an eighth
// of the size (the image streams of a document with pictures, tens of KB each).
bool CryptWhenWritten(const TSmartPDFObjectText& object, TCryptMethod method, uint64_t jobsFrom) {
  const uint64_t from = method == TCryptMethod::RC4 ? jobsFrom / 8 : jobsFrom;
  return object.DataSource || (method != TCryptMethod::Identity && object.Data.Length >= from);
}

// The crypting of a stream's data as they are written (left in the source, or held in Text);
// AES decryption reads the data's last blocks now, whose padding tells how long they come out.
std::unique_ptr<TStreamDataCrypt> DataCryptFor(const TSmartPDFObjectText& object, TCryptMethod method,
                                               const TSecret& key, TCryptDirection direction) {
  auto crypt = std::make_unique<TStreamDataCrypt>(method, key, direction, object.Data.Length);
  uint64_t offset = 0;
  size_t count = 0;
  if (crypt->TailRange(offset, count)) {
    std::string tail;
    if (object.DataSource) {
      tail.resize(count);
      tail.resize(static_cast<size_t>(std::max<int64_t>(
          0, object.DataSource->ReadAt(object.DataOffset + static_cast<int64_t>(offset), tail.data(),
                                       static_cast<int64_t>(count)))));
    } else {
      tail = object.StreamData().substr(static_cast<size_t>(offset), count);
    }
    crypt->SetTail(tail.data(), tail.size());
  }
  return crypt;
}

// Crypts the data held (in Text, or NewData once replaced) one way: RC4 where they stand, AES
// into NewData. False when AES data to decrypt were not well formed, or the cipher failed.
bool CryptHeldData(TSmartPDFObjectText& object, TCryptMethod method, const TSecret& key, TCryptDirection direction) {
  if (method == TCryptMethod::RC4) {
    char* data = object.DataReplaced ? object.NewData.data() : object.Text.data() + object.Data.Start;
    const size_t size = object.DataReplaced ? object.NewData.size() : static_cast<size_t>(object.Data.Length);
    if (size > 0 && !key.empty()) TRC4(key).Apply(reinterpret_cast<uint8_t*>(data), size);
    return true;
  }
  if (method == TCryptMethod::Identity) return true;
  const std::string_view data = object.StreamData();
  std::string out;
  const bool crypted = TObjectCrypt::CryptBytesInto(method, key, data.data(), data.size(), out, direction);
  object.NewData.swap(out);
  object.DataReplaced = true;
  return crypted;
}

}  // namespace

bool TSmartPDFInfo::CryptObjectData(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum,
                                    TCryptDirection direction) {
  object.DataReplaced = false;
  if (!object.Value) return true;
  const TObjectCrypt crypt = (direction == TCryptDirection::Decrypt ? SourceCrypt() : *Crypt).Objects();
  if (!crypt.Active()) return true;
  const bool stringsWellFormed = crypt.CryptStrings(object.Spans, objNum, genNum, direction);
  if (!object.IsStream || !crypt.CryptsStream(As<TPDFDictionary>(object.Value))) return stringsWellFormed;
  const TCryptMethod method = crypt.StreamMethod();
  const TSecret key = crypt.Key(method, objNum, genNum);
  if (CryptWhenWritten(object, method, CryptWhenWrittenFrom)) {
    object.DataCrypt = DataCryptFor(object, method, key, direction);
    return object.DataCrypt->WellFormed() && stringsWellFormed;
  }
  return CryptHeldData(object, method, key, direction) && stringsWellFormed;
}

bool TSmartPDFInfo::ClearOnlyByCryptFilter(const TSmartPDFObjectText& object, bool sourceEncrypted) {
  const auto* dictionary = object.IsStream ? As<TPDFDictionary>(object.Value) : nullptr;
  const TObjectCrypt to = Crypt->Objects();
  if (!dictionary || !to.Active() || !to.NamesIdentityFilter(dictionary) || !to.CryptsStream(dictionary, false))
    return false;
  return !sourceEncrypted || SourceCrypt().Objects().CryptsStream(dictionary);
}

bool TSmartPDFInfo::RecryptObjectText(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum) {
  object.DataReplaced = false;
  if (!object.Value) return true;
  const TObjectCrypt from = SourceCrypt().Objects();
  const TObjectCrypt to = Crypt->Objects();
  bool wellFormed = !from.Active() || from.CryptStrings(object.Spans, objNum, genNum, TCryptDirection::Decrypt);
  if (to.Active() && !to.CryptStrings(object.Spans, objNum, genNum, TCryptDirection::Encrypt)) return false;
  bool encrypted = true;
  if (object.IsStream) {
    // Each side crypts the data by its own rules (a metadata stream one leaves in clear, a
    // stream under the /Identity filter neither crypts).
    const auto* dictionary = As<TPDFDictionary>(object.Value);
    const TCryptMethod fromMethod =
        from.Active() && from.CryptsStream(dictionary) ? from.StreamMethod() : TCryptMethod::Identity;
    const TCryptMethod toMethod = to.Active() && to.CryptsStream(dictionary) ? to.StreamMethod() : TCryptMethod::Identity;
    const TSecret fromKey = from.Key(fromMethod, objNum, genNum);
    const TSecret toKey = to.Key(toMethod, objNum, genNum);
    if (CryptWhenWritten(object, fromMethod, CryptWhenWrittenFrom) || CryptWhenWritten(object, toMethod, CryptWhenWrittenFrom)) {
      std::unique_ptr<TStreamDataCrypt> decrypt;
      uint64_t plainLength = object.Data.Length;
      if (fromMethod != TCryptMethod::Identity) {
        decrypt = DataCryptFor(object, fromMethod, fromKey, TCryptDirection::Decrypt);
        wellFormed = decrypt->WellFormed() && wellFormed;
        plainLength = decrypt->OutputLength();
      }
      std::unique_ptr<TStreamDataCrypt> encrypt;
      if (toMethod != TCryptMethod::Identity)
        encrypt = std::make_unique<TStreamDataCrypt>(toMethod, toKey, TCryptDirection::Encrypt, plainLength);
      if (decrypt && encrypt) decrypt->Then(std::move(encrypt));
      object.DataCrypt = decrypt ? std::move(decrypt) : std::move(encrypt);
    } else {
      wellFormed = CryptHeldData(object, fromMethod, fromKey, TCryptDirection::Decrypt) && wellFormed;
      encrypted = CryptHeldData(object, toMethod, toKey, TCryptDirection::Encrypt);
    }
  }
  if (!wellFormed) DamagedData.insert(objNum);
  return encrypted;
}

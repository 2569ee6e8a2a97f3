// TSmartPDFInfo: the encryption dictionary, the security handler and the catalog of a reader.
#include "pdf/smartaccess/uPDFSmartAccess.h"

#include "pdf/security/uPDFEncrypt.h"

TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader& reader, bool tryEmptyPassword)
    : Reader(reader), Version(reader.Version) {
  reader.OnObjectStreamLoaded = [this](int32_t objNum, TPDFStream* stream) {
    if (EncryptionState == kStandard) CryptObject(stream, objNum, 0, TCryptDirection::Decrypt);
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
    EncryptionState = kNotEncrypted;
    return;
  }
  // Only the variants of the standard handler this library reads fill the record.
  Encryption = ::ReadEncryption(EncryptDict);
  EncryptionState = Encryption.Length != 0 ? kStandard : kOtherMethod;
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
                                                      uint8_t lowRights, uint8_t highRights, TNewEncryption kind) {
  Crypt->FileID = fileID;
  Crypt->Prepare(ownerPassword, userPassword, kind, lowRights, highRights);
  EncryptDict = NewEncryptDictionary(pool, Crypt->Encryption);
  return EncryptDict;
}

void TSmartPDFInfo::CryptObject(TPDFObject* object, int32_t objNum, int32_t genNum, TCryptDirection direction) {
  if (object && !Crypt->Objects().CryptValue(object, objNum, genNum, direction)) DamagedData.insert(objNum);
}

bool TSmartPDFInfo::CryptObjectText(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum,
                                    TCryptDirection direction) {
  const bool wellFormed = CryptObjectData(object, objNum, genNum, direction);
  if (!wellFormed && direction == TCryptDirection::Decrypt) DamagedData.insert(objNum);
  return wellFormed;
}

bool TSmartPDFInfo::CryptObjectData(TSmartPDFObjectText& object, int32_t objNum, int32_t genNum,
                                    TCryptDirection direction) {
  object.DataReplaced = false;
  if (!object.Value) return true;
  const TObjectCrypt crypt = Crypt->Objects();
  if (!crypt.Active()) return true;
  const bool stringsWellFormed = crypt.CryptStrings(object.Spans, objNum, genNum, direction);
  if (!object.IsStream || !crypt.CryptsStream(As<TPDFDictionary>(object.Value))) return stringsWellFormed;
  const TCryptMethod method = crypt.StreamMethod();
  const TSecret key = crypt.Key(method, objNum, genNum);
  // Large data held are crypted as a job of the output, which may run on another core.
  const bool job = method != TCryptMethod::Identity && object.Data.Length >= CryptWhenWrittenFrom;
  if (object.DataSource || job) {
    // Data left in the file, and those of a job, are crypted as they are written; AES
    // decryption reads the data's last blocks now, whose padding tells how long they come out.
    object.DataCrypt = std::make_unique<TStreamDataCrypt>(method, key, direction, object.Data.Length);
    uint64_t offset = 0;
    size_t count = 0;
    if (object.DataCrypt->TailRange(offset, count)) {
      std::string tail;
      if (object.DataSource) {
        tail.resize(count);
        tail.resize(static_cast<size_t>(std::max<int64_t>(
            0, object.DataSource->ReadAt(object.DataOffset + static_cast<int64_t>(offset), tail.data(),
                                         static_cast<int64_t>(count)))));
      } else {
        tail = object.StreamData().substr(static_cast<size_t>(offset), count);
      }
      object.DataCrypt->SetTail(tail.data(), tail.size());
    }
    return object.DataCrypt->WellFormed() && stringsWellFormed;
  }
  if (method == TCryptMethod::RC4) {
    if (object.Data.Length > 0 && !key.empty())
      TRC4(key).Apply(reinterpret_cast<uint8_t*>(object.Text.data() + object.Data.Start), object.Data.Length);
    return stringsWellFormed;
  }
  if (method == TCryptMethod::Identity) return stringsWellFormed;
  const std::string_view data = object.StreamData();
  object.DataReplaced = true;
  return TObjectCrypt::CryptBytesInto(method, key, data.data(), data.size(), object.NewData, direction) &&
         stringsWellFormed;
}

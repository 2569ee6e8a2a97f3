#include "pdf/copy/uPDFFileCopy.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "pdf/file/uPDFFileParts.h"
#include "pdf/file/uPDFXRefChain.h"
#include "pdf/file/uPDFSignatures.h"
#include "pdf/filters/uPDFFlate.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecret.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/smartaccess/uPDFSmartCheck.h"
#include "pdf/smartaccess/uPDFSmartWriter.h"
#include "pdf/syntax/uPDFCharClass.h"
#include "pdf/syntax/uPDFNesting.h"

namespace {

// Scratch pools are renewed once they hold more than this many values.
constexpr int32_t kScratchPoolLimit = 100;
// Members of each object stream a copy makes anew.
constexpr size_t kObjectStreamMembers = 100;

// The copy's trailer: the source's, less what described its cross-reference data (and its
// /Encrypt when the copy is decrypted).
void CleanTrailer(TPDFDictionary* trailer, bool removeEncrypt) {
  RemoveCrossReferenceKeys(trailer);
  if (removeEncrypt) trailer->Remove("Encrypt");
}

// Encrypt: a plain source encrypted; Decrypt: an encrypted source decrypted; Reprotect: an
// encrypted source decrypted and encrypted anew, in memory; Edit: the source as it is but for
// the objects an edit changed (encrypted, as its other objects are, by its own keys).
enum class TCopyMode { Encrypt, Decrypt, Reprotect, Edit };
using enum TCopyOutcome;

// Objects a decrypted copy leaves out as reached only from the encryption dictionary, at most.
constexpr size_t kMaxDroppedObjects = 64;

// The object numbers of the references inside value (a stream's dictionary included), added
// to refs.
void ReferencesFrom(const TPDFObject* value, std::vector<int32_t>& refs, int depth) {
  if (!value || depth > pdfsyntax::kMaxWalkDepth) return;
  if (const auto* ref = As<TPDFIndRef>(value)) {
    refs.push_back(ref->ObjNum);
  } else if (const auto* dictionary = As<TPDFDictionary>(value)) {
    for (int32_t k = 0; k < dictionary->Count(); ++k) ReferencesFrom(dictionary->GetEntry(k).Value, refs, depth + 1);
  } else if (const auto* array = As<TPDFArray>(value)) {
    for (int32_t k = 0; k < array->Count(); ++k) ReferencesFrom(array->GetItem(k), refs, depth + 1);
  } else if (const auto* stream = As<TPDFStream>(value)) {
    ReferencesFrom(stream->Dictionary, refs, depth + 1);
  }
}

// The source's object streams and cross-reference streams: the copy writes a table of its own
// (and, keeping object streams, object streams of its own), so nothing in it refers to them,
// and they are not copied (but for an object stream a preserving copy keeps whole).
bool IsStructureStream(const TSmartPDFObjectText& object) {
  const auto* dictionary = object.IsStream ? As<TPDFDictionary>(object.Value) : nullptr;
  if (!dictionary) return false;
  const std::string type = dictionary->GetTypeName();
  return type == "ObjStm" || type == "XRef";
}

// The header version of a copy: the source's, and at least 1.floor (1.4, which the copy's
// encryption and binary marker need; 1.6 for AES-128 and 1.7 for AES-256, the versions that
// brought them).
std::string CopyVersion(const std::string& source, int floor) {
  const std::string lowest = "1." + std::to_string(floor);
  const size_t dot = source.find('.');
  if (dot == std::string::npos || dot == 0) return lowest;
  const int64_t major = pdfchars::DigitsValue(std::string_view(source).substr(0, dot), 0, 99);
  const int64_t minor = pdfchars::DigitsValue(std::string_view(source).substr(dot + 1), -1, 99);
  if (minor < 0 || major < 1 || (major == 1 && minor < floor)) return lowest;
  return source;
}

int VersionFloor(TNewEncryption kind) {
  if (kind == TNewEncryption::AES_256) return 7;
  return kind == TNewEncryption::AES_128 ? 6 : 4;
}

// The members of the source's object streams, gathered in the copy's order (by object
// number) until every member the table names of a stream has come by. The table does not
// change once the file is open, so Count and the copy walk the same members.
// A stream whose head lists just the members the table places in it is copied whole instead.
class TObjectStreamGroups {
 public:
  struct TGroup {
    std::vector<int32_t> Numbers;
    std::vector<size_t> Offsets;  // of each member in Body
    std::string Body;
    int64_t Named = 0;  // members the table names
    int64_t Left = 0;   // of them, those that have not come by yet

    // A member's value as the copy writes it: its text as it stands, unless that text does not
    // close its own value (the data of a damaged stream that end inside a string, an array or
    // a dictionary), where the members after it would join the value; then as it prints.
    void Add(int32_t objNum, const TSmartPDFObjectText& object, bool stringsChanged) {
      Numbers.push_back(objNum);
      const size_t start = Body.size();
      Offsets.push_back(start);
      TSmartPDFWriter::AppendCopiedValue(Body, object, stringsChanged);
      // Text copied as it was read, from a value the parser saw close, reads back the same;
      // anything else is read again to find out.
      const bool closed = object.Spans.Closed && !stringsChanged;
      if (object.Value && !closed && !ClosesItself(std::string_view(Body).substr(start), object.Value)) {
        Body.resize(start);
        object.Value->AppendText(Body);
      }
      Body += '\n';
    }

   private:
    // Whether text, followed by more text, still reads as value: a value that ends inside its
    // text reads the same with anything after it.
    static bool ClosesItself(std::string_view text, const TPDFObject* value) {
      std::string followed(text);
      followed += "\nnull";
      TPDFStructure pool;
      const TPDFObject* again = pool.Parse(followed.data(), followed.size());
      return again && again->ToText() == value->ToText();
    }
  };

  // Counts the members the table names of each stream, leaving out the numbers in skip (an
  // edit's: a stream that held one is made anew without it); false when it names none.
  bool Count(const TSmartPDFReader& reader, const std::set<int32_t>& skip = {}) {
    const int32_t n = reader.MaxObjectNumber();
    for (int32_t i = 1; i <= n; i = reader.Objects.NextNumber(i))
      if (reader.IsCompressed(i) && !skip.count(i)) ++FGroups[StreamOf(reader, i)].Named;
    for (auto& [number, group] : FGroups) group.Left = group.Named;
    return !FGroups.empty();
  }
  // Whether the source's object stream streamNum is copied whole, its data as they are: its
  // head lists the members the table places in it, no more and no fewer, each at the index
  // the table gives, so the copy reads every member as the source does. Otherwise (a member
  // the file replaced later, or one the table places elsewhere) the stream is made anew of
  // the members the table names. Decided when a stream or a member of it first comes by.
  bool Whole(TSmartPDFReader& reader, int32_t streamNum) {
    // A stream's members mostly come by one after another: the last answer is kept at hand.
    if (streamNum != FLastStream) {
      FLastWhole = Decide(reader, streamNum);
      FLastStream = streamNum;
    }
    return FLastWhole;
  }
  // Has the stream made anew whatever its head says (it holds a member the copy changes).
  void Rebuild(int32_t streamNum) { FWhole.try_emplace(streamNum, false); }
  bool Decide(TSmartPDFReader& reader, int32_t streamNum) {
    const auto [decided, first] = FWhole.try_emplace(streamNum, false);
    if (!first) return decided->second;
    const auto group = FGroups.find(streamNum);
    const TSmartPDFObjectEntry* own = reader.Objects.Find(streamNum);
    std::vector<int32_t> numbers;
    if (group == FGroups.end() || !own || own->Kind != 'n' ||
        !reader.ObjectStreamNumbers(streamNum, group->second.Named, numbers))
      return false;
    for (size_t index = 0; index < numbers.size(); ++index) {
      const TSmartPDFObjectEntry* entry = reader.Objects.Find(numbers[index]);
      if (!entry || entry->Kind != 'c' || entry->Location != streamNum ||
          entry->Generation != static_cast<int32_t>(index))
        return false;
    }
    // Its members are not read, so its decoded data are not needed.
    reader.DropObjectStream(streamNum);
    FGroups.erase(group);
    return decided->second = true;
  }
  int32_t StreamOf(const TSmartPDFReader& reader, int32_t objNum) const {
    const TSmartPDFObjectEntry* entry = reader.Objects.Find(objNum);
    return entry ? static_cast<int32_t>(entry->Location) : 0;
  }
  // A member's value, its bytes as they are.
  void Add(int32_t streamNum, int32_t objNum, const TSmartPDFObjectText& object) {
    FGroups[streamNum].Add(objNum, object, false);
  }
  // One more member of the stream has come by: when it was the last, the group, handed over.
  std::optional<TGroup> Finish(int32_t streamNum) {
    auto found = FGroups.find(streamNum);
    if (found == FGroups.end() || --found->second.Left > 0) return std::nullopt;
    TGroup group = std::move(found->second);
    FGroups.erase(found);
    return group;
  }

 private:
  std::map<int32_t, TGroup> FGroups;
  std::map<int32_t, bool> FWhole;  // streams decided on
  int32_t FLastStream = -1;
  bool FLastWhole = false;
};

// "object N" or "objects N, M, ..." for a warning: the first few numbers, and how many more.
template <class TNumbers>
std::string ObjectNames(const TNumbers& numbers) {
  constexpr size_t kNamed = 20;
  std::string names = numbers.size() == 1 ? "object " : "objects ";
  size_t k = 0;
  for (auto it = numbers.begin(); it != numbers.end() && k < kNamed; ++it, ++k)
    names += (k ? ", " : "") + std::to_string(*it);
  if (numbers.size() > kNamed) names += " and " + std::to_string(numbers.size() - kNamed) + " more";
  return names;
}

// The one warning for AES data that were not well formed, naming their objects.
std::string DamagedDataWarning(const std::set<int32_t>& objects) {
  return ObjectNames(objects) +
         ": AES-encrypted data damaged (cut short, only an IV, or padding that is not PKCS#5), decrypted as far as "
         "they go";
}

// What opens an encrypted input: a password (the user's or the owner's), or a recipient's
// private key for certificate security.
struct TInputKey {
  std::string_view Password;
  const TRecipientKey* Key = nullptr;
};

// Opens the input's encryption with what was given, a password in each of the forms the
// options give for it, on the one open input; Done, or why not.
TCopyOutcome OpenInput(TSmartPDFInfo& info, const TInputKey& opener, const TCopyOptions& options) {
  if (opener.Key) {
    if (info.EncryptionState != TSecurityKind::Certificate) return NotCertificate;
    return info.OpenWithKey(*opener.Key) ? Done : WrongPassword;
  }
  if (info.EncryptionState != TSecurityKind::Standard) return NotStandard;
  TWipedStrings wiped;
  std::vector<std::string>& forms = wiped.Items;
  if (options.PasswordForms) forms = options.PasswordForms(std::string(opener.Password));
  if (forms.empty()) forms.emplace_back(opener.Password);
  bool keyDamaged = false;
  for (const std::string& form : forms) {
    if (info.CheckPassword(form)) {
      info.RememberPassword(form);
      return Done;
    }
    keyDamaged = keyDamaged || info.KeyDamaged;
  }
  return keyDamaged ? KeyDamaged : WrongPassword;
}

// One copy of a file: the open input, the reader and info object over it, and the output
// being written beside its target. Failures before the output is committed leave the
// target as it was; an exception leaves the copy to its caller once the copy is gone and its
// warnings are in the report.
class TFileCopy {
 public:
  TFileCopy(const TCopyOptions& options, TCopyReport& report) : FOptions(options), FReport(report) {}

  // Steps shared by both operations; returns Done when they passed, else the failure. With
  // noWiderThanInput (a decrypted copy) the output's mode allows others no more than the input's.
  TCopyOutcome Open(const std::string& input, const std::string& output, bool noWiderThanInput = false) {
    if (!FInput.Open(input, platform::TFileShare::ReadDenyWrite) || !FInput.Stamp(FSourceStamp)) return InputUnopened;
    // Naming the input as output would destroy the input; refuse before touching anything.
    if (platform::SameFile(input, output)) return OutputUnreplaced;
    // Only others' access is limited: the owner may always read and write a copy of their own
    // (a read-only source would otherwise give a copy the next run cannot replace).
    if (const TCopyOutcome begun = BeginOutput(output, noWiderThanInput ? FInput.Mode() | 0700 : 07777); begun != Done)
      return begun;
    FSource = &FInput;
    return OpenReader();
  }
  // The same over a source that is no file of this copy's (the bytes a document was loaded
  // from), for an edit: the source must stay as it is until the copy is done, as SourceIntact
  // tells.
  TCopyOutcome OpenEdit(const platform::TByteSource& source, const std::string& output, const TFileEdits& edits) {
    FEdits = &edits;
    // Numbers a table can list: the cross-reference stream is numbered after the highest.
    for (const TEditedObject& edit : edits.Objects) {
      if (edit.Number < 1 || edit.Number >= TSmartPDFReader::kMaxObjectNumber || edit.Generation < 0 ||
          edit.Generation > 65535)
        return Damaged;
      FEdited[edit.Number] = &edit;
    }
    for (const auto& [number, generation] : edits.Removed) FRemovedNumbers.insert(number);
    if (const TCopyOutcome begun = BeginOutput(output); begun != Done) return begun;
    FSource = &source;
    return OpenReader();
  }
  // The output, written beside its target until Commit, its mode no wider than modeLimit;
  // Done, or why it cannot be begun (the target is a folder, or nothing can be made there).
  TCopyOutcome BeginOutput(const std::string& output, uint32_t modeLimit = 07777) {
    std::error_code ec;
    if (std::filesystem::is_directory(output, ec)) return OutputUnreplaced;
    FOutput = std::make_unique<platform::TReplaceFile>(output);
    FOutput->LimitMode(modeLimit);
    if (!FOutput->Begin()) return platform::FileExists(output) ? OutputUnreplaced : WriteFailed;
    return Done;
  }
  TCopyOutcome OpenReader() {
    FReader = std::make_unique<TSmartPDFReader>(*FSource, FOptions.AllowRepair);
    if (FOptions.Tuning.PieceBytes > 0) FReader->StreamPieceBytes = static_cast<size_t>(FOptions.Tuning.PieceBytes);
    if (FReader->Status != TSmartPDFReader::kOpened) return Damaged;
    FInfo = std::make_unique<TSmartPDFInfo>(*FReader);
    if (FOptions.Tuning.JobsFrom > 0) FInfo->CryptWhenWrittenFrom = FOptions.Tuning.JobsFrom;
    return Done;
  }

  TSmartPDFReader& Reader() { return *FReader; }
  TSmartPDFInfo& Info() { return *FInfo; }

  // Makes the copy's own trailer (the reader's stays as read), without the keys that mean
  // nothing under the copy's table; fileID gets the first file identifier it carries. False
  // when the source has no trailer to start from.
  bool MakeTrailer(bool removeEncrypt, std::string& fileID) {
    FTrailer = FReader->CopyTrailer(FPool, fileID);
    if (FTrailer) CleanTrailer(FTrailer, removeEncrypt);
    return FTrailer != nullptr;
  }
  // A new encryption of the copy: its dictionary, named by the trailer and written (in clear)
  // as an object after the source's, keyed with fileID.
  // False when certificate security's envelopes cannot be made.
  bool AddEncryption(const std::string& fileID, const TNewProtection& protection) {
    FTrailer->SetValue("Encrypt", AddObject(nullptr, false));
    if (!protection.Recipients.empty()) {
      FAdded.back().Value = FInfo->BuildRecipientsEncryptDictionary(FPool, protection.Recipients, protection.Kind,
                                                                    protection.EncryptMetadata);
      return FAdded.back().Value != nullptr;
    }
    FAdded.back().Value =
        FInfo->BuildEncryptDictionary(FPool, fileID, protection.OwnerPassword, protection.UserPassword,
                                      protection.LowRights, protection.HighRights, protection.Kind,
                                      protection.EncryptMetadata);
    // AES-256 came to 1.7 as extension level 8 of the ADBE extensions, which the catalog of such
    // a copy names (as the header is raised: a change the copy makes on purpose).
    if (protection.Kind == TNewEncryption::AES_256 &&
        CopyVersion(FReader->Version, VersionFloor(protection.Kind)) == "1.7")
      if (const auto* root = As<TPDFIndRef>(FTrailer->GetValue("Root"))) FExtendedCatalog = root->ObjNum;
    return true;
  }
  // Adds to the catalog the extension level an AES-256 copy needs: the entry goes in right after
  // the dictionary's "<<", every other byte kept (before the ">>" it could become the value of a
  // last key written without one). A catalog that names extensions of its own keeps them as
  // they are.
  void AddExtensionLevel(TSmartPDFObjectText& object) const {
    const auto* catalog = As<TPDFDictionary>(object.Value);
    if (!catalog || object.IsStream || object.AsText || !object.Spans.Closed || catalog->IndexOf("Extensions") >= 0)
      return;
    const size_t open = object.ValueStart + object.Spans.Start + 2;
    if (open > object.Text.size() || object.Text.compare(open - 2, 2, "<<") != 0) return;
    std::string entry = " /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>";
    // A word right after the "<<" stays apart from the entry.
    if (open < object.Text.size() && !pdfchars::IsWhite(object.Text[open]) && !pdfchars::IsDelimiter(object.Text[open]))
      entry += ' ';
    object.Text.insert(open, entry);
    object.Spans.End += entry.size();
    for (std::vector<TPDFTextSpans::TSpan>* spans : {&object.Spans.Strings, &object.Spans.Entries})
      for (TPDFTextSpans::TSpan& span : *spans)
        if (span.Start >= object.Spans.Start + 2) {
          span.Start += entry.size();
          span.End += entry.size();
        }
  }
  // Takes the crypt filter off the front of a stream's filters, with its parameters, so that
  // the new encryption crypts the data as every other stream's. The dictionary is printed anew
  // (the text it was read from, comments and all, goes) and the data stay as they were read.
  static void DropCryptFilter(TSmartPDFObjectText& object) {
    auto* dictionary = As<TPDFDictionary>(object.Value);
    RemoveLeadingCryptFilter(dictionary);
    std::string text;
    dictionary->AppendText(text);
    const std::string data = object.DataSource ? std::string() : std::string(object.StreamData());
    object.Value = dictionary->Owner->Parse(text.data(), text.size(), object.Spans);
    object.ValueStart = 0;
    object.AsText = false;
    object.Text = std::move(text) + "\nstream\n";
    object.Data.Start = object.Text.size();
    object.Text += data;
    object.DataReplaced = false;
  }
  // A warning for the report.
  void Warn(std::string warning) { FReader->Warnings.push_back(std::move(warning)); }
  // A trailer is never encrypted: an /Info dictionary written directly in it becomes an object
  // of its own after the source's, so that its strings are crypted like every other.
  void MoveDirectInfo() {
    if (auto* info = As<TPDFDictionary>(FTrailer->GetValue("Info"))) FTrailer->SetValue("Info", AddObject(info, true));
  }
  // A decrypted copy holds no encryption dictionary, nor any object only it refers to (a
  // plain copy that kept /O, /U, /OE, /UE or /Perms would let its holder guess the passwords).
  void DropEncryption(int32_t encryptNumber) {
    if (encryptNumber <= 0) return;
    FDropped = ReachedOnlyFrom(encryptNumber);
    FDropped.insert(encryptNumber);
    SizeAfterDropped();
  }
  // The objects that the object from refers to, directly or through others, and that nothing
  // else refers to (the trailer's entry for it aside).
  std::set<int32_t> ReachedOnlyFrom(int32_t from) {
    std::vector<int32_t> reached;
    TPDFStructure pool;
    ReferencesFrom(FReader->FetchObject(from, &pool), reached, 0);
    std::set<int32_t> only;
    // Followed one level at a time, each object once, within the table's numbers.
    for (size_t k = 0; k < reached.size() && only.size() < kMaxDroppedObjects; ++k) {
      const int32_t number = reached[k];
      if (number == from || !FReader->Objects.Find(number) || !only.insert(number).second) continue;
      ReferencesFrom(FReader->FetchObject(number, &pool), reached, 0);
      if (pool.Count() > kScratchPoolLimit) pool.Recycle();
    }
    if (only.empty()) return only;
    const std::set<int32_t> candidates = only;
    const int32_t n = FReader->MaxObjectNumber();
    for (int32_t i = 1; i <= n && !only.empty(); i = FReader->Objects.NextNumber(i)) {
      if (i == from || candidates.count(i)) continue;
      std::vector<int32_t> refs;
      ReferencesFrom(FReader->FetchObject(i, &pool), refs, 0);
      for (int32_t ref : refs) only.erase(ref);
      if (pool.Count() > kScratchPoolLimit) pool.Recycle();
    }
    if (const TPDFDictionary* trailer = FReader->Trailer)
      for (int32_t k = 0; k < trailer->Count(); ++k)
        if (const auto* ref = As<TPDFIndRef>(trailer->GetEntry(k).Value); ref && ref->ObjNum != from)
          only.erase(ref->ObjNum);
    return only;
  }
  // The copy's /Size: one more than its highest object (the encryption dictionary is often the
  // source's last).
  void SizeAfterDropped() {
    int32_t highest = 0;
    const int32_t n = FReader->MaxObjectNumber();
    for (int32_t i = 1; i <= n; i = FReader->Objects.NextNumber(i))
      if (!FDropped.count(i)) highest = i;
    FTrailer->SetValue("Size", FPool.NewNumeric(highest + 1));
  }

  // Writes header and every object 1..N (crypted as the mode says, but for those a decrypted
  // copy drops), the objects added after them (N + 1 on) and the trailer MakeTrailer made.
  // The header carries the source's version, raised to 1.versionFloor at least.
  // Each object's bytes are moved
  // as they are; only its strings and stream data are replaced by their crypted form.
  // With object streams preserved, the objects the source keeps in object streams stay in
  // object streams of the same numbers and members, under a cross-reference stream: a stream
  // whose members are just those the table names there is copied whole (crypted as any
  // stream), any other is made anew of the members the table names; with
  // object streams generated, every object that may be in one goes into new ones, numbered
  // after the source's objects.
  bool Write(TCopyMode mode, int versionFloor = 4) {
    // A large copy has its large streams' data crypted on a second core.
    platform::TByteSink sink(FOutput->File());
    const int64_t helperAbove = FOptions.Tuning.HelperAbove != 0 ? FOptions.Tuning.HelperAbove : platform::TByteSink::kHelperAbove;
    if (platform::TByteSink::WorthHelper(FSource->Size(), helperAbove)) sink.StartHelper();
    try {
      return WriteObjects(sink, mode, versionFloor);
    } catch (const EPDFError& e) {
      // A job given before that failed came first in the output: its failure is the copy's.
      if (!sink.Settle()) return false;
      // An object found damaged in a source that changed meanwhile: the change is the reason.
      if (e.Kind == TPDFErrorKind::Damaged && SourceChanged()) return false;
      throw;
    } catch (...) {
      if (!sink.Settle()) return false;
      throw;
    }
  }
  // Why Write failed: the source changed while it was read, or the copy could not be written.
  TCopyOutcome WriteFailure() { return SourceChanged() ? InputChanged : WriteFailed; }
  bool SourceChanged() {
    if (FEdits) return FEdits->SourceIntact && !FEdits->SourceIntact();
    platform::TFileStamp now;
    return !FInput.Stamp(now) || !(now == FSourceStamp);
  }

  // The body of Write, into its sink.
  bool WriteObjects(platform::TByteSink& sink, TCopyMode mode, int versionFloor) {
    TSmartPDFWriter writer(sink);
    writer.PieceBytes = FReader->StreamPieceBytes;
    const bool edit = mode == TCopyMode::Edit;
    writer.DropComments = mode != TCopyMode::Decrypt && !edit;
    const int32_t n = FReader->MaxObjectNumber();
    TObjectStreamGroups groups;
    std::set<int32_t> edited = FRemovedNumbers;
    for (const auto& [number, object] : FEdited) edited.insert(number);
    const bool inStreams = groups.Count(*FReader, edited);
    if (FExtendedCatalog && FReader->IsCompressed(FExtendedCatalog))
      groups.Rebuild(groups.StreamOf(*FReader, FExtendedCatalog));
    const bool preserve = FOptions.ObjectStreams == TCopyObjectStreams::Preserve && inStreams;
    const bool generate = FOptions.ObjectStreams == TCopyObjectStreams::Generate;
    // Object streams and cross-reference streams came with 1.5.
    const std::string version = edit && !FEdits->Version.empty() ? FEdits->Version : FReader->Version;
    writer.WriteHeader(CopyVersion(version, preserve || generate ? std::max(versionFloor, 5) : versionFloor));
    // Numbers after the source's, the new encryption dictionary's and an edit's new objects:
    // new object streams, then the cross-reference stream.
    int32_t nextNumber = n + 1 + static_cast<int32_t>(FAdded.size());
    if (!FEdited.empty()) nextNumber = std::max(nextNumber, FEdited.rbegin()->first + 1);
    TObjectStreamGroups::TGroup fresh;
    auto writeFresh = [&]() {
      if (fresh.Numbers.empty()) return true;
      const bool written = WriteObjectStream(writer, mode, nextNumber++, fresh);
      fresh = {};
      return written;
    };
    auto scratch = std::make_unique<TPDFStructure>();
    TSmartPDFObjectText object;
    std::vector<int32_t> unread;  // objects the table lists that could not be read
    // An edit's objects not written yet: each in its number's place where the walk comes by
    // it, the rest after the walk (numbers above the source's, and those between the entries
    // of a table that names a few very high numbers, which the walk skips).
    std::map<int32_t, const TEditedObject*> unwritten = FEdited;
    // A table that names a few very high numbers is walked by the numbers it holds.
    for (int32_t i = 1; i <= n; i = FReader->Objects.NextNumber(i)) {
      Progress(static_cast<double>(static_cast<int64_t>(i) * 100 / n));
      if (edit) {
        // An edit's objects take the place of the source's; a number the source does not use
        // (free, or never listed) stays free.
        if (const auto found = unwritten.find(i); found != unwritten.end()) {
          WriteEdited(writer, *found->second);
          unwritten.erase(found);
          continue;
        }
        const TSmartPDFObjectEntry* entry = FReader->Objects.Find(i);
        if (FRemovedNumbers.count(i) || !entry || (entry->Kind != 'n' && entry->Kind != 'c')) continue;
      }
      const bool compressed = FReader->IsCompressed(i);
      const int32_t streamNum = compressed ? groups.StreamOf(*FReader, i) : 0;
      if (preserve && compressed && groups.Whole(*FReader, streamNum)) {
        // A member of a stream copied whole is read from there by the copy's readers.
        writer.RecordCompressed(i, streamNum, FReader->GetGeneration(i));
        FExpected.Members.emplace_back(i, streamNum);
        continue;
      }
      if (!compressed && FDropped.count(i)) continue;
      int32_t generation = compressed ? 0 : FReader->GetGeneration(i);
      const bool read = FReader->ReadObject(i, scratch.get(), object, true);
      if (read) CompleteText(i, object, *scratch);
      // An object stream kept whole goes under generation 0, whatever the source gave it:
      // readers find it (and key its decryption) by its number alone.
      if (read && IsStructureStream(object)) generation = 0;
      if (read && i == FExtendedCatalog) AddExtensionLevel(object);
      if (read && IsStructureStream(object) && !(preserve && groups.Whole(*FReader, i))) {
        // Left out: under the copy's own table nothing refers to them.
      } else if (preserve && compressed && read) {
        groups.Add(streamNum, i, object);
        FExpected.Members.emplace_back(i, streamNum);
      } else if (generate && read && !object.IsStream && generation == 0) {
        // Crypted with the new stream as a whole; strings of an encrypted source are decrypted
        // first (those of its object streams were, with their stream).
        const bool decrypt = mode != TCopyMode::Encrypt && !compressed;
        if (decrypt) FInfo->CryptObjectText(object, i, generation, TCryptDirection::Decrypt);
        fresh.Add(i, object, decrypt);
        FExpected.Members.emplace_back(i, nextNumber);
        if (fresh.Numbers.size() >= kObjectStreamMembers && !writeFresh()) return false;
      } else if (read) {
        // Objects out of an object stream were decrypted with their stream; an edit keeps
        // every other object's bytes as they are.
        const bool crypt = !(mode == TCopyMode::Decrypt && compressed) && !edit;
        if (crypt && !CryptRead(mode, compressed, object, i, generation)) return false;
        const pdfsyntax::TLexicalShape shape = TSmartPDFWriter::CopiedShape(object);
        if (!writer.WriteCopiedObject(i, generation, object, crypt)) return false;
        FExpected.Objects.emplace_back(i, generation);
        FExpected.Shapes.emplace_back(shape);
      } else {
        writer.WriteObject(i, generation, std::string("null"));
        if (const TSmartPDFObjectEntry* entry = FReader->Objects.Find(i); entry && (entry->Kind == 'n' || entry->Kind == 'c'))
          unread.push_back(i);
      }
      if (compressed) {
        // Once every member of a source's object stream has come by, the stream is written
        // anew (when preserved) and the reader lets its decoded data go.
        if (const std::optional<TObjectStreamGroups::TGroup> group = groups.Finish(streamNum)) {
          if (preserve && !WriteObjectStream(writer, mode, streamNum, *group)) return false;
          FReader->DropObjectStream(streamNum);
        }
      }
      if (!sink.Ok()) return false;
      FReader->RecycleBuffer(std::move(object.Text));
      if (scratch->Count() > kScratchPoolLimit) scratch->Recycle();
    }
    if (!writeFresh()) return false;
    WarnUnread(unread);
    FReader->ClearObjectStreamCache();
    Progress(100);
    scratch.reset();
    for (const auto& [number, late] : unwritten) WriteEdited(writer, *late);
    for (size_t k = 0; k < FAdded.size(); ++k) {
      const int32_t number = n + 1 + static_cast<int32_t>(k);
      if (FAdded[k].Crypt) FInfo->CryptObject(FAdded[k].Value, number, 0, TCryptDirection::Encrypt);
      writer.WriteObject(number, 0, FAdded[k].Value);
      if (FAdded[k].Crypt) {
        FExpected.Objects.emplace_back(number, 0);
        FExpected.Shapes.emplace_back();
      }
    }
    if (preserve || generate || (edit && NewestSectionIsStream())) {
      writer.WriteXRefStream(FTrailer, nextNumber);
    } else {
      // The table lists what was written: the object and cross-reference streams a copy leaves
      // out do not count.
      int32_t highest = 0;
      for (const int32_t number : writer.Numbers) highest = std::max(highest, number);
      FTrailer->SetValue("Size", FPool.NewNumeric(highest + 1));
      writer.WriteXRefAndTrailer(FTrailer, 0);
    }
    return sink.Flush();
  }

  // The checks a copy passes before it replaces anything: the source still is what was read
  // (another program may write a file this one only reads), and the copy reads back whole.
  // Returns Done, or the failure.
  TCopyOutcome Verify(bool encrypted, std::string_view password) {
    if (SourceChanged()) return InputChanged;
    // A source without a catalog (damaged, or read only in part) gives no copy that can be
    // told whole.
    if (!FInfo->HasCatalog()) {
      FVerdict = TCopyVerdict::NoCatalog;
      return Unsound;
    }
    const bool publicKey = encrypted && FInfo->Crypt->Encryption.PublicKey;
    FExpected.Encryption = !encrypted ? TSecurityKind::None
                           : publicKey ? TSecurityKind::Certificate
                                       : TSecurityKind::Standard;
    FExpected.Password = password;
    if (publicKey) FExpected.FileKey = FInfo->Crypt->FileKey;
    // The page count the copy must have, and the signatures the report gives, from one look at
    // the source's catalog.
    TSmartPDFDocument document(*FReader);
    FExpected.PageCount = document.Pages ? document.CountPages() : 0;
    FReport.Signatures = CountSignedFields(
        [&document](int32_t objNum, TPDFStructure* pool) { return document.GetObjectCached(objNum, pool); },
        document.Catalog);
    FVerdict = CheckWrittenCopy(FOutput->File(), FExpected);
    return FVerdict == TCopyVerdict::Sound ? Done : Unsound;
  }

  bool Commit() { return FOutput->Commit(); }

  // What the reader had to repair, put in the report (also when the copy failed).
  void ReportWarnings() {
    if (FReader) {
      FReport.Repaired = FReader->Repaired;
      FReport.Warnings = FReader->Warnings;
    }
    if (FInfo && !FInfo->DamagedData.empty()) FReport.Warnings.push_back(DamagedDataWarning(FInfo->DamagedData));
  }
  ~TFileCopy() { ReportWarnings(); }

  // ---- Edits ----

  // Keys the copy with the edit's password when the source is encrypted; Done, or why the
  // source's encryption cannot be kept (another handler, or a password that opens nothing).
  TCopyOutcome KeyEdit() {
    if (FInfo->EncryptionState == TSecurityKind::None) return Done;
    const TCopyOutcome unlocked = OpenInput(*FInfo, TInputKey{FEdits->Password}, TCopyOptions{});
    FEncrypted = unlocked == Done;
    return unlocked;
  }

  // The edited file's trailer: the source's newest (its /ID as it stands, not a new one), with
  // the edit's entries set.
  bool MakeEditTrailer() {
    std::string fileID;
    if (!MakeTrailer(false, fileID)) return false;
    for (const TPDFDictionary* trailer : FReader->Trailers) {
      if (const auto* id = trailer ? As<TPDFArray>(trailer->GetValue("ID")) : nullptr) {
        const std::string text = id->ToText();
        if (TPDFObject* kept = FPool.Parse(text.data(), text.size())) FTrailer->SetValue("ID", kept);
        break;
      }
    }
    for (const auto& [key, text] : FEdits->Trailer) {
      TPDFObject* value = FPool.Parse(text.data(), text.size());
      if (!value) throw EPDFError(TPDFErrorKind::Internal, "a trailer entry of the edit does not read as a value");
      FTrailer->SetValue(key, value);
    }
    return true;
  }

  // Whether the source's newest cross-reference section is a stream (its update is one too).
  bool NewestSectionIsStream() const {
    const TFileRangeReader read = [this](int64_t position, int64_t count, std::string& buffer) -> std::string_view {
      buffer = FSource->Read(position, count);
      return buffer;
    };
    return FindXRefSection(read, FReader->StartXRef).Kind ==
           TXRefSectionKind::Stream;
  }

  // One of the edit's objects, written plainly: its value read from its text, its strings and
  // data encrypted with its own key when the source is encrypted.
  void WriteEdited(TSmartPDFWriter& writer, const TEditedObject& edit) {
    TPDFStructure pool;
    TPDFObject* value = pool.Parse(edit.Text.data(), edit.Text.size());
    auto* dictionary = As<TPDFDictionary>(value);
    if (!value || (edit.IsStream && !dictionary))
      throw EPDFError(TPDFErrorKind::Internal, "object " + std::to_string(edit.Number) + " of the edit does not read as a value");
    if (edit.IsStream) {
      TPDFStream* stream = pool.NewStream(edit.Data);
      stream->SetDictionary(dictionary);
      value = stream;
    }
    if (FEncrypted) FInfo->CryptObject(value, edit.Number, edit.Generation, TCryptDirection::Encrypt);
    if (auto* stream = As<TPDFStream>(value))
      stream->Dictionary->SetValue("Length", pool.NewNumeric(static_cast<double>(stream->Data.size())));
    writer.WriteObject(edit.Number, edit.Generation, value);
    FExpected.Objects.emplace_back(edit.Number, edit.Generation);
    FExpected.Shapes.emplace_back();
  }

  // An incremental update: every byte of the source, then the edit's objects, the numbers it
  // frees and a cross-reference section of the source's newest kind, whose trailer names the
  // source's newest section.
  bool WriteAppended() {
    platform::TByteSink sink(FOutput->File());
    constexpr int64_t kPiece = int64_t{1} << 20;
    const int64_t size = FSource->Size();
    char last = '\n';
    for (int64_t at = 0; at < size; at += kPiece) {
      const std::string piece = FSource->Read(at, std::min(kPiece, size - at));
      if (static_cast<int64_t>(piece.size()) != std::min(kPiece, size - at)) return false;
      sink.Write(piece.data(), piece.size());
      if (!piece.empty()) last = piece.back();
      if (!sink.Ok()) return false;
    }
    if (last != '\n' && last != '\r') sink.Write("\n", 1);
    TSmartPDFWriter writer(sink);
    writer.PieceBytes = FReader->StreamPieceBytes;
    const int32_t sourceSize = FReader->MaxObjectNumber() + 1;
    writer.Appending = TSmartPDFWriter::TAppended{FReader->StartXRef, sourceSize};
    for (const auto& [number, edit] : FEdited) WriteEdited(writer, *edit);
    for (const auto& [number, generation] : FEdits->Removed)
      writer.RecordFree(number, std::min(generation + 1, 65535));
    if (NewestSectionIsStream()) {
      int32_t next = sourceSize;
      if (!FEdited.empty()) next = std::max(next, FEdited.rbegin()->first + 1);
      writer.WriteXRefStream(FTrailer, next);
    } else {
      writer.WriteXRefAndTrailer(FTrailer, 0);
    }
    return sink.Flush();
  }

  int32_t EncryptDictionaryNumber() const {
    auto* ref = FReader->Trailer ? As<TPDFIndRef>(FReader->Trailer->GetValue("Encrypt")) : nullptr;
    return ref ? ref->ObjNum : 0;
  }

 private:
  // Crypts an object read from the source as the mode wants; false when the copy cannot be
  // written (the cipher failed while encrypting). Data to decrypt that were not well formed
  // come out as far as they go. A member of an object stream was decrypted with its stream.
  bool CryptRead(TCopyMode mode, bool compressed, TSmartPDFObjectText& object, int32_t objNum, int32_t generation) {
    if ((mode == TCopyMode::Encrypt || mode == TCopyMode::Reprotect) &&
        FInfo->ClearOnlyByCryptFilter(object, mode == TCopyMode::Reprotect))
      DropCryptFilter(object);
    switch (mode) {
      case TCopyMode::Encrypt: return FInfo->CryptObjectText(object, objNum, generation, TCryptDirection::Encrypt);
      case TCopyMode::Decrypt:
        FInfo->CryptObjectText(object, objNum, generation, TCryptDirection::Decrypt);
        return true;
      case TCopyMode::Reprotect:
        return compressed ? FInfo->CryptObjectText(object, objNum, generation, TCryptDirection::Encrypt)
                          : FInfo->RecryptObjectText(object, objNum, generation);
      case TCopyMode::Edit: return true;  // the source's bytes are kept
    }
    return false;
  }

  // Objects the table lists that could not be read are null in the copy, as every reader
  // takes them; the copy says which.
  void WarnUnread(const std::vector<int32_t>& unread) {
    if (!unread.empty())
      FReader->Warnings.push_back(ObjectNames(unread) + " could not be read; the copy holds null in their place");
  }

  // An object whose value the parser could not read to its end is copied as its text stands
  // (its strings crypted all the same), and the copy says so; one whose end cannot be found
  // fails the copy, rather than be cut.
  void CompleteText(int32_t objNum, TSmartPDFObjectText& object, TPDFStructure& pool) {
    if (!FReader->CompleteObjectText(objNum, object, &pool))
      throw EPDFError(TPDFErrorKind::Damaged, "object " + std::to_string(objNum) +
                                                  " cannot be read to its end (a string is left open), so it cannot be copied");
    if (object.AsText)
      FReader->Warnings.push_back("object " + std::to_string(objNum) +
                                  " could not be read whole (a word or token out of place, or nesting too deep); "
                                  "it was copied as its text stands");
  }

  // A new object stream of the given members, compressed and (when encrypting) crypted as
  // the stream object streamNum; each member is recorded for the cross-reference stream.
  // False when the cipher failed.
  bool WriteObjectStream(TSmartPDFWriter& writer, TCopyMode mode, int32_t streamNum,
                         const TObjectStreamGroups::TGroup& group) {
    if (group.Numbers.empty()) return true;
    std::string head;
    for (size_t k = 0; k < group.Numbers.size(); ++k) {
      head += std::to_string(group.Numbers[k]) + ' ' + std::to_string(group.Offsets[k]) + ' ';
      writer.RecordCompressed(group.Numbers[k], streamNum, static_cast<int32_t>(k));
    }
    head.back() = '\n';
    const std::string data = FCompressor.Compress(head + group.Body);
    TSmartPDFObjectText object;
    object.Text = "<< /Type /ObjStm /N " + std::to_string(group.Numbers.size()) + " /First " +
                  std::to_string(head.size()) + " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>";
    TPDFStructure pool;
    object.Value = pool.Parse(object.Text.data(), object.Text.size(), object.Spans);
    object.Text += "\nstream\n";
    object.IsStream = true;
    object.Data.Start = object.Text.size();
    object.Data.Length = data.size();
    object.Data.LengthAgreed = true;
    object.Text += data;
    object.Text += "\nendstream";
    const bool crypt = mode != TCopyMode::Decrypt && (mode != TCopyMode::Edit || FEncrypted);
    if (crypt && !FInfo->CryptObjectText(object, streamNum, 0, TCryptDirection::Encrypt)) return false;
    const pdfsyntax::TLexicalShape shape = TSmartPDFWriter::CopiedShape(object);
    if (!writer.WriteCopiedObject(streamNum, 0, object, crypt)) return false;
    FExpected.Objects.emplace_back(streamNum, 0);
    FExpected.Shapes.emplace_back(shape);
    return true;
  }

  // An object the copy adds after the source's, numbered in the order added; a reference to
  // it, for the trailer. Crypted when the copy is, unless it is the encryption dictionary.
  TPDFIndRef* AddObject(TPDFObject* value, bool crypt) {
    FAdded.push_back({value, crypt});
    const int32_t number = FReader->MaxObjectNumber() + static_cast<int32_t>(FAdded.size());
    FTrailer->SetValue("Size", FPool.NewNumeric(number + 1));
    return FPool.NewIndRef(number, 0);
  }

  struct TAddedObject {
    TPDFObject* Value = nullptr;
    bool Crypt = false;
  };
  void Progress(double percent) {
    if (FOptions.Progress) FOptions.Progress(percent);
  }

  const TCopyOptions& FOptions;
  TCopyReport& FReport;
  TPDFStructure FPool;  // the copy's trailer and what it adds
  std::vector<TAddedObject> FAdded;
  std::set<int32_t> FDropped;  // objects a decrypted copy leaves out
  int32_t FExtendedCatalog = 0;  // the catalog that gets the AES-256 extension level
  TPDFDictionary* FTrailer = nullptr;
  platform::TFile FInput;
  std::unique_ptr<platform::TReplaceFile> FOutput;
  std::unique_ptr<TSmartPDFReader> FReader;
  std::unique_ptr<TSmartPDFInfo> FInfo;
  platform::TFileStamp FSourceStamp;
  TCopyExpectation FExpected;
  TCopyVerdict FVerdict = TCopyVerdict::Sound;
  TFlateCompressor FCompressor;  // of the object streams written
  // The source read: the input file, or the bytes an edit was made on.
  const platform::TByteSource* FSource = nullptr;
  // An edit's changes, by number, and the numbers it frees; whether the source is encrypted
  // (the edit's objects are then encrypted with its keys).
  const TFileEdits* FEdits = nullptr;
  std::map<int32_t, const TEditedObject*> FEdited;
  std::set<int32_t> FRemovedNumbers;
  bool FEncrypted = false;
};

}  // namespace

TCopyOutcome EncryptFileCopy(const std::string& input, const std::string& output, const TNewProtection& protection,
                             const TCopyOptions& options, TCopyReport& report) {
  TFileCopy copy(options, report);
  if (const TCopyOutcome opened = copy.Open(input, output); opened != Done) return opened;
  if (copy.Info().EncryptionState != TSecurityKind::None) return AlreadyEncrypted;
  std::string fileID;
  if (!copy.MakeTrailer(false, fileID)) return Damaged;
  if (!copy.AddEncryption(fileID, protection)) return WriteFailed;
  copy.MoveDirectInfo();
  if (!copy.Write(TCopyMode::Encrypt, VersionFloor(protection.Kind))) return copy.WriteFailure();
  if (const TCopyOutcome verified = copy.Verify(true, protection.UserPassword); verified != Done) return verified;
  return copy.Commit() ? Done : WriteFailed;
}

namespace {

TCopyOutcome DecryptCopy(const std::string& input, const std::string& output, const TInputKey& opener,
                         const TCopyOptions& options, TCopyReport& report) {
  TFileCopy copy(options, report);
  if (const TCopyOutcome opened = copy.Open(input, output, /*noWiderThanInput=*/true); opened != Done) return opened;
  if (const TCopyOutcome unlocked = OpenInput(copy.Info(), opener, options); unlocked != Done) return unlocked;
  const int32_t encryptNumber = copy.EncryptDictionaryNumber();
  std::string fileID;
  if (!copy.MakeTrailer(true, fileID)) return Damaged;
  copy.DropEncryption(encryptNumber);
  if (!copy.Write(TCopyMode::Decrypt)) return copy.WriteFailure();
  if (const TCopyOutcome verified = copy.Verify(false, std::string_view()); verified != Done) return verified;
  return copy.Commit() ? Done : WriteFailed;
}

}  // namespace

TCopyOutcome DecryptFileCopy(const std::string& input, const std::string& output, const std::string& password,
                             const TCopyOptions& options, TCopyReport& report) {
  return DecryptCopy(input, output, TInputKey{password, nullptr}, options, report);
}

TCopyOutcome DecryptFileCopy(const std::string& input, const std::string& output, const TRecipientKey& key,
                             const TCopyOptions& options, TCopyReport& report) {
  return DecryptCopy(input, output, TInputKey{{}, &key}, options, report);
}

namespace {

// How strong a method is, for the warning that a copy's encryption is weaker than its source's.
int MethodStrength(TCryptMethod method, int32_t keyBits) {
  switch (method) {
    case TCryptMethod::AESV3: return 4;
    case TCryptMethod::AESV2: return 3;
    case TCryptMethod::RC4: return keyBits > 40 ? 2 : 1;
    case TCryptMethod::Identity: return 0;
  }
  return 0;
}

const char* MethodName(TCryptMethod method, int32_t keyBits) {
  switch (method) {
    case TCryptMethod::AESV3: return "AES-256";
    case TCryptMethod::AESV2: return "AES-128";
    case TCryptMethod::RC4: return keyBits > 40 ? "RC4 128-bit" : "RC4 40-bit";
    case TCryptMethod::Identity: return "none";
  }
  return "none";
}


TCopyOutcome ReprotectCopy(const std::string& input, const std::string& output, const TInputKey& opener,
                           const TNewProtection& protection, const TCopyOptions& options, TCopyReport& report) {
  TFileCopy copy(options, report);
  if (const TCopyOutcome opened = copy.Open(input, output); opened != Done) return opened;
  TSmartPDFInfo& info = copy.Info();
  if (const TCopyOutcome unlocked = OpenInput(info, opener, options); unlocked != Done) return unlocked;
  if (opener.Key && !info.Crypt->MayChangeProtection) return ProtectionLocked;
  const TSmartPDFEncryption source = info.Encryption;
  const int32_t encryptNumber = copy.EncryptDictionaryNumber();
  std::string fileID;
  if (!copy.MakeTrailer(true, fileID)) return Damaged;
  copy.DropEncryption(encryptNumber);
  if (!copy.AddEncryption(fileID, protection)) return WriteFailed;
  copy.MoveDirectInfo();
  const TSmartPDFEncryption& made = info.Crypt->Encryption;
  if (MethodStrength(MainMethod(made), made.Length) < MethodStrength(MainMethod(source), source.Length))
    copy.Warn(std::string("the copy's encryption (") + MethodName(MainMethod(made), made.Length) +
              ") is weaker than the input's (" + MethodName(MainMethod(source), source.Length) + ")");
  if (!copy.Write(TCopyMode::Reprotect, VersionFloor(protection.Kind))) return copy.WriteFailure();
  if (const TCopyOutcome verified = copy.Verify(true, protection.UserPassword); verified != Done) return verified;
  return copy.Commit() ? Done : WriteFailed;
}

}  // namespace

TCopyOutcome ReprotectFileCopy(const std::string& input, const std::string& output, const std::string& password,
                               const TNewProtection& protection, const TCopyOptions& options, TCopyReport& report) {
  return ReprotectCopy(input, output, TInputKey{password, nullptr}, protection, options, report);
}

TCopyOutcome ReprotectFileCopy(const std::string& input, const std::string& output, const TRecipientKey& key,
                               const TNewProtection& protection, const TCopyOptions& options, TCopyReport& report) {
  return ReprotectCopy(input, output, TInputKey{{}, &key}, protection, options, report);
}

TCopyOutcome EditFileCopy(const platform::TByteSource& source, const std::string& output, const TFileEdits& edits,
                          const TCopyOptions& options, TCopyReport& report) {
  TFileCopy copy(options, report);
  if (const TCopyOutcome opened = copy.OpenEdit(source, output, edits); opened != Done) return opened;
  if (const TCopyOutcome keyed = copy.KeyEdit(); keyed != Done) return keyed;
  if (edits.Mode == TEditMode::Incremental && copy.Reader().Repaired) {
    // An update names the section before it; a table rebuilt from a scan has none to name.
    copy.Warn("the file's cross-reference data are damaged, so no update can be appended to them; save it whole");
    return Damaged;
  }
  if (!copy.MakeEditTrailer()) return Damaged;
  const bool written =
      edits.Mode == TEditMode::Incremental ? copy.WriteAppended() : copy.Write(TCopyMode::Edit, 0);
  if (!written) return copy.WriteFailure();
  const bool encrypted = copy.Info().EncryptionState == TSecurityKind::Standard;
  if (const TCopyOutcome verified = copy.Verify(encrypted, edits.Password); verified != Done) return verified;
  return copy.Commit() ? Done : WriteFailed;
}

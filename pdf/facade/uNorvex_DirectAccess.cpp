// TNorvex direct-access operations: handles over files read in place, and page queries.
//
// A file handle or page handle is a value from the facade's counter. Values are looked up
// in the handle table before anything they name is touched, so unknown, closed or forged
// values are refused without being dereferenced.
#include <algorithm>

#include "pdf/facade/uNorvex.h"
#include "pdf/facade/uNorvexBoundary.h"
#include "pdf/file/uPDFSignatures.h"
#include "pdf/security/uPDFSecret.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

namespace {

// Maps the reason a link failed to open to the facade's error code; any failure kind not listed
// here is reported as a damaged file.
int32_t OpenFailureCode(TSmartPDFLink::TFailure failure) {
  switch (failure) {
    case TSmartPDFLink::TFailure::Unopened: return TNorvex::kCodeInputUnopened;
    case TSmartPDFLink::TFailure::NotStandard: return TNorvex::kCodeNotStandard;
    case TSmartPDFLink::TFailure::WrongPassword: return TNorvex::kCodeWrongPassword;
    default: return TNorvex::kCodeDamaged;
  }
}

}  // namespace

// Checks file handle values and the page handle values of every open file, so a value is in use if
// it names either kind; the cost grows with the number of open files and their page handles.
bool TNorvex::HandleValueInUse(int32_t value) const {
  for (const TDAHandle& handle : FDAHandles) {
    if (handle.Value == value || handle.PageHandles.count(value)) return true;
  }
  return false;
}

// Until the counter first reaches INT32_MAX, each value is new and no lookup is done. Example: at
// INT32_MAX the counter resets to 0, the wrapped flag is set, and the increment yields 1; if 1 is
// still a live handle the loop tries 2, and so on.
int32_t TNorvex::NewHandleValue() {
  // Positive values only; once the counter has gone round, values still in use are skipped.
  do {
    if (FNextHandle == INT32_MAX) {
      FNextHandle = 0;
      FHandlesWrapped = true;
    }
    ++FNextHandle;
  } while (FHandlesWrapped && HandleValueInUse(FNextHandle));
  return FNextHandle;
}

// Zero never matches. On a miss the error code is set here, so callers only need to return their
// failure value.
TNorvex::TDAHandle* TNorvex::FindDAHandle(int32_t value) {
  if (value != 0)
    for (TDAHandle& handle : FDAHandles)
      if (handle.Value == value) return &handle;
  SetError(kCodeNoHandle);
  return nullptr;
}

// Page handles are kept per file, so a page handle is refused when paired with a different file's
// handle, and zero is always refused.
TPDFIndRef* TNorvex::FindDAPage(TDAHandle& handle, int32_t pageRef) {
  auto page = pageRef == 0 ? handle.PageHandles.end() : handle.PageHandles.find(pageRef);
  if (page != handle.PageHandles.end()) return page->second;
  SetError(kCodeNoHandle);
  return nullptr;
}

int32_t TNorvex::DAOpenFile(const std::string& fileName, const std::string& password) {
  FLastErrorCode = 0;
  TakeWarnings(false, {});
  // Any exception thrown while opening becomes a 0 result with the error code set by Guard.
  return Guard(0, TCodeUse::Sets, [&] {
    TWipedStrings wiped;
    std::vector<std::string>& forms = wiped.Items;
    // When there is no PasswordForms callback, or it yields no forms, the password as given is the
    // only form tried.
    if (PasswordForms) forms = PasswordForms(password);
    if (forms.empty()) forms.push_back(password);
    auto link = std::make_unique<TSmartPDFLink>(fileName, forms, AllowRepair);
    // Reader warnings are taken before the open result is checked, so a failed open still reports
    // what the reader found.
    if (link->Reader) TakeWarnings(link->Reader->Repaired, link->Reader->Warnings);
    if (!link->Opened) {
      SetError(OpenFailureCode(link->Failure));
      return 0;  // freeing the link closes the file
    }
    // A handle value is drawn only after a successful open, so failed opens use up no counter
    // value.
    TDAHandle handle;
    handle.Value = NewHandleValue();
    handle.Link = std::move(link);
    FDAHandles.push_back(std::move(handle));
    return FDAHandles.back().Value;
  });
}

// Not wrapped in Guard. Closing drops the file's page handles with it, so their values become free
// for reuse after a wrap.
int32_t TNorvex::DACloseFile(int32_t fileHandle) {
  SetError(0);
  auto found = std::find_if(FDAHandles.begin(), FDAHandles.end(),
                            [&](const TDAHandle& handle) { return fileHandle != 0 && handle.Value == fileHandle; });
  if (found == FDAHandles.end()) return SetError(kCodeNoHandle), 0;
  found->Link.reset();
  FDAHandles.erase(found);
  return 1;
}

int32_t TNorvex::DAGetPageCount(int32_t fileHandle) {
  SetError(0);
  return Guard(0, TCodeUse::Sets, [&] {
    TDAHandle* handle = FindDAHandle(fileHandle);
    return handle ? handle->Link->Document->CountPages() : 0;
  });
}

// An unencrypted file grants all eight rights. Below revision 3, each of the four later rights
// copies a basic one. Example: with R = 2 and P having the print bit set but the copy bit clear,
// Print and PrintHighQuality are true, while Copy and Accessibility are false.
int32_t TNorvex::DAGetRights(int32_t fileHandle, TRights& rights) {
  SetError(0);
  return Guard(0, TCodeUse::Sets, [&] {
    TDAHandle* handle = FindDAHandle(fileHandle);
    if (!handle) return 0;
    const TSmartPDFInfo& info = *handle->Link->InfoObject;
    if (info.EncryptionState == TSecurityKind::None) {
      rights = TRights{true, true, true, true, true, true, true, true};
      return 1;
    }
    const int32_t p = info.Encryption.P;
    rights.Print = (p & kPermPrint) != 0;
    rights.Copy = (p & kPermCopy) != 0;
    rights.Modify = (p & kPermModify) != 0;
    rights.Annotate = (p & kPermAnnotate) != 0;
    const bool fourRights = info.Encryption.R < 3;
    rights.FillForms = fourRights ? rights.Annotate : (p & kPermFillForms) != 0;
    rights.Accessibility = fourRights ? rights.Copy : (p & kPermAccessibility) != 0;
    rights.Assemble = fourRights ? rights.Modify : (p & kPermAssemble) != 0;
    rights.PrintHighQuality = fourRights ? rights.Print : (p & kPermPrintHigh) != 0;
    return 1;
  });
}

// A result of 0 means either not encrypted or an unknown handle; only the error code tells these
// apart.
int32_t TNorvex::DAIsEncrypted(int32_t fileHandle) {
  SetError(0);
  return Guard(0, TCodeUse::Sets, [&] {
    TDAHandle* handle = FindDAHandle(fileHandle);
    return handle && handle->Link->InfoObject->EncryptionState != TSecurityKind::None ? 1 : 0;
  });
}

int32_t TNorvex::DASignatureCount(int32_t fileHandle) {
  SetError(0);
  return Guard(0, TCodeUse::Sets, [&] {
    TDAHandle* handle = FindDAHandle(fileHandle);
    if (!handle) return 0;
    TSmartPDFDocument& document = *handle->Link->Document;
    // Objects are fetched through the document's cache, so repeated counts do not reread them.
    return CountSignedFields(
        [&document](int32_t objNum, TPDFStructure* pool) { return document.GetObjectCached(objNum, pool); },
        document.Catalog);
  });
}

int32_t TNorvex::DAFindPage(int32_t fileHandle, int32_t page) {
  SetError(0);
  return Guard(0, TCodeUse::Sets, [&] {
    TDAHandle* handle = FindDAHandle(fileHandle);
    if (!handle) return 0;
    TPDFIndRef* ref = handle->Link->Document->FindPageFrom(page);
    if (!ref) return SetError(kCodeNoPage), 0;
    // One page handle per page of a file: asking again for a page gives the same value.
    const int64_t key = (static_cast<int64_t>(ref->ObjNum) << 32) | static_cast<uint32_t>(ref->GenNum);
    auto known = handle->PageHandleOfObject.find(key);
    if (known != handle->PageHandleOfObject.end()) return known->second;
    // Page handles draw from the same counter as file handles, so one value never names both
    // kinds.
    int32_t value = NewHandleValue();
    handle->PageHandles.emplace(value, ref);
    handle->PageHandleOfObject.emplace(key, value);
    return value;
  });
}

double TNorvex::DAPageDimension(int32_t fileHandle, int32_t pageRef, bool width, bool crop) {
  SetError(0);
  return Guard(0.0, TCodeUse::Sets, [&]() -> double {
    TDAHandle* handle = FindDAHandle(fileHandle);
    // Both handles must resolve; otherwise the result is 0.0 with kCodeNoHandle set.
    TPDFIndRef* page = handle ? FindDAPage(*handle, pageRef) : nullptr;
    if (!page) return 0;
    TSmartPDFDocument& document = *handle->Link->Document;
    if (crop) return document.CropDimension(page, width);
    return width ? document.MediaWidth(page) : document.MediaHeight(page);
  });
}

// Uses the default value of crop, giving the media width.
double TNorvex::DAGetPageWidth(int32_t fileHandle, int32_t pageRef) { return DAPageDimension(fileHandle, pageRef, true); }

double TNorvex::DAGetPageHeight(int32_t fileHandle, int32_t pageRef) {
  return DAPageDimension(fileHandle, pageRef, false);
}

double TNorvex::DAGetPageCropWidth(int32_t fileHandle, int32_t pageRef) {
  return DAPageDimension(fileHandle, pageRef, true, true);
}

double TNorvex::DAGetPageCropHeight(int32_t fileHandle, int32_t pageRef) {
  return DAPageDimension(fileHandle, pageRef, false, true);
}

int32_t TNorvex::DAGetPageRotation(int32_t fileHandle, int32_t pageRef) {
  SetError(0);
  return Guard(0, TCodeUse::Sets, [&]() -> int32_t {
    TDAHandle* handle = FindDAHandle(fileHandle);
    TPDFIndRef* page = handle ? FindDAPage(*handle, pageRef) : nullptr;
    return page ? handle->Link->Document->Rotation(page) : 0;
  });
}

TNorvex::TDAHandle::TDAHandle() = default;
// Declaring the move operations noexcept lets the handle vector move its entries when it grows.
TNorvex::TDAHandle::TDAHandle(TDAHandle&&) noexcept = default;
TNorvex::TDAHandle& TNorvex::TDAHandle::operator=(TDAHandle&&) noexcept = default;
TNorvex::TDAHandle::~TDAHandle() = default;

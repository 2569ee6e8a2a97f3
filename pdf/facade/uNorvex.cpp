#include "pdf/facade/uNorvex.h"

#include <cmath>
#include <new>

#include "pdf/filters/uPDFDecodeLimit.h"
#include "pdf/platform/uPlatform.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

TNorvex::TNorvex() {
  ProgressPart = 1;
  ProgressPartCount = 1;
  FLastErrorCode = 0;
  FTempPath = platform::TempFolder();
}

// Members go in reverse order of declaration: first the documents, then every direct-access
// handle still open, each closing its file.
TNorvex::~TNorvex() = default;

int32_t TNorvex::FailedByThrow() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    SetError(kCodeNoMemory);
  } catch (const EPDFDecodeLimit& e) {
    AddWarning(e.what());
    SetError(kCodeDamaged);
  } catch (...) {
  }
  return 0;
}

std::string TNorvex::LibraryVersion() {
  FLastErrorCode = 0;
  return "4.29";
}

void TNorvex::ReportProgress(double step) {
  if (!OnProgress) return;
  const int32_t parts = ProgressPartCount > 0 ? ProgressPartCount : 1;
  // Nearest integer with halves to even, then integer division truncating toward zero.
  const double scaled = std::nearbyint(step * ProgressScale + ProgressOffset);
  const int32_t p = static_cast<int32_t>(scaled) / parts + (ProgressPart - 1) * 100 / parts;
  if (p != LastProgress) {
    LastProgress = p;
    OnProgress(p);
  }
}

int32_t TNorvex::Permissions(int32_t print, int32_t copy, int32_t modify, int32_t annotate, int32_t fillForms,
                             int32_t accessibility, int32_t assemble, int32_t highQualityPrint) const {
  return ::Permissions(print, copy, modify, annotate, fillForms, accessibility, assemble, highQualityPrint);
}

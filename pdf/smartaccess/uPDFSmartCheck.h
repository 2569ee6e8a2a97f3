#pragma once
// The check a written copy passes before it may replace anything: read back through the
// direct-access reader, it must open (with the password it was written for), have a catalog,
// the page count of its source, and every object its writer put in it at the place its table
// gives, each starting as that object and, where its source's text is known, holding the
// brackets and strings that text held.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecret.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/syntax/uPDFLexer.h"

enum class TCopyVerdict : uint8_t {
  Sound,           // the copy reads back as written
  Unreadable,      // no header, or no readable cross-reference data
  Locked,          // the password it was written for does not open it
  NoCatalog,       // no catalog (also: the source had none)
  PageCountDiffers,
  ObjectMissing,   // an object written is not where the table says
  ObjectCut,       // an object written does not hold what its source's text held
};

struct TCopyExpectation {
  // How the copy is encrypted.
  TSecurityKind Encryption = TSecurityKind::None;
  // Whether Password opens the copy; without it (or with another encryption) the copy's
  // catalog and pages cannot be read, and only its objects are looked at.
  bool PasswordKnown = true;
  TSecret Password;
  // Certificate security: the file key the copy was written with (its recipients' private
  // keys are not at hand); with it the copy reads back whole.
  TSecret FileKey;
  int32_t PageCount = 0;
  // The objects written (number, generation), in the order they were written.
  std::vector<std::pair<int32_t, int32_t>> Objects;
  // Beside each of Objects (when not empty): the shape of its source's value text, to be
  // found again from the copy's value start to its keyword; none for an object the copy made.
  std::vector<std::optional<pdfsyntax::TLexicalShape>> Shapes;
  // The objects written into object streams (number, number of its object stream).
  std::vector<std::pair<int32_t, int32_t>> Members;
};

TCopyVerdict CheckWrittenCopy(const platform::TByteSource& file, const TCopyExpectation& expected);
// A short text of what the verdict found wrong (empty for Sound).
const char* CopyVerdictText(TCopyVerdict verdict);

// The facts of a source that a copy of it must keep, read through the direct-access reader:
// its page count, or -1 when it has no catalog that can be read (a copy of such a source
// cannot be told whole), or -2 when the password does not open it (nothing to compare).
int32_t SourcePageCount(const platform::TByteSource& file, std::string_view password, bool allowRepair);
// The /Count of a file's page tree; 0 when its catalog names none.
class TSmartPDFReader;
int32_t PageCount(TSmartPDFReader& reader);

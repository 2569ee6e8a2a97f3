#pragma once
// Small byte-text helpers shared by the direct-access units (not part of the public interface).
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/file/uPDFFileParts.h"
#include "pdf/syntax/uPDFCharClass.h"

class TPDFObject;

namespace smartaccess {

// A direct number as a non-negative offset (pdf/file/uPDFFileParts.h).
using ::OffsetValue;

}  // namespace smartaccess

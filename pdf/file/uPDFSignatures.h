#pragma once
// The signatures a document holds, over any object source (the direct-access reader's, or a
// loaded document's): the fields of the catalog's interactive form that are signature fields
// (/FT /Sig, on the field or inherited from a parent) holding a signature (a /V dictionary).
#include <cstdint>

#include "pdf/file/uPDFPageWalk.h"
#include "pdf/syntax/uPDFStructure.h"

// Fields visited at most, and the depth of /Kids beyond which a walk does not go.
constexpr int32_t kMaxFormFields = 1 << 20;
constexpr int kMaxFieldDepth = 256;

// The number of signed signature fields under the catalog's /AcroForm /Fields, each field
// object counted once however often it is listed (a /Kids cycle ends there); 0 without a form.
int32_t CountSignedFields(const TPDFPageWalk::TFetch& fetch, const TPDFDictionary* catalog);

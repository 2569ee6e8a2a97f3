#pragma once
// Rebuilding a file's cross-reference data from a scan of its bytes, the same way for both
// readers, when the data the file points at cannot be read: the entries the scan gives, the
// trailer dictionaries it finds, and one trailer made of their newest values.
#include <cstdint>
#include <functional>
#include <vector>

#include "pdf/file/uPDFFileParts.h"
#include "pdf/file/uPDFFileScan.h"
#include "pdf/file/uPDFXRefChain.h"
#include "pdf/file/uPDFXRefStream.h"

class TDecodeBudget;
class TPDFDictionary;
class TPDFStructure;

// Offers merge the entries the scan gives, in the order where the first one for a number
// wins: each object head ('n', offset, generation; the last head of a number first, as it is
// its newest definition), then the members of every object stream ('c', stream, index) when
// no trailer names an /Encrypt (an encrypted stream cannot be read before the key is known),
// then the entries of every cross-reference stream found. Returns the trailer made in pool of
// the newest values of the trailer dictionaries found (MergedTrailer).
TPDFDictionary* RebuildFromScan(const TPDFFileScan& scan, const TFileRangeReader& read, TPDFStructure& pool,
                                TDecodeBudget* budget, TXRefMerge& merge);

// When the trailer's /Root names no catalog that can be read (rootReadable), the newest
// object of the scan that is one serves: each is set as /Root (a reference made in pool) and
// tried in turn.
void ChooseScannedCatalog(const TPDFFileScan& scan, TPDFDictionary* trailer, TPDFStructure& pool,
                          const std::function<bool()>& rootReadable);

// A trailer made in pool of the trailer keys (TPDFFileScan::kTrailerKeys), each taken from
// the newest dictionary that has it.
TPDFDictionary* MergedTrailer(const std::vector<TPDFDictionary*>& trailers, TPDFStructure& pool);

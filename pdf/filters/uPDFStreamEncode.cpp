// TPDFStream::SetContent and SetDataFromFile: new stream data, Flate-compressed on request.
// They live with the filters, since the value pool itself knows no compression.
#include <fstream>
#include <iterator>

#include "pdf/filters/uPDFFlate.h"
#include "pdf/syntax/uPDFStructure.h"

void TPDFStream::SetContent(const std::string& bytes, bool compress) {
  // The parameters and decoded length of the filters the data had describe them no more.
  for (const char* key : {"DecodeParms", "DP", "DL"}) Dictionary->Delete(key);
  if (compress) {
    SetData(CompressFlate(bytes));
    Dictionary->Delete("Filter");
    Dictionary->SetValue("Filter", Owner->NewName("FlateDecode"));
  } else {
    SetData(bytes);
    Dictionary->Delete("Filter");
  }
}

bool TPDFStream::SetDataFromFile(const std::string& fileName, bool compress) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return false;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  if (!bytes.empty()) {
    Dictionary->Delete("Filter");
    if (compress) {
      bytes = CompressFlate(bytes);
      Dictionary->SetValue("Filter", Owner->NewName("FlateDecode"));
    }
  }
  SetData(std::move(bytes));
  return true;
}

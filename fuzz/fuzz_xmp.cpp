// XMP packet edits on arbitrary input. The first byte chooses the information key and whether
// its value is set or removed, the rest is the packet. A packet that was edited reads again,
// and the same edit of it changes nothing more.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "pdf/document/uPDFXmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  static const char* const kKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate",
                                      "ModDate"};
  const char* key = kKeys[bytes[0] % 8];
  const std::optional<std::string> value =
      bytes[0] & 0x80 ? std::nullopt : std::optional<std::string>(bytes[0] & 0x40 ? "D:20240102030405Z" : "v & <w>");
  const std::string packet(reinterpret_cast<const char*>(bytes + 1), size - 1);
  const TXmpEdit edit = EditXmpPacket(packet, key, value);
  if (edit.State != TXmpEdit::TState::Changed) return 0;
  const TXmpEdit again = EditXmpPacket(edit.Packet, key, value);
  if (again.State != TXmpEdit::TState::Same) std::abort();
  return 0;
}

/*
 * Implements RC4. The constructor runs the key schedule over a 256-entry table. Apply carries on
 * the key stream from FI and FJ, so successive calls on one TRC4 continue a single stream.
 * RC4Crypt and RC4 build a fresh TRC4 on each call, so each call starts the stream over from the
 * key.
 */
#include "pdf/security/uPDFEncrypt.h"


#include "pdf/security/uPDFSecret.h"

TRC4::TRC4(std::string_view key) {
  for (uint32_t i = 0; i < 256; ++i) FState[i] = i;
  // Only the first 256 key bytes are used. An empty key gives n = 0, and each step then adds a
  // zero key byte.
  const size_t n = key.empty() ? 0 : (key.size() > 256 ? 256 : key.size());
  uint8_t j = 0;
  size_t keyIndex = 0;  // i mod n, kept without a division per step
  for (int i = 0; i < 256; ++i) {
    const uint8_t k = n ? static_cast<uint8_t>(key[keyIndex]) : 0;
    if (n && ++keyIndex == n) keyIndex = 0;
    j = static_cast<uint8_t>(j + FState[i] + k);
    const uint32_t t = FState[i];
    FState[i] = FState[j];
    FState[j] = t;
  }
}

TRC4::~TRC4() {
  WipeBytes(FState, sizeof FState);
}

void TRC4::Apply(uint8_t* data, size_t length) {
  uint8_t i = FI, j = FJ;
  uint32_t* s = FState;
  for (size_t k = 0; k < length; ++k) {
    i = static_cast<uint8_t>(i + 1);
    const uint32_t si = s[i];
    j = static_cast<uint8_t>(j + si);
    const uint32_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    // The uint8_t cast wraps the index sum mod 256, keeping it inside the table.
    data[k] ^= static_cast<uint8_t>(s[static_cast<uint8_t>(si + sj)]);
  }
  FI = i;
  FJ = j;
}

void RC4Crypt(std::string_view key, char* data, size_t size) {
  // An empty buffer returns before the 256-step key schedule is run.
  if (size == 0) return;
  TRC4 rc4(key);
  rc4.Apply(reinterpret_cast<uint8_t*>(data), size);
}

void RC4Crypt(std::string_view key, std::string& data) { RC4Crypt(key, data.data(), data.size()); }

std::string RC4(std::string_view key, std::string_view data) {
  std::string out(data);
  RC4Crypt(key, out);
  return out;
}

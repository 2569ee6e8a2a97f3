#pragma once
// MD5 message digest (RFC 1321).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/security/uPDFSecret.h"

// The context is wiped when it is destroyed, as the key derivations hash passwords and keys.
class TMD5 {
 public:
  TMD5();
  ~TMD5();
  TMD5(const TMD5&) = delete;
  TMD5& operator=(const TMD5&) = delete;
  void Update(const void* data, size_t length);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The 16-byte digest; the context must not be updated afterwards.
  TSecret Final();

 private:
  void Block(const uint8_t* block);
  uint32_t FState[4];
  uint64_t FLength = 0;  // bytes hashed so far
  uint8_t FBuffer[64];
};

constexpr size_t kMD5Bytes = 16;

// MD5 of the bytes as 16 bytes.
std::string MD5Digest(std::string_view bytes);
// The same, for bytes that are secret or make a key.
TSecret MD5Secret(std::string_view bytes);
// MD5 of the bytes as 32 lowercase hexadecimal characters.
std::string MD5Hex(std::string_view bytes);

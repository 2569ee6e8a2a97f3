#pragma once
// RC4 stream cipher. The same operation encrypts and decrypts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The state is wiped when it is destroyed: it gives the key stream.
class TRC4 {
 public:
  // Key schedule; only the first 256 bytes of the key count. An empty key is taken as one zero byte.
  explicit TRC4(std::string_view key);
  TRC4(const TRC4&) = default;
  TRC4& operator=(const TRC4&) = default;
  ~TRC4();
  // XORs the next length bytes of the key stream into data.
  void Apply(uint8_t* data, size_t length);

 private:
  // Held as 32-bit words: a byte table makes the processor merge partial registers on every
  // swap, which costs more than the larger table.
  uint32_t FState[256];
  uint8_t FI = 0, FJ = 0;
};

// RC4(key, data) in place.
void RC4Crypt(std::string_view key, std::string& data);
// RC4(key, data) in place over size bytes at data.
void RC4Crypt(std::string_view key, char* data, size_t size);
// RC4(key, data) into a new buffer.
std::string RC4(std::string_view key, std::string_view data);

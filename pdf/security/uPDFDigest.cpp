/*
 * Computes MD5 in pieces: Update cuts the input into 64-byte blocks, keeping any partial block in
 * FBuffer, and hands each full block to Block, which mixes it into the four-word FState. FLength
 * counts the bytes hashed, and FLength mod 64 is how much of FBuffer is filled. Final feeds its
 * padding and the bit length back through Update, so the last blocks take the same path, then
 * reads FState out low byte first. MD5Secret, MD5Digest and MD5Hex each hash in one call with a
 * fresh context.
 */
#include "pdf/security/uPDFDigest.h"

#include <cstring>

namespace {

// The rounds here rotate by 4 to 23 bits only, so 32 - c never reaches 32, where the shift would
// be undefined.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
// Assembles the word low byte first, so the result does not depend on the host's byte order.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One operation of each round: a = b + ((a + f(b,c,d) + x + t) <<< s).
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);           \
  a = Rotl(a, s) + (b);

// Each of F and G picks bits without a NOT: F takes y where x is set and z elsewhere; G takes x
// where z is set and y elsewhere.
#define F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define H(x, y, z) ((x) ^ (y) ^ (z))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))

}  // namespace

// FBuffer is left uninitialised; Update only reads the bytes it has already copied in.
TMD5::TMD5() : FState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// Wipes the chaining state and any buffered input, since the hashed bytes may be passwords or
// keys.
TMD5::~TMD5() {
  WipeBytes(FState, sizeof FState);
  WipeBytes(FBuffer, sizeof FBuffer);
}

// Block loads the sixteen message words, runs four rounds of sixteen steps on working copies, and
// adds the results into FState. Each step turns the roles of a, b, c and d by one place.
void TMD5::Block(const uint8_t* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32(p + 4 * i);
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];

  // Round 1.
  MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7)
  MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12)
  MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17)
  MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22)
  MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7)
  MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12)
  MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17)
  MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22)
  MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7)
  MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12)
  MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17)
  MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22)
  MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7)
  MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12)
  MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17)
  MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22)
  // Round 2.
  MD5_STEP(G, a, b, c, d, x[1], 0xf61e2562, 5)
  MD5_STEP(G, d, a, b, c, x[6], 0xc040b340, 9)
  MD5_STEP(G, c, d, a, b, x[11], 0x265e5a51, 14)
  MD5_STEP(G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
  MD5_STEP(G, a, b, c, d, x[5], 0xd62f105d, 5)
  MD5_STEP(G, d, a, b, c, x[10], 0x02441453, 9)
  MD5_STEP(G, c, d, a, b, x[15], 0xd8a1e681, 14)
  MD5_STEP(G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
  MD5_STEP(G, a, b, c, d, x[9], 0x21e1cde6, 5)
  MD5_STEP(G, d, a, b, c, x[14], 0xc33707d6, 9)
  MD5_STEP(G, c, d, a, b, x[3], 0xf4d50d87, 14)
  MD5_STEP(G, b, c, d, a, x[8], 0x455a14ed, 20)
  MD5_STEP(G, a, b, c, d, x[13], 0xa9e3e905, 5)
  MD5_STEP(G, d, a, b, c, x[2], 0xfcefa3f8, 9)
  MD5_STEP(G, c, d, a, b, x[7], 0x676f02d9, 14)
  MD5_STEP(G, b, c, d, a, x[12], 0x8d2a4c8a, 20)
  // Round 3.
  MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4)
  MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11)
  MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16)
  MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23)
  MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4)
  MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11)
  MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16)
  MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23)
  MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4)
  MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11)
  MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16)
  MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23)
  MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4)
  MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11)
  MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16)
  MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23)
  // Round 4.
  MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6)
  MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10)
  MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15)
  MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21)
  MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6)
  MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10)
  MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15)
  MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21)
  MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6)
  MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
  MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15)
  MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21)
  MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6)
  MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10)
  MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
  MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21)

  FState[0] += a;
  FState[1] += b;
  FState[2] += c;
  FState[3] += d;
  // The message words are copies of secret input, so they are wiped before the stack frame is
  // reused.
  WipeBytes(x, sizeof x);
}

void TMD5::Update(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Example: after 70 bytes, used is 6. An Update of 100 bytes takes 58 to fill FBuffer and hashes
  // it, then copies the last 42 bytes in. FLength is then 170, and 170 mod 64 is 42.
  size_t used = static_cast<size_t>(FLength % 64);
  FLength += length;
  if (used) {
    size_t take = 64 - used < length ? 64 - used : length;
    std::memcpy(FBuffer + used, p, take);
    p += take;
    length -= take;
    // When the buffer is still not full, all of the input has been consumed, so there is nothing
    // left for the loop below.
    if (used + take < 64) return;
    Block(FBuffer);
  }
  // Whole blocks are hashed straight from the caller's memory, with no copy into FBuffer.
  for (; length >= 64; p += 64, length -= 64) Block(p);
  if (length) std::memcpy(FBuffer, p, length);
}

TSecret TMD5::Final() {
  // Padding: one 0x80 byte, zeros up to 56 mod 64, then the bit length, low byte first.
  uint64_t bits = FLength * 8;
  static const uint8_t kPad[64] = {0x80};
  size_t used = static_cast<size_t>(FLength % 64);
  // bits is taken before these Updates raise FLength. With 10 bytes pending, 46 pad bytes plus 8
  // length bytes close one block. With 60 pending, 120 - 60 = 60 pad bytes plus 8 make two blocks.
  // The most padding is 64 bytes (56 pending), which still fits kPad.
  Update(kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(length, 8);
  TSecret digest(kMD5Bytes, '\0');
  // Byte i is byte i mod 4 of word i / 4, low byte first.
  for (size_t i = 0; i < kMD5Bytes; ++i) digest[i] = static_cast<char>(FState[i / 4] >> (8 * (i % 4)));
  return digest;
}

TSecret MD5Secret(std::string_view bytes) {
  TMD5 md5;
  md5.Update(bytes);
  return md5.Final();
}

std::string MD5Digest(std::string_view bytes) { return std::string(MD5Secret(bytes).view()); }

std::string MD5Hex(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string digest = MD5Digest(bytes), hex;
  hex.reserve(32);
  for (unsigned char c : digest) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

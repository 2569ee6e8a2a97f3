#pragma once
// The block cipher, digests and random bytes of the AES security handlers, all through
// OpenSSL's libcrypto (EVP). MD5 and RC4 stay in uPDFDigest.h and uPDFEncrypt.h.
//
// AESEncryptCBC            IV + AES-CBC of the data with PKCS#5 padding (strings and streams)
// AESDecryptCBC            the inverse: IV taken from the first 16 bytes, padding stripped;
//                          tolerant of damaged data, false when the data was not well formed
// AESEncryptCBCNoPadding   AES-CBC of whole blocks with a given IV, nothing added
// AESDecryptCBCNoPadding   its inverse
// AESEncryptECB            AES-ECB of whole blocks, nothing added
// AESDecryptECB            its inverse
// SHA256Digest / SHA384Digest / SHA512Digest   one-shot digests as 32, 48 and 64 bytes
// RandomBytes              bytes from the platform's random source (which tests can fix)
//
// ForgetCipherKey        wipes the key schedule the calling thread keeps for the last key
//
// Keys are 16 bytes (AES-128) or 32 bytes (AES-256); any other key length gives an empty
// result (and false from AESDecryptCBC). What makes or holds a key (the no-padding CBC of the
// key derivations, the SHA-2 digests of passwords) comes out as a TSecret.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pdf/security/uPDFSecret.h"

constexpr size_t kAESBlock = 16;

// The IV (16 bytes) followed by the AES-CBC encryption of plain with PKCS#5 padding: 1 to 16
// bytes, each holding the number of bytes added. Empty when the key or the IV has a wrong size.
std::string AESEncryptCBC(std::string_view key, const std::string& iv, const std::string& plain);
// The same into out (reusing its memory) from size bytes at plain; false, out empty, when the
// key or the IV has a wrong size.
bool AESEncryptCBC(std::string_view key, const std::string& iv, const char* plain, size_t size, std::string& out);

// Decrypts data = IV (16 bytes) + ciphertext into plain and strips the padding. True when the
// data was well formed. Otherwise plain holds what could be decrypted and the result is false,
// so the caller may warn:
//  - data shorter than 16 bytes, an IV alone, or a wrong key size: plain is empty;
//  - a ciphertext that is not a whole number of blocks: the whole blocks are decrypted, the
//    bytes of the broken last block are dropped, and a valid padding is still stripped;
//  - a padding that does not read as 1 to 16 bytes of its own count: every decrypted byte is kept.
bool AESDecryptCBC(std::string_view key, const std::string& data, std::string& plain);
bool AESDecryptCBC(std::string_view key, const char* data, size_t size, std::string& plain);

// One piece of a longer AES-CBC message: size bytes (whole blocks) crypted and appended to
// out. chain holds the IV before the first piece and, after each, the last block of
// ciphertext, on which the next piece chains. False, nothing appended, on a wrong key size,
// data that are not whole blocks or a failure of OpenSSL.
bool AESCBCPiece(std::string_view key, unsigned char chain[kAESBlock], bool encrypt, const char* in, size_t size,
                 std::string& out);

// AES-CBC over data that is a whole number of blocks, with the given 16-byte IV and no
// padding. Empty when data is not whole blocks or the key or IV has a wrong size.
TSecret AESEncryptCBCNoPadding(std::string_view key, std::string_view iv, std::string_view data);
TSecret AESDecryptCBCNoPadding(std::string_view key, std::string_view iv, std::string_view data);
// The same encryption into out, which has room for size bytes (no buffer is made); false when
// size is not whole blocks, the key or IV has a wrong size, or OpenSSL fails.
bool AESEncryptCBCNoPadding(std::string_view key, std::string_view iv, const char* in, size_t size, char* out);

// AES-ECB over data that is a whole number of blocks, no padding. Empty as above.
std::string AESEncryptECB(std::string_view key, const std::string& data);
std::string AESDecryptECB(std::string_view key, const std::string& data);

// The calling thread keeps the key schedule of the last AES key it used, for the next string
// or stream of the same file: this wipes it (and the copy of the key it is compared with).
void ForgetCipherKey();

// SHA-2 digests of the bytes.
TSecret SHA256Digest(std::string_view bytes);
TSecret SHA384Digest(std::string_view bytes);
TSecret SHA512Digest(std::string_view bytes);

// count bytes from the platform's random source (platform::RandomBytes).
std::string RandomBytes(size_t count);
// Random bytes a new file identifier (/ID) is made of.
inline constexpr size_t kNewIdentifierBytes = 16;

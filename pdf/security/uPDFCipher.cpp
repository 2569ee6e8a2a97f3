// AES and SHA-2 over OpenSSL's EVP interfaces. Padding is always switched off
// in OpenSSL and done here, so that damaged data decrypts as far as it can.
#include "pdf/security/uPDFCipher.h"

#include "pdf/platform/uPlatform.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

enum class TMode { CBC, ECB };

// An algorithm fetched from OpenSSL's providers once for the process (fetched objects may be
// shared by threads): a context set up with one of the built-in ones, as EVP_aes_128_cbc()
// gives them, fetches it anew each time, which costs as much as a short message's crypting.
// The built-in one stands in should the fetch fail.
template <class T>
const T* Fetched(T* fetched, const T* builtIn) {
  return fetched ? fetched : builtIn;
}

const EVP_CIPHER* Cipher(size_t keySize, TMode mode) {
  static const EVP_CIPHER* const kAES128CBC = Fetched(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr), EVP_aes_128_cbc());
  static const EVP_CIPHER* const kAES128ECB = Fetched(EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr), EVP_aes_128_ecb());
  static const EVP_CIPHER* const kAES256CBC = Fetched(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr), EVP_aes_256_cbc());
  static const EVP_CIPHER* const kAES256ECB = Fetched(EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr), EVP_aes_256_ecb());
  if (keySize == 16) return mode == TMode::CBC ? kAES128CBC : kAES128ECB;
  if (keySize == 32) return mode == TMode::CBC ? kAES256CBC : kAES256ECB;
  return nullptr;
}

// One cipher context per thread, kept set up for the last key: a copy crypts every string and
// stream of a file with few keys (one at AES-256), and setting a key up again for each of them
// (a fetch of the algorithm and its key schedule) would cost more than crypting them.
class TCipherContext {
 public:
  TCipherContext() : FContext(EVP_CIPHER_CTX_new()) {}
  ~TCipherContext() { EVP_CIPHER_CTX_free(FContext); }  // which wipes the key schedule
  TCipherContext(const TCipherContext&) = delete;
  TCipherContext& operator=(const TCipherContext&) = delete;

  // The context ready for the key, direction and IV; none on a failure of OpenSSL. A context
  // without an IV (ECB) that has the key already is taken as it is: it keeps no state between
  // blocks, and its callers never finish it.
  EVP_CIPHER_CTX* Ready(const EVP_CIPHER* cipher, std::string_view key, bool encrypt, const unsigned char* iv) {
    if (!FContext) return nullptr;
    const int direction = encrypt ? 1 : 0;
    const bool same = FValid && cipher == FCipher && direction == FDirection && FKey == key;
    if (same && !iv) return FContext;
    FValid = false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(FContext, same ? nullptr : cipher, nullptr, same ? nullptr : k, iv, direction) != 1)
      return nullptr;
    // Padding is the caller's: switched off once per key, which a new IV keeps (setting it is
    // a parameter lookup by name, costly beside crypting one short string).
    if (!same) EVP_CIPHER_CTX_set_padding(FContext, 0);
    FValid = true;
    FCipher = cipher;
    FDirection = direction;
    if (!same) FKey = key;
    return FContext;
  }

  // The key schedule and the key wiped (EVP_CIPHER_CTX_reset cleanses the cipher's data).
  void Forget() {
    if (FContext) EVP_CIPHER_CTX_reset(FContext);
    FValid = false;
    FKey.clear();
  }

 private:
  EVP_CIPHER_CTX* FContext;
  bool FValid = false;
  const EVP_CIPHER* FCipher = nullptr;
  int FDirection = 0;
  TSecret FKey;
};

// The contexts of a thread, by mode and direction: a re-protection decrypts each string with
// the source's key and encrypts it with the copy's, and one context would set its key up anew
// for each of them.
thread_local TCipherContext tContexts[2][2];

TCipherContext& ContextFor(bool chained, bool encrypt) { return tContexts[chained ? 1 : 0][encrypt ? 1 : 0]; }

// Inputs up to this size go through CBC block by block on a kept ECB context: setting a CBC
// context up for a new IV (a re-initialisation that looks its parameters up by name) costs
// more than crypting a short string.
constexpr size_t kShortChain = 1024;

// CBC over whole blocks (the input, then the tail) on the ECB context of the key, into o.
bool ShortCBC(std::string_view key, const EVP_CIPHER* ecb, const unsigned char* iv, bool encrypt, const char* in,
              size_t size, std::string_view tail, unsigned char* o) {
  EVP_CIPHER_CTX* ctx = ContextFor(false, encrypt).Ready(ecb, key, encrypt, nullptr);
  if (!ctx) return false;
  const size_t total = size + tail.size();
  auto inputBlock = [&](size_t at) {
    return reinterpret_cast<const unsigned char*>(at < size ? in + at : tail.data() + (at - size));
  };
  int written = 0;
  if (encrypt) {
    // Each block is XORed with the ciphertext before it (the IV first), then encrypted.
    const unsigned char* previous = iv;
    for (size_t at = 0; at < total; at += kAESBlock) {
      unsigned char block[kAESBlock];
      const unsigned char* plain = inputBlock(at);
      for (size_t b = 0; b < kAESBlock; ++b) block[b] = plain[b] ^ previous[b];
      const bool ok = EVP_CipherUpdate(ctx, o + at, &written, block, static_cast<int>(kAESBlock)) == 1 &&
                      written == static_cast<int>(kAESBlock);
      WipeBytes(block, sizeof block);
      if (!ok) return false;
      previous = o + at;
    }
    return true;
  }
  // Every block decrypted at once, then each XORed with the ciphertext before it.
  if (size > 0 && (EVP_CipherUpdate(ctx, o, &written, reinterpret_cast<const unsigned char*>(in),
                                    static_cast<int>(size)) != 1 ||
                   written != static_cast<int>(size)))
    return false;
  if (!tail.empty() && (EVP_CipherUpdate(ctx, o + size, &written, reinterpret_cast<const unsigned char*>(tail.data()),
                                         static_cast<int>(tail.size())) != 1 ||
                        written != static_cast<int>(tail.size())))
    return false;
  for (size_t at = 0; at < total; at += kAESBlock) {
    const unsigned char* previous = at == 0 ? iv : inputBlock(at - kAESBlock);
    for (size_t b = 0; b < kAESBlock; ++b) o[at + b] ^= previous[b];
  }
  return true;
}

// AES over whole blocks without padding, into out from offset at (which it resizes to
// at + size + the tail's size); false on a wrong key or IV size or a failure of OpenSSL. An
// empty input adds nothing. A tail of whole blocks (an encryption's padded last block) goes on
// the same chain after the input, with no second set-up of the context.
template <class TOut>
bool RunAESInto(std::string_view key, const unsigned char* iv, TMode mode, bool encrypt, const char* in, size_t size,
                TOut& out, size_t at, std::string_view tail = {}) {
  out.resize(at);
  const EVP_CIPHER* cipher = Cipher(key.size(), mode);
  if (!cipher || size % kAESBlock != 0 || tail.size() % kAESBlock != 0) return false;
  if (mode == TMode::CBC && !iv) return false;
  if (size + tail.size() == 0) return true;
  out.resize(at + size + tail.size());
  auto* o = reinterpret_cast<unsigned char*>(out.data() + at);
  if (mode == TMode::CBC && size + tail.size() <= kShortChain) {
    if (ShortCBC(key, Cipher(key.size(), TMode::ECB), iv, encrypt, in, size, tail, o)) return true;
    return out.resize(at), false;
  }
  const bool chained = mode == TMode::CBC;
  EVP_CIPHER_CTX* ctx = ContextFor(chained, encrypt).Ready(cipher, key, encrypt, chained ? iv : nullptr);
  if (!ctx) return false;
  // OpenSSL counts in int: data of 2 GiB and more go through in pieces of whole blocks, the
  // chain carried from one to the next by the context.
  constexpr size_t kPiece = size_t{1} << 30;
  size_t done = 0;
  auto update = [&](const char* bytes, size_t count) {
    const auto* i = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t from = 0; from < count;) {
      const size_t piece = std::min(kPiece, count - from);
      int written = 0;
      if (EVP_CipherUpdate(ctx, o + done, &written, i + from, static_cast<int>(piece)) != 1 ||
          static_cast<size_t>(written) != piece)
        return false;
      from += piece;
      done += piece;
    }
    return true;
  };
  if (!update(in, size) || !update(tail.data(), tail.size())) return out.resize(at), false;
  // An ECB context is kept unfinished for the next input of its key (it holds nothing back:
  // its padding is off and its inputs are whole blocks).
  if (mode == TMode::ECB) return true;
  int last = 0;
  if (EVP_CipherFinal_ex(ctx, o + done, &last) != 1 || last != 0) return out.resize(at), false;
  return true;
}

template <class TOut>
bool RunAES(std::string_view key, std::string_view iv, TMode mode, bool encrypt, const char* in, size_t size,
            TOut& out) {
  out.clear();
  if (mode == TMode::CBC && iv.size() != kAESBlock) return false;
  return RunAESInto(key, reinterpret_cast<const unsigned char*>(iv.data()), mode, encrypt, in, size, out, 0);
}

// EVP_Digest wipes its context; the digest is wiped here once it is in the secret.
TSecret Digest(const EVP_MD* md, std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  TSecret out;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, md, nullptr) == 1)
    out.assign(std::string_view(reinterpret_cast<const char*>(digest), size));
  WipeBytes(digest, sizeof digest);
  return out;
}

}  // namespace

std::string AESEncryptCBC(std::string_view key, const std::string& iv, const std::string& plain) {
  std::string out;
  AESEncryptCBC(key, iv, plain.data(), plain.size(), out);
  return out;
}

bool AESEncryptCBC(std::string_view key, const std::string& iv, const char* plain, size_t size, std::string& out) {
  out.clear();
  if (iv.size() != kAESBlock || !Cipher(key.size(), TMode::CBC)) return false;
  // The whole blocks straight from the input, then the last block with its padding: 1 to 16
  // bytes, a whole block when the input is aligned. CBC chains across the two calls through
  // the IV, which is the last block of ciphertext written.
  const size_t whole = size - size % kAESBlock;
  const size_t pad = kAESBlock - size % kAESBlock;
  out.reserve(kAESBlock + whole + kAESBlock);
  out.assign(iv);
  char last[kAESBlock];
  std::copy(plain + whole, plain + size, last);
  std::fill(last + (size - whole), last + kAESBlock, static_cast<char>(pad));
  const bool done = RunAESInto(key, reinterpret_cast<const unsigned char*>(iv.data()), TMode::CBC, true, plain, whole,
                               out, kAESBlock, std::string_view(last, kAESBlock));
  WipeBytes(last, sizeof last);
  if (!done) out.clear();
  return done;
}

bool AESCBCPiece(std::string_view key, unsigned char chain[kAESBlock], bool encrypt, const char* in, size_t size,
                 std::string& out) {
  const size_t at = out.size();
  if (!RunAESInto(key, chain, TMode::CBC, encrypt, in, size, out, at)) return false;
  if (size == 0) return true;
  const char* last = encrypt ? out.data() + out.size() - kAESBlock : in + size - kAESBlock;
  std::copy(last, last + kAESBlock, chain);
  return true;
}

bool AESDecryptCBC(std::string_view key, const std::string& data, std::string& plain) {
  return AESDecryptCBC(key, data.data(), data.size(), plain);
}

bool AESDecryptCBC(std::string_view key, const char* data, size_t dataSize, std::string& plain) {
  plain.clear();
  if (dataSize < kAESBlock || !Cipher(key.size(), TMode::CBC)) return false;
  const auto* iv = reinterpret_cast<const unsigned char*>(data);
  const size_t size = dataSize - kAESBlock;
  const size_t whole = size - size % kAESBlock;  // a broken last block cannot be decrypted
  if (whole == 0) return false;                  // no block, so not even the padding
  if (!RunAESInto(key, iv, TMode::CBC, false, data + kAESBlock, whole, plain, 0)) return false;
  const auto pad = static_cast<uint8_t>(plain.back());
  bool padded = pad >= 1 && pad <= kAESBlock;
  for (size_t i = plain.size() - (padded ? pad : 0); padded && i < plain.size(); ++i)
    padded = static_cast<uint8_t>(plain[i]) == pad;
  if (padded) plain.resize(plain.size() - pad);
  return padded && whole == size;
}

TSecret AESEncryptCBCNoPadding(std::string_view key, std::string_view iv, std::string_view data) {
  TSecret out;
  RunAES(key, iv, TMode::CBC, true, data.data(), data.size(), out);
  return out;
}

bool AESEncryptCBCNoPadding(std::string_view key, std::string_view iv, const char* in, size_t size, char* out) {
  // Writes into the caller's room, which RunAESInto need not size.
  struct TRoom {
    char* Bytes;
    void resize(size_t) {}
    char* data() { return Bytes; }
  } room{out};
  if (iv.size() != kAESBlock) return false;
  return RunAESInto(key, reinterpret_cast<const unsigned char*>(iv.data()), TMode::CBC, true, in, size, room, 0);
}

TSecret AESDecryptCBCNoPadding(std::string_view key, std::string_view iv, std::string_view data) {
  TSecret out;
  RunAES(key, iv, TMode::CBC, false, data.data(), data.size(), out);
  return out;
}

std::string AESEncryptECB(std::string_view key, const std::string& data) {
  std::string out;
  RunAES(key, std::string_view(), TMode::ECB, true, data.data(), data.size(), out);
  return out;
}

std::string AESDecryptECB(std::string_view key, const std::string& data) {
  std::string out;
  RunAES(key, std::string_view(), TMode::ECB, false, data.data(), data.size(), out);
  return out;
}

void ForgetCipherKey() {
  for (auto& byMode : tContexts)
    for (TCipherContext& context : byMode) context.Forget();
}

TSecret SHA256Digest(std::string_view bytes) {
  static const EVP_MD* const kSHA256 = Fetched(EVP_MD_fetch(nullptr, "SHA2-256", nullptr), EVP_sha256());
  return Digest(kSHA256, bytes);
}
TSecret SHA384Digest(std::string_view bytes) {
  static const EVP_MD* const kSHA384 = Fetched(EVP_MD_fetch(nullptr, "SHA2-384", nullptr), EVP_sha384());
  return Digest(kSHA384, bytes);
}
TSecret SHA512Digest(std::string_view bytes) {
  static const EVP_MD* const kSHA512 = Fetched(EVP_MD_fetch(nullptr, "SHA2-512", nullptr), EVP_sha512());
  return Digest(kSHA512, bytes);
}

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  platform::RandomBytes(reinterpret_cast<uint8_t*>(bytes.data()), count);
  return bytes;
}

// Secrets are wiped before their memory goes back: an allocator under the wiping one looks at
// every block it gets back, and the fields that hold keys and passwords are secrets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pdf/security/uPDFSecret.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/security/uPDFSecurityAES.h"

namespace {

// What the memory held when it came back: one entry per block, true when every byte was zero.
std::vector<bool>& Returned() {
  static std::vector<bool> returned;
  return returned;
}

template <class T>
struct TLookingAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = TLookingAllocator<U>;
  };
  TLookingAllocator() = default;
  template <class U>
  TLookingAllocator(const TLookingAllocator<U>&) {}
  void deallocate(T* p, size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    Returned().push_back(std::all_of(bytes, bytes + n * sizeof(T), [](unsigned char b) { return b == 0; }));
    std::allocator<T>::deallocate(p, n);
  }
};

using TLookedAtSecret = TBasicSecret<TWipingAllocator<char, TLookingAllocator<char>>>;

class SecretMemory : public ::testing::Test {
 protected:
  void SetUp() override { Returned().clear(); }
  static bool AllWiped() {
    return !Returned().empty() && std::all_of(Returned().begin(), Returned().end(), [](bool zero) { return zero; });
  }
};

TEST_F(SecretMemory, IsWipedWhenReleased) {
  { TLookedAtSecret secret(std::string_view("the file key, 16")); }
  EXPECT_EQ(Returned().size(), 1u);
  EXPECT_TRUE(AllWiped());
}

TEST_F(SecretMemory, OldBufferIsWipedWhenItGrows) {
  TLookedAtSecret secret(std::string_view("password"));
  const size_t capacity = secret.capacity();
  while (secret.capacity() == capacity) secret += "more password bytes";
  EXPECT_GE(Returned().size(), 1u);  // the buffer it outgrew
  EXPECT_TRUE(AllWiped());
  EXPECT_EQ(secret.view().substr(0, 27), "passwordmore password bytes");
}

TEST_F(SecretMemory, ReplacedBytesAreWiped) {
  TLookedAtSecret secret(std::string_view("first password"));
  secret = std::string_view("a second, longer password");  // assigned
  TLookedAtSecret other(std::string_view("moved in"));
  secret = std::move(other);  // moved in: the old bytes wiped in the source's hands
  other = std::string_view("x");
  EXPECT_EQ(secret, std::string("moved in"));
  EXPECT_GE(Returned().size(), 2u);
  EXPECT_TRUE(AllWiped());
}

TEST_F(SecretMemory, AssigningItsOwnBytesKeepsThem) {
  TLookedAtSecret secret(std::string_view("0123456789abcdef"));
  secret = secret.view().substr(4, 6);
  EXPECT_EQ(secret, std::string("456789"));
  secret.append(secret.view());
  EXPECT_EQ(secret, std::string("456789456789"));
}

// The fields that hold file keys, object keys and passwords are secrets.
static_assert(std::is_same_v<decltype(TSecurityWork::OwnerPassword), TSecret>);
static_assert(std::is_same_v<decltype(TSecurityWork::UserPassword), TSecret>);
static_assert(std::is_same_v<decltype(TSecurityWork::ComputedKey), TSecret>);
static_assert(std::is_same_v<decltype(TSmartPDFCrypt::FileKey), TSecret>);
static_assert(std::is_same_v<decltype(std::declval<TSmartPDFCrypt>().AcceptedPassword()), const std::optional<TSecret>&>);
static_assert(std::is_same_v<decltype(TNewEncryptionEntries::FileKey), TSecret>);
static_assert(std::is_same_v<decltype(std::declval<TObjectCrypt>().FileKey()), const TSecret&>);
static_assert(std::is_same_v<decltype(std::declval<TObjectCrypt>().Key(TCryptMethod::RC4, 1, 0)), TSecret>);
static_assert(std::is_same_v<decltype(ObjectKey("", 1, 0)), TSecret>);
static_assert(std::is_same_v<decltype(ObjectKeyAES128("", 1, 0)), TSecret>);
static_assert(std::is_same_v<decltype(PasswordHashR6("", "", "", 6)), TSecret>);
static_assert(std::is_same_v<decltype(SHA256Digest("")), TSecret>);

}  // namespace

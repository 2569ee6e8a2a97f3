#pragma once
// Bytes that must not stay in memory after their use: passwords, file and object keys, and the
// working values of the key derivations. A TSecret keeps its bytes in memory of its own that is
// wiped (OPENSSL_cleanse) whenever it is given back: when the secret is destroyed, when it grows
// into a larger buffer, and when it is cleared or cut shorter. It never keeps bytes inside the
// object itself (a vector, unlike a string, has no small-buffer storage), so the object holds
// nothing to wipe once its buffer is gone.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Overwrites size bytes at data with zeros in a way the compiler does not drop.
void WipeBytes(void* data, size_t size);

// Strings that each hold a secret (the byte forms of a password), wiped whenever the list goes,
// however the work with them ends.
struct TWipedStrings {
  std::vector<std::string> Items;
  TWipedStrings() = default;
  explicit TWipedStrings(std::vector<std::string> items) : Items(std::move(items)) {}
  TWipedStrings(const TWipedStrings&) = delete;
  TWipedStrings& operator=(const TWipedStrings&) = delete;
  ~TWipedStrings() {
    for (std::string& item : Items) WipeBytes(item.data(), item.capacity());
  }
};

// An allocator that wipes memory before it hands it back to TBase.
template <class T, class TBase = std::allocator<T>>
struct TWipingAllocator : TBase {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = TWipingAllocator<U, typename std::allocator_traits<TBase>::template rebind_alloc<U>>;
  };
  TWipingAllocator() = default;
  template <class U, class UBase>
  TWipingAllocator(const TWipingAllocator<U, UBase>& other) : TBase(static_cast<const UBase&>(other)) {}

  T* allocate(size_t n) { return TBase::allocate(n); }
  void deallocate(T* p, size_t n) {
    WipeBytes(p, n * sizeof(T));
    TBase::deallocate(p, n);
  }
  template <class U, class UBase>
  bool operator==(const TWipingAllocator<U, UBase>&) const {
    return true;
  }
};

// A byte string that wipes its memory; TAllocator is the wiping allocator (tests give one that
// looks at the memory it gets back).
template <class TAllocator>
class TBasicSecret {
 public:
  TBasicSecret() = default;
  TBasicSecret(std::string_view bytes) : FBytes(bytes.begin(), bytes.end()) {}  // NOLINT: implicit on purpose
  TBasicSecret(const std::string& bytes) : TBasicSecret(std::string_view(bytes)) {}  // NOLINT: implicit on purpose
  TBasicSecret(const char* bytes, size_t size) : FBytes(bytes, bytes + size) {}
  TBasicSecret(size_t size, char fill) : FBytes(size, fill) {}
  TBasicSecret(const TBasicSecret&) = default;
  TBasicSecret(TBasicSecret&&) noexcept = default;
  TBasicSecret& operator=(const TBasicSecret& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  TBasicSecret& operator=(TBasicSecret&& other) noexcept {
    FBytes.swap(other.FBytes);
    other.clear();
    return *this;
  }
  TBasicSecret& operator=(std::string_view bytes) { return assign(bytes); }
  TBasicSecret& operator=(const std::string& bytes) { return assign(bytes); }
  ~TBasicSecret() { clear(); }

  const char* data() const { return FBytes.data(); }
  char* data() { return FBytes.data(); }
  size_t size() const { return FBytes.size(); }
  size_t capacity() const { return FBytes.capacity(); }
  bool empty() const { return FBytes.empty(); }
  std::string_view view() const { return std::string_view(FBytes.data(), FBytes.size()); }
  operator std::string_view() const { return view(); }  // NOLINT: implicit on purpose
  char operator[](size_t i) const { return FBytes[i]; }
  char& operator[](size_t i) { return FBytes[i]; }
  const char* begin() const { return FBytes.data(); }
  const char* end() const { return FBytes.data() + FBytes.size(); }
  char back() const { return FBytes.back(); }

  // The bytes wiped, the memory kept for what comes next.
  void clear() { resize(0); }
  // Longer: filled with fill. Shorter: the bytes cut off are wiped.
  void resize(size_t size, char fill = '\0') {
    if (size < FBytes.size()) WipeBytes(FBytes.data() + size, FBytes.size() - size);
    FBytes.resize(size, fill);
  }
  void reserve(size_t size) { FBytes.reserve(size); }
  // The bytes may be this secret's own.
  TBasicSecret& assign(std::string_view bytes) {
    TBasicSecret fresh(bytes);
    FBytes.swap(fresh.FBytes);  // the old buffer is wiped as fresh goes
    return *this;
  }
  TBasicSecret& append(std::string_view bytes) {
    if (Holds(bytes)) return append(TBasicSecret(bytes).view());
    FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TBasicSecret& append(size_t count, char c) {
    FBytes.insert(FBytes.end(), count, c);
    return *this;
  }
  TBasicSecret& operator+=(std::string_view bytes) { return append(bytes); }
  TBasicSecret& operator+=(char c) {
    FBytes.push_back(c);
    return *this;
  }
  TBasicSecret substr(size_t at, size_t count = std::string_view::npos) const { return TBasicSecret(view().substr(at, count)); }

  friend bool operator==(const TBasicSecret& a, const TBasicSecret& b) { return a.view() == b.view(); }
  friend bool operator==(const TBasicSecret& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const TBasicSecret& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const TBasicSecret& a, const char* b) { return a.view() == b; }

 private:
  bool Holds(std::string_view bytes) const {
    const std::less<const char*> before;
    return !bytes.empty() && !before(bytes.data(), FBytes.data()) && before(bytes.data(), FBytes.data() + FBytes.size());
  }

  std::vector<char, TAllocator> FBytes;
};

using TSecret = TBasicSecret<TWipingAllocator<char>>;

// Wipes a std::string's buffer when it goes out of scope, for the places where an interface
// fills a std::string with secret bytes. The string is not to grow after it is filled.
class TWipeOnExit {
 public:
  explicit TWipeOnExit(std::string& bytes) : FBytes(bytes) {}
  ~TWipeOnExit() { WipeBytes(FBytes.data(), FBytes.capacity()); }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

 private:
  std::string& FBytes;
};

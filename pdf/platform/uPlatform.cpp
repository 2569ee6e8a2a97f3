#include "pdf/platform/uPlatform.h"

#include <openssl/rand.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <system_error>
#include <thread>

namespace platform {

namespace {

TDateTime SystemLocalNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  TDateTime d;
  d.Year = tm.tm_year + 1900;
  d.Month = tm.tm_mon + 1;
  d.Day = tm.tm_mday;
  d.Hour = tm.tm_hour;
  d.Minute = tm.tm_min;
  d.Second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  d.Millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return d;
}

int32_t SystemUtcOffsetMinutes() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff / 60);
}

uint64_t SystemTicks() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TClock& CurrentClock() {
  static TClock clock = SystemClock();
  return clock;
}

}  // namespace

TClock SystemClock() { return TClock{SystemLocalNow, SystemUtcOffsetMinutes, SystemTicks}; }

const TClock& Clock() { return CurrentClock(); }

TClock SetClock(TClock clock) {
  TClock system = SystemClock();
  if (!clock.LocalNow) clock.LocalNow = system.LocalNow;
  if (!clock.UtcOffsetMinutes) clock.UtcOffsetMinutes = system.UtcOffsetMinutes;
  if (!clock.TickMilliseconds) clock.TickMilliseconds = system.TickMilliseconds;
  TClock previous = CurrentClock();
  CurrentClock() = std::move(clock);
  return previous;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir && *dir) ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

namespace {

// OpenSSL's generator; should it ever fail, the system's nondeterministic device fills in.
void SystemRandom(uint8_t* bytes, size_t count) {
  if (count == 0) return;
  if (RAND_bytes(bytes, static_cast<int>(count)) == 1) return;
  std::random_device device;
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(device());
}

// The installed source; empty while the system's is in use.
TRandomSource& Installed() {
  static TRandomSource source;
  return source;
}

// The system's bytes drawn a page at a time: a copy asks for sixteen bytes per string and
// stream, and each call into the generator costs more than the bytes.
void BufferedSystemRandom(uint8_t* bytes, size_t count) {
  constexpr size_t kPage = 4096;
  thread_local uint8_t buffer[kPage];
  thread_local size_t left = 0;
  if (count > kPage / 4) return SystemRandom(bytes, count);
  if (left < count) {
    SystemRandom(buffer, kPage);
    left = kPage;
  }
  std::copy(buffer + kPage - left, buffer + kPage - left + count, bytes);
  std::fill(buffer + kPage - left, buffer + kPage - left + count, 0);  // handed out once only
  left -= count;
}

}  // namespace

bool DisableCoreDumps() {
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && limited;
}

unsigned ProcessorCount() {
  // The processors this process may use (a CPU set or affinity mask may allow fewer than the
  // machine has).
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  return std::max(1u, std::thread::hardware_concurrency());
}

void RunInTwoHalves(size_t count, size_t minimum, const std::function<void(size_t, size_t)>& part) {
  if (count < minimum || ProcessorCount() < 2) return part(0, count);
  const size_t half = count / 2;
  std::exception_ptr thrown;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        part(0, half);
      } catch (...) {
        thrown = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the whole on this one.
    return part(0, count);
  }
  try {
    part(half, count);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (thrown) std::rethrow_exception(thrown);
}

void SetRandomSource(TRandomSource source) { Installed() = std::move(source); }

void RandomBytes(uint8_t* bytes, size_t count) {
  if (count == 0) return;
  if (Installed()) Installed()(bytes, count);
  else BufferedSystemRandom(bytes, count);
}

}  // namespace platform

#pragma once
// The platform layer: the few things the library needs from the operating system
// (the clock, the temporary folder, random bytes, files with sharing modes), mapped onto Linux here
// so that the rest of the library stays free of system calls.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace platform {

// A broken-down local date and time (month 1..12, day 1..31, hour 0..23).
struct TDateTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The clock seam. Tests install a fixed clock; the default reads the system clock.
struct TClock {
  std::function<TDateTime()> LocalNow;          // current local date and time
  std::function<int32_t()> UtcOffsetMinutes;    // local offset from UTC, east positive (DST included)
  std::function<uint64_t()> TickMilliseconds;   // monotonic millisecond ticks
};

// The clock in use (the system clock unless a test replaced it).
const TClock& Clock();
// Replaces the clock; an empty member keeps the system's one. Returns the previous clock.
TClock SetClock(TClock clock);
// The system clock.
TClock SystemClock();

// The system's temporary folder ($TMPDIR or /tmp), always ending with '/'.
std::string TempFolder();

// Keeps the process's memory (passwords, keys, decrypted bytes) out of core dumps: none is
// written, and other processes of the same user may not attach to read it. False when the
// system refused.
bool DisableCoreDumps();

// The processors this program may run on at once (1 when the system does not tell).
unsigned ProcessorCount();

// Runs part(begin, end) over [0, count) in two halves at once, the first on a second thread,
// when there are at least minimum items and a second processor (else once, over the whole, on
// the calling thread); returns when both are done. Whatever the second thread throws is thrown
// here.
void RunInTwoHalves(size_t count, size_t minimum, const std::function<void(size_t, size_t)>& part);

// The random source seam: fills a buffer with random bytes (keys, salts, IVs). The default is
// OpenSSL's generator, seeded by the system; tests install a fixed source.
using TRandomSource = std::function<void(uint8_t* bytes, size_t count)>;
// Replaces the source; an empty function restores the default. Not safe while another thread draws.
void SetRandomSource(TRandomSource source);
void RandomBytes(uint8_t* bytes, size_t count);

}  // namespace platform

#include "pdf/platform/uPlatformFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>

namespace platform {

namespace {

// Opens without waiting: a read-only open of a named pipe would otherwise block until some
// writer appears, before the caller's check that the name is a regular file can refuse it.
// Reads and writes of regular files do not heed O_NONBLOCK.
int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int handle;
  do {
    handle = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

bool LockNow(int handle, int operation) {
  int result;
  do {
    result = ::flock(handle, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// True when an exclusive lock on the file could be taken now (nobody holds it).
bool Unheld(const std::string& fileName) {
  int handle = OpenRetrying(fileName.c_str(), O_RDONLY);
  if (handle < 0) return errno == ENOENT;
  bool free = LockNow(handle, LOCK_EX);
  ::close(handle);
  return free;
}

thread_local int gLastSystemError = 0;

// Notes errno as the reason of a failure; returns false for the caller to pass on.
bool Failed() {
  gLastSystemError = errno;
  return false;
}

// Slots for the temporary files a signal handler may remove. A slot's name is written before
// it is marked live and the mark is cleared before the name is reused, so the handler never
// reads a name being written.
struct TTempSlot {
  std::atomic<bool> Live{false};
  std::atomic<bool> Taken{false};
  char Name[PATH_MAX];
};
// Enough for every thread a program may run copies on (each writes one temporary file at a
// time); the names take memory only once used.
constexpr int kTempSlots = 256;
TTempSlot gTempSlots[kTempSlots];
// Serialises the threads that list and unlist files: one that looks for its name must not read
// a slot that another, having just unlisted it, hands to a third. The signal handler takes no
// lock: it reads only slots marked live, whose names are not written while they are.
std::mutex gTempSlotsLock;
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads these flags");

// Holds back every signal that can be held for its lifetime, so the steps in between happen
// all or not at all as far as a signal handler sees; errno passes through unchanged.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &FBefore);
  }
  ~TSignalsHeld() {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
    errno = error;
  }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t FBefore;
};

// Bytes written before their writing to the disk is started, for files that ask for it.
constexpr int64_t kWriteBackRun = 8 << 20;

std::string FolderOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return "./";
  return fileName.substr(0, slash + 1);
}

}  // namespace

std::string TByteSource::Read(int64_t position, int64_t count) const {
  int64_t size = Size();
  if (position < 0 || count <= 0 || position >= size) return {};
  count = std::min(count, size - position);
  std::string bytes(static_cast<size_t>(count), '\0');
  int64_t got = ReadAt(position, bytes.data(), count);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return bytes;
}

int64_t TMemorySource::ReadAt(int64_t position, char* target, int64_t count) const {
  if (position < 0 || count <= 0 || position >= FSize) return 0;
  count = std::min(count, FSize - position);
  std::memcpy(target, FData + position, static_cast<size_t>(count));
  return count;
}

TFile::~TFile() { Close(); }

TFile::TFile(TFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)),
      FReadOnly(other.FReadOnly),
      FWriteBackEarly(other.FWriteBackEarly),
      FPosition(other.FPosition),
      FWrittenBack(other.FWrittenBack) {}

TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    Close();
    FHandle = std::exchange(other.FHandle, -1);
    FReadOnly = other.FReadOnly;
    FWriteBackEarly = other.FWriteBackEarly;
    FPosition = other.FPosition;
    FWrittenBack = other.FWrittenBack;
  }
  return *this;
}

bool TFile::Open(const std::string& fileName, TFileShare share) {
  Close();
  int handle = -1;
  int lock = 0;
  FReadOnly = true;
  switch (share) {
    case TFileShare::ReadShared:
      handle = OpenRetrying(fileName.c_str(), O_RDONLY);
      break;
    case TFileShare::ReadDenyWrite:
      handle = OpenRetrying(fileName.c_str(), O_RDONLY);
      lock = LOCK_SH;
      break;
    case TFileShare::ReadWriteExclusive:
      handle = OpenRetrying(fileName.c_str(), O_RDWR);
      FReadOnly = false;
      // A file that may be read but not written still opens, under the same lock.
      if (handle < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        handle = OpenRetrying(fileName.c_str(), O_RDONLY);
        FReadOnly = true;
      }
      lock = LOCK_EX;
      break;
  }
  if (handle < 0) return false;
  struct stat info;
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || (lock && !LockNow(handle, lock))) {
    ::close(handle);
    return false;
  }
  FHandle = handle;
  FPosition = 0;
  return true;
}

bool TFile::Create(const std::string& fileName) {
  Close();
  // The lock is taken before the file is emptied, so a held file keeps its bytes.
  int handle = OpenRetrying(fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (handle < 0) return Failed();
  if (!Adopt(handle)) return false;
  if (::ftruncate(handle, 0) != 0) {
    Failed();
    Close();
    return false;
  }
  return true;
}

bool TFile::Adopt(int handle) {
  Close();
  struct stat info;
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || !LockNow(handle, LOCK_EX)) {
    Failed();
    ::close(handle);
    return false;
  }
  FHandle = handle;
  FReadOnly = false;
  FPosition = 0;
  return true;
}

uint32_t TFile::Mode() const {
  struct stat info;
  if (FHandle < 0 || ::fstat(FHandle, &info) != 0) return 0;
  return static_cast<uint32_t>(info.st_mode & 07777);
}

void TFile::Close() {
  if (FHandle >= 0) ::close(FHandle);  // closing drops the lock
  FHandle = -1;
  FPosition = 0;
  FWrittenBack = 0;
}

bool TFile::Stamp(TFileStamp& stamp) const {
  struct stat info;
  if (FHandle < 0 || ::fstat(FHandle, &info) != 0) return false;
  stamp.Size = static_cast<int64_t>(info.st_size);
  stamp.ModifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}

int64_t TFile::Size() const {
  struct stat info;
  if (FHandle < 0 || ::fstat(FHandle, &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);
}

int64_t TFile::ReadAt(int64_t position, char* target, int64_t count) const {
  if (FHandle < 0 || position < 0 || count <= 0) return 0;
  int64_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(FHandle, target + done, static_cast<size_t>(count - done), position + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

bool TFile::Write(const char* data, size_t count) {
  if (FHandle < 0 || FReadOnly) return false;
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(FHandle, data + done, count - done, FPosition + static_cast<int64_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Failed();
    if (put == 0) return false;
    done += static_cast<size_t>(put);
  }
  FPosition += static_cast<int64_t>(done);
  if (FWriteBackEarly && FPosition - FWrittenBack >= kWriteBackRun) StartWriteBack();
  return true;
}

void TFile::StartWriteBack() {
  // Only starts the writing; a failure here shows up in the final flush.
  ::sync_file_range(FHandle, FWrittenBack, FPosition - FWrittenBack, SYNC_FILE_RANGE_WRITE);
  FWrittenBack = FPosition;
}

bool TFile::Flush() { return FHandle >= 0 && (::fsync(FHandle) == 0 || Failed()); }

int LastSystemError() { return gLastSystemError; }
void ClearSystemError() { gLastSystemError = 0; }
void SetSystemError(int error) { gLastSystemError = error; }

bool RegisterTempFile(const std::string& fileName) {
  if (fileName.size() >= PATH_MAX) return false;
  const std::lock_guard<std::mutex> held(gTempSlotsLock);
  for (TTempSlot& slot : gTempSlots) {
    if (slot.Taken.exchange(true)) continue;
    std::memcpy(slot.Name, fileName.c_str(), fileName.size() + 1);
    slot.Live = true;
    return true;
  }
  return false;
}

void UnregisterTempFile(const std::string& fileName) {
  const std::lock_guard<std::mutex> held(gTempSlotsLock);
  for (TTempSlot& slot : gTempSlots) {
    if (!slot.Live || fileName != slot.Name) continue;
    slot.Live = false;
    slot.Taken = false;
    return;
  }
}

int MakeTempFile(std::string& pattern) {
  // mkostemp makes the file with O_EXCL at 0600 (O_NOFOLLOW refuses a link even so). A signal
  // between the file's making and its listing would end the program without removing it;
  // signals wait until both are done.
  const TSignalsHeld held;
  const int handle = ::mkostemp(pattern.data(), O_CLOEXEC | O_NOFOLLOW);
  if (handle >= 0) RegisterTempFile(pattern);
  return handle;
}

namespace {

// An anonymous file in folder (O_TMPFILE), private to its owner; -1 with errno set when the
// system or the folder's filesystem makes none.
int OpenAnonymous(const std::string& folder) {
  int handle;
  do {
    handle = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Whether a descriptor can be given a name later: through /proc/self/fd, which the
// unprivileged linkat needs.
bool CanLinkDescriptors() { return ::access("/proc/self/fd", X_OK) == 0; }

bool gAnonymousReplaceFiles = true;
thread_local int gOwnerOnlyDepth = 0;
thread_local TKeptCopy* gKeptCopy = nullptr;  // the innermost of this thread

// Names an open file: through its /proc/self/fd entry, else by the descriptor itself (which
// needs a privilege on most systems). False with errno set; EEXIST when the name is taken.
bool LinkDescriptor(int handle, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(handle, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Twelve letters and digits from the system's random source, for a name no one foresees; the
// library's replaceable source is not used, as a fixed one would give the same name each time.
std::string RandomSuffix() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[12];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<uint64_t> counter{0};
    uint64_t seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ ++counter ^
                    static_cast<uint64_t>(std::clock()) << 20 ^ static_cast<uint64_t>(std::time(nullptr)) << 40;
    for (uint8_t& b : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<uint8_t>(seed >> 56);
    }
  }
  std::string suffix;
  for (uint8_t b : bytes) suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
  return suffix;
}

// The process's file mode creation mask, read without changing it (umask() would change it
// for every thread meanwhile); 077 when the system does not say, so nothing is opened wider.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  return 077;
}

}  // namespace

int MakeNamelessFile(const std::string& folder) {
  int handle = OpenAnonymous(folder);
  if (handle >= 0) return handle;
  std::string pattern = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + ".parvex-XXXXXX";
  handle = MakeTempFile(pattern);
  if (handle < 0) return -1;
  ::unlink(pattern.c_str());
  UnregisterTempFile(pattern);
  return handle;
}

bool SetAnonymousReplaceFiles(bool anonymous) { return std::exchange(gAnonymousReplaceFiles, anonymous); }

TOwnerOnlyFiles::TOwnerOnlyFiles() { ++gOwnerOnlyDepth; }
TOwnerOnlyFiles::~TOwnerOnlyFiles() { --gOwnerOnlyDepth; }

void RemoveTempFilesNow() {
  for (TTempSlot& slot : gTempSlots)
    if (slot.Live) ::unlink(slot.Name);
}

bool FileExists(const std::string& fileName) {
  struct stat info;
  return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int64_t FileSize(const std::string& fileName) {
  struct stat info;
  if (::stat(fileName.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool FileModified(const std::string& fileName, TDateTime& modified) {
  struct stat info;
  if (::stat(fileName.c_str(), &info) != 0) return false;
  std::time_t seconds = info.st_mtim.tv_sec;
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return false;
  modified.Year = local.tm_year + 1900;
  modified.Month = local.tm_mon + 1;
  modified.Day = local.tm_mday;
  modified.Hour = local.tm_hour;
  modified.Minute = local.tm_min;
  modified.Second = local.tm_sec;
  modified.Millisecond = static_cast<int>(info.st_mtim.tv_nsec / 1000000);
  return true;
}

bool DeleteFile(const std::string& fileName) {
  if (!FileExists(fileName) || !Unheld(fileName)) return false;
  return ::unlink(fileName.c_str()) == 0;
}

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a, b;
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TKeptCopy::TKeptCopy() : FTarget(TempFolder() + ".parvex-kept-" + RandomSuffix()), FOuter(gKeptCopy) {
  gKeptCopy = this;
}

TKeptCopy::~TKeptCopy() {
  gKeptCopy = FOuter;
  if (FHandle >= 0) ::close(FHandle);
}

TKeptCopy* TKeptCopy::For(const std::string& target) {
  for (TKeptCopy* kept = gKeptCopy; kept; kept = kept->FOuter)
    if (kept->FTarget == target) return kept;
  return nullptr;
}

bool TKeptCopy::Read(std::string& bytes) const {
  bytes.clear();
  if (FHandle < 0) return errno = EBADF, false;
  struct stat info;
  if (::fstat(FHandle, &info) != 0) return false;
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(FHandle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      bytes.clear();
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

TReplaceFile::TReplaceFile(std::string target) : FTarget(std::move(target)) {
  if (gOwnerOnlyDepth > 0) FModeLimit = 0600;
}

TReplaceFile::~TReplaceFile() {
  if (!FCommitted && !FTempName.empty()) {
    FFile.Close();
    ::unlink(FTempName.c_str());
    UnregisterTempFile(FTempName);
  }
}

bool TReplaceFile::Begin() {
  if (FFile.IsOpen()) return true;
  const std::string folder = FolderOf(FTarget);
  if (TKeptCopy::For(FTarget)) {
    // Kept in memory: no name at any time, not even once complete.
    const int nameless = MakeNamelessFile(folder);
    if (nameless < 0) return Failed();
    return FFile.Adopt(nameless);
  }
  // An anonymous file first: no partial copy is ever seen under a name, and a killed program
  // leaves nothing. Else a private file made anew, used only through its descriptor.
  int handle = gAnonymousReplaceFiles && CanLinkDescriptors() ? OpenAnonymous(folder) : -1;
  if (handle < 0) {
    std::string pattern = folder + ".parvex-XXXXXX";
    handle = MakeTempFile(pattern);
    if (handle < 0) return Failed();
    FTempName = pattern;
  }
  if (!FFile.Adopt(handle)) return false;
  FFile.WriteBackEarly();
  return true;
}

bool TReplaceFile::ApplyTargetMode() {
  // The owner first (a change of owner clears the set-id bits the mode then gives back); it is
  // refused unless the process may make it, and the file then belongs to whoever runs it.
  struct stat info;
  mode_t mode;
  if (::stat(FTarget.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
    const bool otherOwner = info.st_uid != ::geteuid() || info.st_gid != ::getegid();
    if (otherOwner && ::fchown(FFile.Handle(), info.st_uid, info.st_gid) != 0) errno = 0;
  } else {
    mode = 0666 & ~CurrentUmask();
  }
  return ::fchmod(FFile.Handle(), mode & FModeLimit) == 0 || Failed();
}

bool TReplaceFile::LinkOverTarget() {
  const std::string folder = FolderOf(FTarget);
  // There is no linking over a name: the file is linked under a new name of its own, complete
  // and with its final mode, and renamed over the target at once. Signals wait for both, so
  // an interruption never leaves that name behind.
  const TSignalsHeld held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + ".parvex-" + RandomSuffix();
    if (!LinkDescriptor(FFile.Handle(), name)) {
      if (errno == EEXIST) continue;
      return Failed();
    }
    if (::rename(name.c_str(), FTarget.c_str()) != 0) {
      Failed();
      ::unlink(name.c_str());
      return false;
    }
    return true;
  }
  return Failed();
}

bool TReplaceFile::Commit() {
  if (TKeptCopy* kept = TKeptCopy::For(FTarget)) {
    if (FCommitted || !FFile.IsOpen() || !FFile.Flush() || kept->FHandle >= 0) return false;
    const int handle = ::fcntl(FFile.Handle(), F_DUPFD_CLOEXEC, 0);
    if (handle < 0) return Failed();
    kept->FHandle = handle;
    FFile.Close();
    FCommitted = true;
    return true;
  }
  if (FCommitted || !FFile.IsOpen() || !FFile.Flush() || !Unheld(FTarget) || !ApplyTargetMode()) return false;
  // A copy that does not take the target's place goes back to its owner alone until it is removed.
  auto refused = [this] {
    const int error = errno;
    ::fchmod(FFile.Handle(), 0600);
    errno = error;
    return false;
  };
  if (FTempName.empty()) {
    if (!LinkOverTarget()) return refused();
  } else {
    // Off the list before the rename, so an interruption can never remove the renamed target;
    // signals wait for both, so one can never fall between them and leave the file behind.
    const TSignalsHeld held;
    UnregisterTempFile(FTempName);
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) {
      Failed();
      RegisterTempFile(FTempName);
      return refused();
    }
  }
  FFile.Close();
  FCommitted = true;
  return true;
}

}  // namespace platform

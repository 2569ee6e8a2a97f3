#pragma once
// Files for the library: positioned reads and writes, size and modification time, create,
// replace and delete, and the sharing modes the readers and writers ask for, mapped onto
// advisory locks (flock) so that files held by one part of the program are kept from the others:
//   read, all sharing     no lock
//   read, writers out     shared lock (a writer's exclusive lock then fails)
//   read-write exclusive  exclusive lock (any second locked open fails)
// Locks are taken without waiting: an open that cannot get its lock fails at once.
#include <cstdint>
#include <string>

#include "pdf/platform/uPlatform.h"

namespace platform {

// What tells one state of a file's bytes from another: its size and its modification time.
struct TFileStamp {
  int64_t Size = -1;
  int64_t ModifiedNs = 0;  // nanoseconds since the epoch
  bool operator==(const TFileStamp& other) const = default;
};

// Random access to a run of bytes (an open file, or bytes in memory).
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual int64_t Size() const = 0;
  // The stamp of the bytes as they are now; false for a source that has none (memory, which
  // cannot change underneath its reader).
  virtual bool Stamp(TFileStamp& stamp) const {
    (void)stamp;
    return false;
  }
  // Reads up to count bytes at position into target; the number read (0 at the end or on error).
  virtual int64_t ReadAt(int64_t position, char* target, int64_t count) const = 0;
  // Up to count bytes from position, cut at the end; empty outside the source.
  std::string Read(int64_t position, int64_t count) const;
};

// Bytes held in memory, not owned: the caller keeps them alive while the source is used.
class TMemorySource final : public TByteSource {
 public:
  TMemorySource(const char* data, size_t size) : FData(data), FSize(static_cast<int64_t>(size)) {}
  int64_t Size() const override { return FSize; }
  int64_t ReadAt(int64_t position, char* target, int64_t count) const override;

 private:
  const char* FData;
  int64_t FSize;
};

enum class TFileShare : uint8_t {
  ReadShared,          // read only; others may read and write
  ReadDenyWrite,       // read only; other writers locked out
  ReadWriteExclusive,  // read and write; every other locked open fails
};

class TFile final : public TByteSource {
 public:
  TFile() = default;
  ~TFile() override;
  TFile(TFile&& other) noexcept;
  TFile& operator=(TFile&& other) noexcept;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opens an existing file. ReadWriteExclusive falls back to a read-only open under the same
  // exclusive lock when the file may be read but not written (see ReadOnly).
  bool Open(const std::string& fileName, TFileShare share);
  // Creates the file (readable and writable by its owner alone), or empties an existing one, for
  // reading and writing under an exclusive lock. Fails when another open holds a lock on it, and
  // for a symbolic link.
  bool Create(const std::string& fileName);
  // Takes over a descriptor of a new regular file open for reading and writing, under an
  // exclusive lock; the descriptor is closed when this fails.
  bool Adopt(int handle);
  void Close();

  bool IsOpen() const { return FHandle >= 0; }
  // True when a read-write open had to fall back to reading only.
  bool ReadOnly() const { return FReadOnly; }
  int Handle() const { return FHandle; }

  int64_t Size() const override;
  // The file's permission bits (07777 of its mode); 0 when it is not open.
  uint32_t Mode() const;
  bool Stamp(TFileStamp& stamp) const override;
  int64_t ReadAt(int64_t position, char* target, int64_t count) const override;
  // Writes all bytes at the current end of what this object wrote; false on any failure.
  bool Write(const char* data, size_t count);
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  // Bytes written so far through Write.
  int64_t Position() const { return FPosition; }
  // Flushes the written bytes to the disk.
  bool Flush();
  // For a file that will be flushed when complete: starts writing each run of bytes to the
  // disk as soon as it is written, so the final Flush has little left to wait for.
  void WriteBackEarly() { FWriteBackEarly = true; }

 private:
  void StartWriteBack();

  int FHandle = -1;
  bool FReadOnly = false;
  bool FWriteBackEarly = false;
  int64_t FPosition = 0;
  int64_t FWrittenBack = 0;  // bytes whose writing to the disk has been started
};

bool FileExists(const std::string& fileName);
// Size in bytes, or -1 when the file cannot be found.
int64_t FileSize(const std::string& fileName);
// Last modification as local date and time; false when the file cannot be found.
bool FileModified(const std::string& fileName, TDateTime& modified);
// Deletes the file; refused (false) while any locked open holds it, or when it cannot be removed.
bool DeleteFile(const std::string& fileName);
// True when both names lead to the same existing file (same device and inode).
bool SameFile(const std::string& first, const std::string& second);

// The system's reason (errno) for the last file create, write, flush or rename that failed on
// this thread, so a caller can say why; 0 when none failed since ClearSystemError.
int LastSystemError();
void ClearSystemError();
// Makes error this thread's last system error: a failure met by a helper thread (a
// background writer) is reported on the thread that waits for it.
void SetSystemError(int error);

// Temporary files being written, kept where a signal handler can remove them: a program that
// is interrupted calls RemoveTempFilesNow (only async-signal-safe calls) before it exits.
// Register is false when every slot is taken (the file is then only removed the usual way).
bool RegisterTempFile(const std::string& fileName);
void UnregisterTempFile(const std::string& fileName);
// Makes a new file from pattern (a path ending in XXXXXX, which is filled in) and registers it,
// with signals held back in between: made anew (never through a link), readable and writable by
// its owner alone. The open descriptor (close-on-exec), or -1 with errno set.
int MakeTempFile(std::string& pattern);
void RemoveTempFilesNow();
// A new file in folder that no name leads to, readable and writable by its owner alone: an
// anonymous file where the system makes one, else a private file unlinked as soon as it is
// open. Its bytes go when the descriptor closes, however the program ends. The descriptor
// (close-on-exec), or -1 with errno set.
int MakeNamelessFile(const std::string& folder);

// Whether TReplaceFile writes an anonymous file, linked in only when complete (the default,
// where the system allows), or a private named one (the way on systems without anonymous
// files); the setting before.
bool SetAnonymousReplaceFiles(bool anonymous);

// While one lives, the files this thread's TReplaceFile objects make are readable and writable
// by their owner alone, whatever the files they replace allowed: for a copy that is to be read
// back and removed at once (one streamed to standard output).
class TOwnerOnlyFiles {
 public:
  TOwnerOnlyFiles();
  ~TOwnerOnlyFiles();
  TOwnerOnlyFiles(const TOwnerOnlyFiles&) = delete;
  TOwnerOnlyFiles& operator=(const TOwnerOnlyFiles&) = delete;
};

// While one lives, the TReplaceFile of this thread whose target is Target() (a name in the
// temporary folder at which nothing stands) never gives its file a name: it writes an
// anonymous file, and Commit hands that file, complete and flushed, to this object instead of
// putting it anywhere. For a copy wanted in memory, which is then never seen under a name.
class TKeptCopy {
 public:
  TKeptCopy();
  ~TKeptCopy();
  TKeptCopy(const TKeptCopy&) = delete;
  TKeptCopy& operator=(const TKeptCopy&) = delete;

  const std::string& Target() const { return FTarget; }
  // Whether a copy was committed to this object.
  bool Kept() const { return FHandle >= 0; }
  // The committed copy's bytes; false (with errno set) before a commit or when it cannot be read.
  bool Read(std::string& bytes) const;

 private:
  friend class TReplaceFile;
  // The one of this thread that keeps target's copy; none for any other target.
  static TKeptCopy* For(const std::string& target);

  std::string FTarget;
  int FHandle = -1;
  TKeptCopy* FOuter = nullptr;
};

// Writes a new version of a file safely: the bytes go to a temporary file in the target's
// folder, and Commit puts it in the target's place only once all of it is written and flushed.
// Without a successful Commit the temporary file is removed and the target stays as it was.
// The temporary file is readable by its owner alone and, where the system allows, has no name
// until Commit (so an interrupted or killed program leaves nothing). Commit gives the new file
// the mode and, where the system allows, the owner of the one it replaces (a new target: the
// mode the process's umask leaves of 0666), no wider than LimitMode says.
class TReplaceFile {
 public:
  explicit TReplaceFile(std::string target);
  ~TReplaceFile();
  TReplaceFile(const TReplaceFile&) = delete;
  TReplaceFile& operator=(const TReplaceFile&) = delete;

  // The new file's permission bits are at most mode (a decrypted copy is no more open than its
  // source); the limits given add up.
  void LimitMode(uint32_t mode) { FModeLimit &= mode; }
  // Creates the temporary file; false when the folder cannot be written.
  bool Begin();
  TFile& File() { return FFile; }
  // Flushes, then renames over the target; refused while a locked open holds the target.
  bool Commit();
  // The temporary file's name; empty while it has none (an anonymous file).
  const std::string& TempName() const { return FTempName; }

 private:
  // The mode and owner the new file takes, given just before it goes in the target's place.
  bool ApplyTargetMode();
  // Gives the anonymous file a name in the folder and renames it over the target.
  bool LinkOverTarget();

  std::string FTarget;
  std::string FTempName;
  TFile FFile;
  uint32_t FModeLimit = 07777;
  bool FCommitted = false;
};

}  // namespace platform

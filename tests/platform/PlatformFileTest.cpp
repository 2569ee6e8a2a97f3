#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <cstring>

#include "TestSupport.h"
#include "pdf/platform/uPlatformFile.h"

using platform::TFile;
using platform::TFileShare;

namespace {

std::string NewFile(const std::string& tag, const std::string& bytes = "0123456789") {
  std::string path = testsupport::TempDir(tag) + "/f.bin";
  testsupport::WriteFile(path, bytes);
  return path;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The names in a folder.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// The tests that hold for both kinds of temporary file TReplaceFile writes: an anonymous one
// (the default) and a named private one (where the system makes no anonymous files).
class ReplaceFileKinds : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { FBefore = platform::SetAnonymousReplaceFiles(GetParam()); }
  void TearDown() override { platform::SetAnonymousReplaceFiles(FBefore); }
  std::string Tag(const std::string& tag) const { return tag + (GetParam() ? "_anonymous" : "_named"); }

 private:
  bool FBefore = true;
};

INSTANTIATE_TEST_SUITE_P(PlatformFile, ReplaceFileKinds, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& kind) { return kind.param ? "Anonymous" : "Named"; });

}  // namespace

TEST(PlatformFile, SharingModesKeepEachOtherOut) {
  struct {
    TFileShare first, second;
    bool secondOpens;
  } cases[] = {
      {TFileShare::ReadWriteExclusive, TFileShare::ReadWriteExclusive, false},
      {TFileShare::ReadWriteExclusive, TFileShare::ReadDenyWrite, false},
      {TFileShare::ReadWriteExclusive, TFileShare::ReadShared, true},
      {TFileShare::ReadDenyWrite, TFileShare::ReadDenyWrite, true},
      {TFileShare::ReadDenyWrite, TFileShare::ReadWriteExclusive, false},
      {TFileShare::ReadShared, TFileShare::ReadWriteExclusive, true},
  };
  const std::string path = NewFile("share");
  for (const auto& c : cases) {
    TFile first, second;
    ASSERT_TRUE(first.Open(path, c.first));
    EXPECT_EQ(second.Open(path, c.second), c.secondOpens)
        << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
  }
  // A held file can be neither replaced nor deleted by our own writers.
  TFile held;
  ASSERT_TRUE(held.Open(path, TFileShare::ReadDenyWrite));
  TFile writer;
  EXPECT_FALSE(writer.Create(path));
  EXPECT_FALSE(platform::DeleteFile(path));
  EXPECT_EQ(testsupport::ReadFile(path), "0123456789");
  held.Close();
  EXPECT_TRUE(platform::DeleteFile(path));
  EXPECT_FALSE(platform::FileExists(path));
}

TEST(PlatformFile, PositionedReadsWritesAndFacts) {
  const std::string path = NewFile("rw", "");
  TFile file;
  ASSERT_TRUE(file.Create(path));
  ASSERT_TRUE(file.Write("hello "));
  ASSERT_TRUE(file.Write(std::string("world")));
  EXPECT_EQ(file.Position(), 11);
  EXPECT_EQ(file.Size(), 11);
  EXPECT_EQ(file.Read(6, 100), "world");
  EXPECT_EQ(file.Read(11, 1), "");
  EXPECT_EQ(file.Read(-1, 3), "");
  file.Close();
  EXPECT_EQ(platform::FileSize(path), 11);
  platform::TDateTime modified;
  EXPECT_TRUE(platform::FileModified(path, modified));
  EXPECT_GE(modified.Year, 2020);
  EXPECT_EQ(platform::FileSize(path + ".absent"), -1);
  EXPECT_FALSE(platform::FileModified(path + ".absent", modified));
  EXPECT_FALSE(file.Open(path + ".absent", TFileShare::ReadShared));
  EXPECT_FALSE(file.Open(testsupport::TempDir("rw_folder"), TFileShare::ReadShared));  // a folder is no file
  // Nor is a named pipe; opening one for reading is refused at once instead of waiting for a writer.
  const std::string pipe = testsupport::TempDir("rw_pipe") + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(file.Open(pipe, TFileShare::ReadShared));
  EXPECT_FALSE(file.Open(pipe, TFileShare::ReadDenyWrite));
}

TEST_P(ReplaceFileKinds, ReplaceCommitsWholeOrLeavesTheTargetAlone) {
  const std::string target = NewFile(Tag("replace"), "old");
  {
    platform::TReplaceFile replace(target);
    ASSERT_TRUE(replace.Begin());
    ASSERT_TRUE(replace.File().Write("new bytes"));
    // Not committed: the temporary file goes, the target stays.
  }
  EXPECT_EQ(testsupport::ReadFile(target), "old");
  {
    TFile holder;
    ASSERT_TRUE(holder.Open(target, TFileShare::ReadDenyWrite));
    platform::TReplaceFile replace(target);
    ASSERT_TRUE(replace.Begin());
    ASSERT_TRUE(replace.File().Write("new bytes"));
    EXPECT_FALSE(replace.Commit());  // the target is held
  }
  EXPECT_EQ(testsupport::ReadFile(target), "old");
  platform::TReplaceFile replace(target);
  ASSERT_TRUE(replace.Begin());
  std::string temp = replace.TempName();
  ASSERT_TRUE(replace.File().Write("new bytes"));
  ASSERT_TRUE(replace.Commit());
  EXPECT_EQ(testsupport::ReadFile(target), "new bytes");
  EXPECT_FALSE(platform::FileExists(temp));
  // No temporary file is left in the folder.
  std::string listing;
  testsupport::Run("ls -A " + testsupport::Quote(target.substr(0, target.rfind('/'))), &listing);
  EXPECT_EQ(listing, "f.bin\n");
}

// What an interrupted program removes: the temporary file of a replacement under way, never
// a target it was renamed to.
TEST_P(ReplaceFileKinds, InterruptRemovesLiveTemporaryFilesOnly) {
  const std::string target = NewFile(Tag("replace_interrupt"), "old");
  {
    platform::TReplaceFile replace(target);
    ASSERT_TRUE(replace.Begin());
    ASSERT_TRUE(replace.File().Write("new"));
    platform::RemoveTempFilesNow();
    EXPECT_FALSE(platform::FileExists(replace.TempName()));
  }
  EXPECT_EQ(testsupport::ReadFile(target), "old");
  platform::TReplaceFile replace(target);
  ASSERT_TRUE(replace.Begin());
  ASSERT_TRUE(replace.File().Write("new"));
  ASSERT_TRUE(replace.Commit());
  platform::RemoveTempFilesNow();
  EXPECT_EQ(testsupport::ReadFile(target), "new");
  // A write the system refuses leaves its reason.
  platform::ClearSystemError();
  platform::TReplaceFile nowhere("/nonexistent-folder/f.bin");
  EXPECT_FALSE(nowhere.Begin());
  EXPECT_EQ(platform::LastSystemError(), ENOENT);
}

// Over a target every user may read and write, the bytes being written are in a file of the
// writer's alone, with no name at all where the system allows; the target's mode and owner
// come to the new file only with the commit.
TEST_P(ReplaceFileKinds, ThePartialFileIsPrivateUntilCommit) {
  const std::string target = NewFile(Tag("replace_private"), "old");
  const std::string folder = FolderOf(target);
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
  }
  platform::TReplaceFile replace(target);
  ASSERT_TRUE(replace.Begin());
  ASSERT_TRUE(replace.File().Write("the decrypted bytes"));
  struct stat held {};
  ASSERT_EQ(::fstat(replace.File().Handle(), &held), 0);
  EXPECT_EQ(held.st_mode & 07777, 0600u);
  EXPECT_EQ(held.st_uid, ::geteuid());
  if (GetParam()) {
    EXPECT_EQ(Names(folder), std::set<std::string>{"f.bin"});
  } else {
    const std::string temp = replace.TempName();
    ASSERT_EQ(temp.rfind(folder + "/.parvex-", 0), 0u) << temp;
    EXPECT_EQ(Names(folder), (std::set<std::string>{"f.bin", temp.substr(folder.size() + 1)}));
    EXPECT_EQ(StatOf(temp).st_mode & 07777, 0600u);
    EXPECT_EQ(StatOf(temp).st_ino, held.st_ino);
  }
  ASSERT_TRUE(replace.Commit());
  EXPECT_EQ(testsupport::ReadFile(target), "the decrypted bytes");
  const struct stat after = StatOf(target);
  EXPECT_EQ(after.st_ino, held.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  if (root) {
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
  }
  EXPECT_EQ(Names(folder), std::set<std::string>{"f.bin"});
}

// The new file's mode: the target's, or what the umask leaves of 0666 for a new one, cut to
// the limit given (a decrypted copy's source mode) and to the owner alone while a
// TOwnerOnlyFiles lives.
TEST(PlatformFile, ReplacedFileTakesTheTargetsModeNoWiderThanItsLimit) {
  struct {
    const char* Name;
    int TargetMode;  // -1: no target yet
    uint32_t Limit;
    bool OwnerOnly;
    uint32_t Expected;
  } cases[] = {
      {"kept", 0640, 07777, false, 0640},
      {"kept wide", 0666, 07777, false, 0666},
      {"limited", 0666, 0600, false, 0600},
      {"limited in part", 0664, 0640, false, 0640},
      {"new", -1, 07777, false, 0644},
      {"new, limited", -1, 0600, false, 0600},
      {"new, owner only", -1, 07777, true, 0600},
      {"replacing, owner only", 0666, 07777, true, 0600},
  };
  const mode_t mask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = testsupport::TempDir(std::string("replace_mode_") + std::to_string(&c - cases)) + "/f.bin";
    if (c.TargetMode >= 0) {
      testsupport::WriteFile(target, "old");
      ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.TargetMode)), 0);
    }
    std::optional<platform::TOwnerOnlyFiles> ownerOnly;
    if (c.OwnerOnly) ownerOnly.emplace();
    platform::TReplaceFile replace(target);
    replace.LimitMode(c.Limit);
    ASSERT_TRUE(replace.Begin());
    ASSERT_TRUE(replace.File().Write("new"));
    ASSERT_TRUE(replace.Commit());
    EXPECT_EQ(StatOf(target).st_mode & 07777, c.Expected);
  }
  ::umask(mask);
}

// A writer killed while it writes (no handler can run) leaves no partial file.
TEST(PlatformFile, AKilledWriterLeavesNothing) {
  const std::string target = NewFile("replace_killed", "old");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::TReplaceFile replace(target);
    if (!replace.Begin() || !replace.File().Write(std::string(1 << 20, 'x'))) ::_exit(1);
    if (::write(ready[1], "w", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(Names(FolderOf(target)), std::set<std::string>{"f.bin"});
  EXPECT_EQ(testsupport::ReadFile(target), "old");
}

// A file the library creates by name (a document's swap file, which holds the text of its
// objects) is its owner's alone, and a link planted at the name is not followed.
TEST(PlatformFile, CreatedFilesAreTheOwnersAloneAndNoLinkIsFollowed) {
  const std::string folder = testsupport::TempDir("create_private");
  const mode_t mask = ::umask(022);
  TFile file;
  ASSERT_TRUE(file.Create(folder + "/swap"));
  EXPECT_EQ(file.Mode(), 0600u);
  file.Close();
  const std::string elsewhere = folder + "/elsewhere";
  testsupport::WriteFile(elsewhere, "kept");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/link").c_str()), 0);
  EXPECT_FALSE(file.Create(folder + "/link"));
  EXPECT_EQ(testsupport::ReadFile(elsewhere), "kept");
  ::umask(mask);
}

// A file with no name: private, readable and writable through its descriptor, and nothing in
// its folder.
TEST(PlatformFile, NamelessFilesShowNoName) {
  const std::string folder = testsupport::TempDir("nameless");
  const int handle = platform::MakeNamelessFile(folder);
  ASSERT_GE(handle, 0) << std::strerror(errno);
  struct stat info {};
  ASSERT_EQ(::fstat(handle, &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(::write(handle, "abc", 3), 3);
  char back[3] = {};
  EXPECT_EQ(::pread(handle, back, 3, 0), 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  EXPECT_TRUE(Names(folder).empty());
  ::close(handle);
  EXPECT_LT(platform::MakeNamelessFile(folder + "/absent"), 0);
}

TEST(PlatformFile, MadeTemporaryFilesAreListedForRemoval) {
  std::string pattern = testsupport::TempDir("make_temp") + "/t-XXXXXX";
  const int handle = platform::MakeTempFile(pattern);
  ASSERT_GE(handle, 0);
  ::close(handle);
  EXPECT_TRUE(platform::FileExists(pattern));
  platform::RemoveTempFilesNow();
  EXPECT_FALSE(platform::FileExists(pattern));
  platform::UnregisterTempFile(pattern);
}

// As many files as a program writes at once on every thread it may run copies on (the batch
// command's most) are removed when it is interrupted, each listed by its own thread.
TEST(PlatformFile, TemporaryFilesOfManyThreadsAreAllListedForRemoval) {
  const std::string folder = testsupport::TempDir("make_temp_threads");
  constexpr int kThreads = 256;
  std::vector<std::string> names(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      std::string pattern = folder + "/t" + std::to_string(i) + "-XXXXXX";
      const int handle = platform::MakeTempFile(pattern);
      if (handle >= 0) ::close(handle);
      names[static_cast<size_t>(i)] = pattern;
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& name : names) ASSERT_TRUE(platform::FileExists(name)) << name;
  platform::RemoveTempFilesNow();
  for (const std::string& name : names) EXPECT_FALSE(platform::FileExists(name)) << name;
  threads.clear();
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { platform::UnregisterTempFile(names[static_cast<size_t>(i)]); });
  for (std::thread& thread : threads) thread.join();
  // Every slot is free again.
  std::string pattern = folder + "/again-XXXXXX";
  const int handle = platform::MakeTempFile(pattern);
  ASSERT_GE(handle, 0);
  ::close(handle);
  platform::RemoveTempFilesNow();
  EXPECT_FALSE(platform::FileExists(pattern));
  platform::UnregisterTempFile(pattern);
}

TEST(PlatformFile, SameFileFollowsLinks) {
  const std::string path = NewFile("same");
  const std::string other = NewFile("same_other");
  const std::string link = path + ".link";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  EXPECT_TRUE(platform::SameFile(path, link));
  EXPECT_TRUE(platform::SameFile(path, path.substr(0, path.rfind('/')) + "/./f.bin"));
  EXPECT_FALSE(platform::SameFile(path, other));
  EXPECT_FALSE(platform::SameFile(path, path + ".absent"));
}

namespace {

// Sets $TMPDIR while it lives.
struct TTempFolderIs {
  std::optional<std::string> Old;
  explicit TTempFolderIs(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) Old = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TTempFolderIs() { Old ? ::setenv("TMPDIR", Old->c_str(), 1) : ::unsetenv("TMPDIR"); }
};

}  // namespace

// A copy kept in memory is written, committed and read without a name ever standing in the
// folder (watched for every name made or moved in); other targets are replaced as usual.
TEST(PlatformFile, AKeptCopyNeverHasAName) {
  const std::string folder = testsupport::TempDir("kept_copy");
  const TTempFolderIs temp(folder);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  std::string bytes;
  {
    platform::TKeptCopy kept;
    EXPECT_EQ(kept.Target().rfind(folder + "/", 0), 0u);
    EXPECT_FALSE(kept.Read(bytes));
    platform::TReplaceFile file(kept.Target());
    ASSERT_TRUE(file.Begin());
    ASSERT_TRUE(file.File().Write("secret text"));
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(kept.Kept());
    ASSERT_TRUE(kept.Read(bytes));
    EXPECT_FALSE(platform::FileExists(kept.Target()));
  }
  EXPECT_EQ(bytes, "secret text");
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a name was made in the folder";
  EXPECT_TRUE(Names(folder).empty());
  {
    platform::TKeptCopy kept;
    platform::TReplaceFile other(folder + "/other.bin");
    ASSERT_TRUE(other.Begin());
    ASSERT_TRUE(other.File().Write("plain"));
    ASSERT_TRUE(other.Commit());
    EXPECT_FALSE(kept.Kept());
  }
  EXPECT_EQ(testsupport::ReadFile(folder + "/other.bin"), "plain");
  ::close(watch);
}

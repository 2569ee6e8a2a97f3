// The C++ interface <parvex/parvex.hpp>, through the shared library that exports it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "parvex/parvex.hpp"

namespace {

namespace fs = std::filesystem;

// PARVEX_TEST_DATA is given by the build; both files below are only read, never written.
const fs::path kData = PARVEX_TEST_DATA;
const fs::path kPlain = kData / "da_classic.pdf";  // two pages, not encrypted
const fs::path kAes256 = kData / "aes_r6.pdf";     // user "user", owner "owner"

// The process id keeps parallel runs apart. Emptying the folder first stops fs::copy_file, which
// fails on an existing target, from tripping over a leftover copy.
fs::path WorkDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("parvex-cpp-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Reads the whole file; a file that cannot be opened gives empty bytes rather than an error.
parvex::Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return parvex::Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed before the statement ends.
void WriteBytes(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A non-ASCII user password, with modifying and high-quality printing denied; the other rights
// keep their defaults.
parvex::Protection Locked(parvex::Strength strength = parvex::Strength::aes_256) {
  parvex::Protection protection;
  protection.user_password = "üser";
  protection.owner_password = "owner";
  protection.strength = strength;
  protection.rights.modify = false;
  protection.rights.print_high_quality = false;
  return protection;
}

TEST(CppInterface, OpensAFileAndGivesItsFacts) {
  const parvex::Document plain = parvex::Document::open(kPlain);
  const parvex::Facts& facts = plain.facts();
  EXPECT_EQ(facts.pages, 2);
  EXPECT_FALSE(facts.encrypted);
  EXPECT_EQ(facts.size, fs::file_size(kPlain));
  EXPECT_EQ(facts.print, "full");
  EXPECT_EQ(facts.modify, true);
  // Page width and height are optional; both must be there for a plain file.
  ASSERT_TRUE(facts.page_width && facts.page_height);
  EXPECT_GT(*facts.page_width, 0);
  EXPECT_NE(facts.json.find("\"schema\""), std::string::npos);

  // Without a password the facts still say encrypted and that a password is needed, but the page
  // count stays empty.
  const parvex::Facts locked = parvex::Document::open(kAes256).facts();
  EXPECT_TRUE(locked.encrypted);
  EXPECT_TRUE(locked.needs_password);
  EXPECT_FALSE(locked.pages);
  // Opening with the owner password fills in the key facts and the page count that stayed empty
  // above.
  const parvex::Facts opened = parvex::Document::open(kAes256, "owner").facts();
  EXPECT_EQ(opened.password_kind, "owner");
  EXPECT_EQ(opened.key_bits, 256);
  EXPECT_EQ(opened.revision, 6);
  EXPECT_EQ(opened.method, "AES");
  EXPECT_TRUE(opened.pages.has_value());
}

// Protect, unprotect and change protection, each from a path and from bytes, each to a path and
// to bytes; every copy is read back through the interface.
class CppCopies : public testing::TestWithParam<parvex::Strength> {};

TEST_P(CppCopies, ProtectUnprotectAndChangeProtectionByPathAndBytes) {
  // The strength's numeric value keeps each parameter's folder apart.
  const fs::path dir = WorkDir("copies-" + std::to_string(static_cast<int>(GetParam())));
  const parvex::Document plain = parvex::Document::open(kPlain);
  const fs::path lockedPath = dir / "locked.pdf";
  plain.protect(Locked(GetParam()), lockedPath);
  // protect without a path hands the copy back as bytes; both copies must read back alike.
  const parvex::Bytes lockedBytes = parvex::Document::open(ReadBytes(kPlain)).protect(Locked(GetParam()));

  for (const parvex::Bytes& locked : {ReadBytes(lockedPath), lockedBytes}) {
    const parvex::Document byUser = parvex::Document::open(locked, "üser");
    EXPECT_TRUE(byUser.facts().encrypted);
    EXPECT_EQ(byUser.facts().pages, 2);
    EXPECT_EQ(byUser.facts().modify, false);
    // Revision 2 (40-bit RC4) has no low-quality printing of its own.
    EXPECT_EQ(byUser.facts().print, GetParam() == parvex::Strength::rc4_40 ? "full" : "low");
    // verify answers owner for the owner password, and incorrect for a string that matches neither
    // password.
    EXPECT_EQ(byUser.verify("owner"), parvex::PasswordKind::owner);
    EXPECT_EQ(byUser.verify("nobody"), parvex::PasswordKind::incorrect);

    // unprotect without a path returns the plain copy's bytes.
    const parvex::Bytes opened = byUser.unprotect();
    EXPECT_FALSE(parvex::Document::open(opened).facts().encrypted);
    EXPECT_EQ(parvex::Document::open(opened).facts().pages, 2);

    // No owner password and default rights, so the changed copy allows modifying again, and at
    // AES-128 its key is 128 bits.
    parvex::Protection again;
    again.user_password = "new";
    again.strength = parvex::Strength::aes_128;
    const parvex::Document changed = parvex::Document::open(byUser.change_protection(again), "new");
    EXPECT_EQ(changed.facts().key_bits, 128);
    EXPECT_EQ(changed.facts().modify, true);
    // The old user password no longer opens the changed copy.
    EXPECT_THROW(parvex::Document::open(byUser.change_protection(again), "üser"), parvex::WrongPassword);
  }
  // unprotect and change_protection again, this time by the owner password and to paths; the
  // changed copy, reopened by the user password, reports "user".
  const parvex::Document byOwner = parvex::Document::open(lockedPath, "owner");
  byOwner.unprotect(dir / "opened.pdf");
  EXPECT_FALSE(parvex::Document::open(dir / "opened.pdf").facts().encrypted);
  byOwner.change_protection(Locked(), dir / "changed.pdf");
  EXPECT_EQ(parvex::Document::open(dir / "changed.pdf", "üser").facts().password_kind, "user");
  // verify on a file without encryption says so, whatever the password.
  EXPECT_EQ(plain.verify("x"), parvex::PasswordKind::not_encrypted);
}

// Every strength, including 40-bit RC4, whose print right differs above.
INSTANTIATE_TEST_SUITE_P(Strengths, CppCopies,
                         testing::Values(parvex::Strength::aes_256, parvex::Strength::aes_128,
                                         parvex::Strength::rc4_128, parvex::Strength::rc4_40));

TEST(CppInterface, SetsUnicodeInformationAndRemovesEntries) {
  const fs::path dir = WorkDir("info");
  const fs::path copy = dir / "copy.pdf";
  fs::copy_file(kPlain, copy);
  // The document writes over the very file it was opened from.
  parvex::Document::open(copy).set_info({{"Title", "Привет"}, {"Author", "Ann"}}, copy);
  const parvex::Facts facts = parvex::Document::open(copy).facts();
  EXPECT_EQ(facts.title, "Привет");
  EXPECT_EQ(facts.author, "Ann");
  // std::nullopt removes an entry; the others are kept.
  const parvex::Bytes removed = parvex::Document::open(copy).set_info({{"Author", std::nullopt}});
  EXPECT_FALSE(parvex::Document::open(removed).facts().author);
  EXPECT_EQ(parvex::Document::open(removed).facts().title, "Привет");
  // Opened by the user password, not the owner one, set_info throws.
  EXPECT_THROW(parvex::Document::open(kAes256, "user").set_info({{"Title", "x"}}, dir / "x.pdf"), parvex::Error);
}

TEST(CppInterface, AWrongPasswordThrowsWrongPasswordAndWritesNothing) {
  const fs::path dir = WorkDir("wrong");
  EXPECT_THROW(parvex::Document::open(kAes256, "nobody"), parvex::WrongPassword);
  // Opening succeeds; the missing password only shows when a copy is asked for.
  const parvex::Document locked = parvex::Document::open(kAes256);  // no password: facts only
  try {
    locked.unprotect(dir / "out.pdf");
    FAIL() << "a copy without the password";
  } catch (const parvex::WrongPassword& error) {
    EXPECT_EQ(error.code(), 404);
    EXPECT_NE(std::string(error.what()), "");
  }
  // The refused copy leaves no file behind.
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

TEST(CppInterface, DamagedAndMissingFilesThrowTheirKinds) {
  const fs::path dir = WorkDir("damaged");
  // A header and an end marker with nothing between them to read.
  const std::string junk = "%PDF-1.4\nthis is no PDF at all\n%%EOF\n";
  WriteBytes(dir / "junk.pdf", junk);
  EXPECT_THROW(parvex::Document::open(dir / "junk.pdf"), parvex::Damaged);
  EXPECT_THROW(parvex::Document::open(parvex::Bytes(junk.begin(), junk.end())), parvex::Damaged);
  try {
    parvex::Document::open(dir / "none.pdf");
    FAIL() << "a missing file opened";
  } catch (const parvex::IoError& error) {
    EXPECT_NE(std::string(error.what()).find("none.pdf"), std::string::npos);
  }
  // The system's reason of a file that cannot be written.
  try {
    parvex::Document::open(kPlain).protect(Locked(), dir / "no-such-folder" / "out.pdf");
    FAIL() << "a copy into a missing folder";
  } catch (const parvex::IoError& error) {
    EXPECT_TRUE(error.system_error()) << error.what();
  }
  parvex::Protection bad = Locked(parvex::Strength::rc4_128);
  bad.user_password = "日本";  // no PDFDocEncoding for RC4
  EXPECT_THROW(parvex::Document::open(kPlain).protect(bad), parvex::InvalidArgument);
}

TEST(CppInterface, AProgressThatAnswersFalseCancelsAndLeavesTheOutputAlone) {
  const fs::path dir = WorkDir("cancel");
  const fs::path out = dir / "out.pdf";
  // The output already holds "kept", to show that a cancelled copy leaves it untouched.
  WriteBytes(out, "kept");
  const parvex::Document plain = parvex::Document::open(kPlain);
  std::vector<int> seen;
  // The comma operator records the percent and then answers false, so the first report cancels and
  // exactly one is seen.
  EXPECT_THROW(plain.protect(Locked(), out, [&](int percent) { return seen.push_back(percent), false; }),
               parvex::Cancelled);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(ReadBytes(out), parvex::Bytes({'k', 'e', 'p', 't'}));
  // Cancelling a copy to bytes throws the same way.
  EXPECT_THROW(parvex::Document::open(ReadBytes(kAes256), "user").unprotect([](int) { return false; }),
               parvex::Cancelled);
  // Going on to the end reports 100.
  seen.clear();
  // The file written after a full run opens by the owner password as encrypted.
  plain.protect(Locked(), out, [&](int percent) { return seen.push_back(percent), true; });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(parvex::Document::open(out, "owner").facts().encrypted);
}

TEST(CppInterface, TwoThreadsWorkOnTwoDocumentsAtOnce) {
  const fs::path dir = WorkDir("threads");
  std::vector<std::string> failures(2);
  // Each thread opens its own document and writes only its own slot of failures, so nothing is
  // shared but the library.
  auto work = [&](int index) {
    try {
      // Both are opened with "user", the AES-256 file's user password; thread 0 protects five
      // times, and thread 1 unprotects five times.
      const parvex::Document source = parvex::Document::open(index == 0 ? kPlain : kAes256, "user");
      for (int round = 0; round < 5; ++round) {
        const parvex::Bytes copy = index == 0 ? source.protect(Locked()) : source.unprotect();
        // A protected copy opens by the owner password of Locked, and a plain one by an empty
        // password.
        const parvex::Document back = parvex::Document::open(copy, index == 0 ? "owner" : "");
        if (back.facts().encrypted != (index == 0)) failures[index] = "round " + std::to_string(round);
      }
    } catch (const parvex::Error& error) {
      failures[index] = error.what();
    }
  };
  std::thread first(work, 0), second(work, 1);
  first.join();
  second.join();
  // Both slots are still empty: no round failed and nothing threw.
  EXPECT_EQ(failures, std::vector<std::string>(2));
}

// PARVEX_VERSION comes from the build, so the library and the package must agree.
TEST(CppInterface, VersionIsThePackagesVersion) { EXPECT_EQ(parvex::version(), PARVEX_VERSION); }

}  // namespace

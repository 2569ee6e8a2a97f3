#pragma once
// Helpers shared by the test programs: fixture paths, file reading, and running peer tools.
#include <map>
#include <string>

namespace testsupport {

// Absolute path of a fixture of tests/data, in a copy private to this test process (the
// library locks the files it opens, and ctest runs test programs side by side).
std::string DataPath(const std::string& name);
// A fixture's file name without its extension, for naming the cases of a parameterised test.
std::string FixtureName(const std::string& name);

// Whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

// A fresh empty folder for one test, removed by nobody (under the build tree's tmp).
std::string TempDir(const std::string& tag);

// A fresh folder under the system's temporary folder that every user may enter, removed with
// this object: for a test that runs something as another user, who may not be able to enter
// the build tree (a checkout in a folder of mode 0700).
class TSharedFolder {
 public:
  explicit TSharedFolder(const std::string& tag);
  ~TSharedFolder();
  TSharedFolder(const TSharedFolder&) = delete;
  TSharedFolder& operator=(const TSharedFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// True when the program is found on PATH.
bool HaveTool(const std::string& program);

// Runs a shell command; stdout goes to *out when given. Returns the exit status (or -1).
int Run(const std::string& command, std::string* out = nullptr);

// Quotes one argument for the shell.
std::string Quote(const std::string& arg);

// A person of certificate security, made by the openssl tool in dir: a self-signed RSA
// certificate, its unencrypted PEM key, and both in a PKCS#12 file sealed with passphrase.
// Files empty when openssl failed.
struct Recipient {
  std::string KeyFile, CertificateFile, Pkcs12File;
};
Recipient MakeRecipient(const std::string& dir, const std::string& name, const std::string& passphrase);

// The value on the line "label: value" of a report (leading blanks dropped); "(none)" when
// no line has that label.
std::string ReportField(const std::string& report, const std::string& label);

// Text with every run of white space made one space (and one after the last word).
std::string Words(const std::string& text);
// A manual page (man(7) markup) as man shows it, without hyphenation, as Words; warnings gets
// what groff says of the markup. Empty when groff or man is missing.
std::string ManualWords(const std::string& page, std::string& warnings);
// A field of pdfinfo's report on a file ("Pages", "Title", ...), opened with the password as
// owner or user password; "(none)" when pdfinfo does not show it.
std::string PdfInfoField(const std::string& file, const std::string& field, const std::string& password = "");

// True when every object of first is in second with the same value, as pikepdf reads both
// (tests/support/same_objects.py); infoMayChange lists the information keys that may differ.
// The script's report goes to *report when given.
bool SameObjects(const std::string& first, const std::string& firstPassword, const std::string& second,
                 const std::string& secondPassword, const std::string& infoMayChange = "",
                 std::string* report = nullptr);
// True when the system's Python has pikepdf.
bool HavePikepdf();

// pikepdf's reading of each text-string entry of a file's /Info, by key without the solidus
// (tests/support/info_strings.py).
struct PeerString {
  std::string Text;      // decoded, UTF-8
  std::string Stored;    // the bytes in the file
  std::string Expected;  // the bytes of the narrowest form for Text: PDFDocEncoding, else UTF-16BE
};
std::map<std::string, PeerString> InfoStrings(const std::string& file);

}  // namespace testsupport

// Skips the current test with a message when a peer tool is missing.
#define REQUIRE_TOOL(name)                                             \
  do {                                                                 \
    if (!testsupport::HaveTool(name)) GTEST_SKIP() << name " not found"; \
  } while (0)

/*
 * Gives the test programs fixture paths, whole-file reading and writing, scratch folders, and a
 * way to run shell tools and read what they print. DataPath hands out paths inside a per-process
 * copy of the data folder, built by a function-local static on the first call and removed when
 * statics are destroyed at exit. Every peer tool (openssl, groff, man, pdfinfo, the Python
 * scripts) goes through Run, which captures stdout through popen and turns the wait status into an
 * exit code. Quote wraps each argument so that paths and passwords reach the shell as single
 * words, and ReportField and InfoStrings parse what the tools print.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The fixtures as this test process sees them: a private copy of the data folder, made on first
// use and removed at exit. The library locks the files it opens (a direct-access handle locks
// out every other open), so test programs that ctest runs side by side must not share them.
class TPrivateData {
 public:
  TPrivateData() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Named by the process id so test programs run side by side get separate copies; removing
    // first drops a copy left by an earlier process that had the same id.
    FDir = fs::path(PARVEX_BINARY_DIR) / "test-tmp" / ("data-" + std::to_string(::getpid()));
    fs::remove_all(FDir, ec);
    fs::create_directories(FDir, ec);
    // Each call with an error_code resets it on success, so ec here reflects the copy alone; a
    // failed create_directories also makes the copy fail.
    fs::copy(PARVEX_TEST_DATA, FDir, fs::copy_options::recursive, ec);
    // FOwned stays false on this path, so the destructor never deletes the shared data folder.
    if (ec) FDir = PARVEX_TEST_DATA;  // no room for a copy: the shared folder serves
    else FOwned = true;
  }
  ~TPrivateData() {
    std::error_code ec;
    if (FOwned) std::filesystem::remove_all(FDir, ec);
  }
  std::string Path(const std::string& name) const { return (FDir / name).string(); }

 private:
  std::filesystem::path FDir;
  bool FOwned = false;
};

}  // namespace

std::string DataPath(const std::string& name) {
  // A function-local static: built on the first call, with initialisation guarded by the language,
  // and destroyed at normal exit, which removes the copy.
  static const TPrivateData data;
  return data.Path(name);
}

// Cuts at the first dot: "app_plain.pdf" gives "app_plain", "a.b.pdf" gives "a", and a name
// without a dot comes back whole.
std::string FixtureName(const std::string& name) { return name.substr(0, name.find('.')); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads the same as an empty one.
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

std::string TempDir(const std::string& tag) {
  namespace fs = std::filesystem;
  // Unlike DataPath's folder, the name holds no process id unless the caller puts one in the tag;
  // the removal empties a folder left by an earlier run.
  fs::path dir = fs::path(PARVEX_BINARY_DIR) / "test-tmp" / tag;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

TSharedFolder::TSharedFolder(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp replaces the six X's in place to make a unique name.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvex-" + tag + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
  ::chmod(pattern.c_str(), 0755);
  FPath = pattern;
}

TSharedFolder::~TSharedFolder() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

Recipient MakeRecipient(const std::string& dir, const std::string& name, const std::string& passphrase) {
  Recipient person{dir + "/" + name + ".key", dir + "/" + name + ".crt", dir + "/" + name + ".p12"};
  // The pkcs12 step runs only when the req step succeeded; -nodes leaves the PEM key unencrypted,
  // and the certificate is valid for two days.
  const bool made =
      Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + Quote(person.KeyFile) +
          " -out " + Quote(person.CertificateFile) + " 2>/dev/null") == 0 &&
      Run("openssl pkcs12 -export -passout " + Quote("pass:" + passphrase) + " -inkey " + Quote(person.KeyFile) +
          " -in " + Quote(person.CertificateFile) + " -out " + Quote(person.Pkcs12File)) == 0;
  // On failure all three paths are empty, so a caller can test CertificateFile.
  return made ? person : Recipient();
}

bool HaveTool(const std::string& program) {
  return Run("command -v " + Quote(program) + " >/dev/null 2>&1") == 0;
}

int Run(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  if (status == -1) return -1;
  // A child killed by a signal gives -1, the same as a command that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Words(const std::string& text) {
  std::string flat;
  std::istringstream in(text);
  // Extraction skips all white space: "a  b\n" becomes "a b ".
  for (std::string word; in >> word;) flat += word + " ";
  return flat;
}

std::string ManualWords(const std::string& page, std::string& warnings) {
  if (!HaveTool("groff") || !HaveTool("man")) return "";
  const std::string file = TempDir("manual-page-" + std::to_string(::getpid())) + "/page.1";
  WriteFile(file, page);
  // -z throws the formatted output away and 2>&1 sends groff's stderr into warnings, so warnings
  // holds only the messages.
  Run("groff -man -ww -z -Tutf8 " + Quote(file) + " 2>&1", &warnings);
  std::string shown;
  // The wide MANWIDTH and --nh --nj keep man from breaking, hyphenating or justifying words; Words
  // then folds whatever layout is left.
  Run("MANWIDTH=200 man --nh --nj -E ascii -l " + Quote(file) + " 2>/dev/null", &shown);
  return Words(shown);
}

std::string Quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) {
    // A single quote closes the quoting, adds an escaped quote and reopens: it's becomes
    // 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::string ReportField(const std::string& report, const std::string& label) {
  // The leading newline lets a label on the first line match like any other, and "\nlabel:" only
  // matches at the start of a line.
  const std::string all = "\n" + report;
  const size_t at = all.find("\n" + label + ":");
  if (at == std::string::npos) return "(none)";
  const size_t end = std::min(all.find('\n', at + 1), all.size());
  // Starts past the newline, the label and the colon, then skips blanks; for "\nPages:    3\n" and
  // "Pages" the value is "3", and a blank value gives "" through the clamp to end.
  const size_t start = std::min(all.find_first_not_of(' ', at + label.size() + 2), end);
  return all.substr(start, end - start);
}

std::string PdfInfoField(const std::string& file, const std::string& field, const std::string& password) {
  std::string out;
  const std::string pw = Quote(password);
  // The same password is offered as owner and user password; with stderr discarded, a file pdfinfo
  // cannot open gives "(none)" for every field.
  Run("pdfinfo -opw " + pw + " -upw " + pw + " " + Quote(file) + " 2>/dev/null", &out);
  return ReportField(out, field);
}

bool SameObjects(const std::string& first, const std::string& firstPassword, const std::string& second,
                 const std::string& secondPassword, const std::string& infoMayChange, std::string* report) {
  // The script is found beside the fixture folder named by PARVEX_TEST_DATA, not inside DataPath's
  // copy.
  std::string command = "/usr/bin/python3 " + Quote(std::string(PARVEX_TEST_DATA) + "/../support/same_objects.py") +
                        " " + Quote(first) + " " + Quote(firstPassword) + " " + Quote(second) + " " +
                        Quote(secondPassword);
  if (!infoMayChange.empty()) command += " --info-may-change " + Quote(infoMayChange);
  std::string out;
  // stderr is merged so the report holds the script's messages; only exit status 0 counts as the
  // same.
  const bool same = Run(command + " 2>&1", &out) == 0;
  if (report) *report = out;
  return same;
}

bool HavePikepdf() { return Run("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") == 0; }

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Two hex digits make one byte; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

std::map<std::string, PeerString> InfoStrings(const std::string& file) {
  std::string out;
  const int rc =
      Run("/usr/bin/python3 " + Quote(std::string(PARVEX_TEST_DATA) + "/../support/info_strings.py") + " " + Quote(file),
          &out);
  std::map<std::string, PeerString> strings;
  // A failing script gives an empty map, the same as a file whose /Info has no text strings.
  if (rc != 0) return strings;
  std::istringstream lines(out);
  // Each line holds a key and three hex fields separated by tabs; a later line with the same key
  // replaces the earlier one.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string key, text, stored, expected;
    std::getline(fields, key, '\t');
    std::getline(fields, text, '\t');
    std::getline(fields, stored, '\t');
    std::getline(fields, expected, '\t');
    strings[key] = {FromHex(text), FromHex(stored), FromHex(expected)};
  }
  return strings;
}

}  // namespace testsupport

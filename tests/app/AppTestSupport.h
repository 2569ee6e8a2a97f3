#pragma once
// Window tests: one QApplication on the offscreen platform, dialogs answered from a script, and
// a scripted library that records every call the window makes.
#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStringList>
#include <optional>
#include <ostream>
#include <array>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "Library.h"
#include "Unit1.h"

// Test failures show a text as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace apptest {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform has no window masks and no stacking; it says so on every popup.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (text.startsWith("This plugin does not support")) return;
      previous(type, context, text);
    });
    auto* created = new QApplication(argc, argv);
    // Settings the window remembers go to a test location, not the user's: a folder of this
    // process's own, since test processes run side by side and each expects its own settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("parvex-tests");
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    return created;
  }();
  return *app;
}

// Runs what is queued, including the deletion of closed popups.
inline void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the file dialogs in order (an empty answer cancels) and records every message.
class ScriptedDialogs : public TDialogs {
 public:
  std::deque<QString> openAnswers, saveAnswers;
  QStringList messages;
  QStringList log;  // "open", "save" and each message, in the order they came

  QString OpenFile(QWidget*, const QString& current) override {
    log << "open";
    lastOpenCurrent = current;
    return Next(openAnswers);
  }
  QString SaveFile(QWidget*, const QString& current) override {
    log << "save";
    lastSaveCurrent = current;
    return Next(saveAnswers);
  }
  void ShowMessage(QWidget*, const QString& text) override {
    messages << text;
    log << text;
  }
  // Answers the questions in order with a button's index (-1: closed without one, also when
  // none is left); the texts asked are in `log`.
  std::deque<int> askAnswers;
  int Ask(QWidget*, const QString& text, const QStringList& buttons) override {
    log << "ask: " + text;
    asked << buttons.join("|");
    if (askAnswers.empty()) return -1;
    const int answer = askAnswers.front();
    askAnswers.pop_front();
    return answer;
  }
  // Answers the password prompts in order (nothing: cancelled, also when none is left).
  std::deque<std::optional<QString>> passwordAnswers;
  std::optional<QString> AskPassword(QWidget*, const QString& prompt) override {
    log << "password: " + prompt;
    if (passwordAnswers.empty()) return std::nullopt;
    std::optional<QString> answer = passwordAnswers.front();
    passwordAnswers.pop_front();
    return answer;
  }
  // Answers the dialogs for other files (a key, certificates) in order; none cancels, also when
  // none is left. Each is logged as "files: " and its caption, with its filter in `filters`.
  std::deque<QStringList> fileAnswers;
  QStringList filters;
  QStringList OpenFiles(QWidget*, const QString& caption, const QString& filter, bool many) override {
    log << "files: " + caption;
    filters << filter + (many ? " (many)" : "");
    if (fileAnswers.empty()) return {};
    QStringList answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }
  QStringList asked;  // the buttons of each question
  QString lastOpenCurrent, lastSaveCurrent;

 private:
  static QString Next(std::deque<QString>& answers) {
    if (answers.empty()) return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// A library answering from fields the test sets; records the calls in `calls`.
class FakeLibrary : public TLibrary {
 public:
  int32_t pageCount = 1;
  bool readable = true;  // FirstPage answers
  double width = 612, height = 792;
  int32_t loadResult = 1, encrypted = 0, strength = 128;
  std::map<std::string, int32_t> passwordResults;  // SetPassword answers; others give 0 (3 unencrypted)
  std::map<int32_t, int32_t> securityInfo;         // SecurityInfo answers; others give 6 (allowed)
  std::array<std::string, 9> info{};  // UTF-8; 7 and 8 are the creation and modification dates
  std::map<int32_t, int32_t> setInfoErrors;  // refused SetInformation items, with their error code
  int32_t saveResult = 1;
  int32_t encryptResult = 1;
  std::map<std::string, int32_t> decryptErrors;  // password -> error code; missing means success
  std::vector<int32_t> progressSteps;            // reported during EncryptFile/DecryptFile
  std::function<void()> duringFileOperation;     // runs inside EncryptFile/DecryptFile
  std::function<void()> duringSave;              // runs inside a SaveToFile that succeeds
  bool leavesEmptyOutput = false;                // a failed file operation leaves an empty output

  std::vector<std::string> calls;
  std::array<int32_t, 8> permissionArgs{};
  int32_t lastError = 0;
  std::string lastMessage;  // what the library says of lastError, when not the code's message

  // The window shows the crop box; here it is the media box unless a test sets it.
  double cropWidth = -1, cropHeight = -1;
  int32_t rotation = 0;
  int32_t FirstPage(int32_t& pages, double& w, double& h, int32_t& rotate) override {
    calls.push_back("FirstPage()");
    if (!readable) return 0;
    pages = pageCount;
    w = pageCount > 0 ? (cropWidth < 0 ? width : cropWidth) : 0;
    h = pageCount > 0 ? (cropHeight < 0 ? height : cropHeight) : 0;
    rotate = pageCount > 0 ? rotation : 0;
    return 1;
  }
  int32_t LoadFromFile(const std::string& f) override {
    calls.push_back("LoadFromFile(" + f + ")");
    lastError = loadResult == 1 ? 0 : 409;
    return loadResult;
  }
  int32_t Encrypted() override { return encrypted; }
  int32_t EncryptionStrength() override { return strength; }
  int32_t SetPassword(const std::string& p) override {
    calls.push_back("SetPassword(" + p + ")");
    auto it = passwordResults.find(p);
    return it != passwordResults.end() ? it->second : (encrypted ? 0 : 3);
  }
  int32_t SecurityInfo(int32_t item) override {
    auto it = securityInfo.find(item);
    return it != securityInfo.end() ? it->second : 6;
  }
  std::string GetInformationUtf8(int32_t item) override {
    lastError = 0;
    return item >= 0 && item < 9 ? info[item] : std::string();
  }
  int32_t SetInformationUtf8(int32_t item, const std::string& value) override {
    calls.push_back("SetInformationUtf8(" + std::to_string(item) + "," + value + ")");
    auto it = setInfoErrors.find(item);
    lastError = it != setInfoErrors.end() ? it->second : 0;
    if (it != setInfoErrors.end()) return 0;
    // Like the library, a PDF Version it cannot write is passed over: it does not read back.
    static const std::set<std::string> kVersions{"1.0", "1.1", "1.2", "1.3", "1.4", "1.5"};
    if (item == 0 && !kVersions.count(value)) return 0;
    info[item] = value;
    return 1;
  }
  int32_t SaveToFile(const std::string& f) override {
    calls.push_back("SaveToFile(" + f + ")");
    if (saveResult == 1 && duringSave) duringSave();
    return saveResult;
  }
  int32_t Permissions(const TNorvex::TRights& r) override {
    permissionArgs = {r.Print, r.Copy, r.Modify, r.Annotate, r.FillForms, r.Accessibility, r.Assemble, r.PrintHighQuality};
    return 0x4242;
  }
  int32_t EncryptFile(const std::string& in, const std::string& out, const std::string& owner,
                      const std::string& user, int32_t strengthArg, int32_t perms) override {
    calls.push_back("EncryptFile(" + in + "," + out + "," + owner + "," + user + "," + std::to_string(strengthArg) +
                    "," + std::to_string(perms) + ")");
    Report();
    lastError = encryptResult == 1 ? 0 : 406;
    if (lastError != 0) LeaveEmpty(out);
    return encryptResult;
  }
  int32_t DecryptFile(const std::string& in, const std::string& out, const std::string& password) override {
    calls.push_back("DecryptFile(" + in + "," + out + "," + password + ")");
    Report();
    auto it = decryptErrors.find(password);
    lastError = it != decryptErrors.end() ? it->second : 0;
    if (lastError != 0) LeaveEmpty(out);
    return lastError == 0 ? 1 : 0;
  }
  int32_t reprotectResult = 1;
  std::vector<std::string> warnings;  // Warnings after a file operation
  int32_t ReprotectFile(const std::string& in, const std::string& out, const std::string& password,
                        const std::string& owner, const std::string& user, int32_t strengthArg,
                        int32_t perms) override {
    calls.push_back("ReprotectFile(" + in + "," + out + "," + password + "," + owner + "," + user + "," +
                    std::to_string(strengthArg) + "," + std::to_string(perms) + ")");
    Report();
    lastError = reprotectResult == 1 ? 0 : 404;
    return reprotectResult;
  }
  // Certificate security: the key a test expects opens the document (SetKey 1); the others 417.
  std::string keyFile;
  int32_t mayChangeProtection = 1;
  int32_t SetKey(const TNorvex::TKeyFiles& key) override {
    calls.push_back("SetKey(" + key.KeyFile + "," + key.CertificateFile + "," + key.Passphrase + ")");
    lastError = key.KeyFile == keyFile ? 0 : TNorvex::kCodeNotRecipient;
    return lastError == 0 ? 1 : 0;
  }
  int32_t MayChangeProtection() override { return mayChangeProtection; }
  int32_t DecryptFileWithKey(const std::string& in, const std::string& out, const TNorvex::TKeyFiles& key) override {
    calls.push_back("DecryptFileWithKey(" + in + "," + out + "," + key.KeyFile + ")");
    lastError = 0;
    return 1;
  }
  int32_t ReprotectFileWithKey(const std::string& in, const std::string& out, const TNorvex::TKeyFiles& key,
                               const std::string& owner, const std::string& user, int32_t strengthArg,
                               int32_t perms) override {
    calls.push_back("ReprotectFileWithKey(" + in + "," + out + "," + key.KeyFile + "," + owner + "," + user + "," +
                    std::to_string(strengthArg) + "," + std::to_string(perms) + ")");
    lastError = 0;
    return 1;
  }
  static std::string Recipients(const std::vector<TNorvex::TRecipientFile>& recipients) {
    std::string text;
    for (const auto& r : recipients) text += r.CertificateFile + "=" + std::to_string(r.Permissions) + ";";
    return text;
  }
  int32_t EncryptFileForRecipients(const std::string& in, const std::string& out,
                                   const std::vector<TNorvex::TRecipientFile>& recipients, int32_t strengthArg) override {
    calls.push_back("EncryptFileForRecipients(" + in + "," + out + "," + Recipients(recipients) + "," +
                    std::to_string(strengthArg) + ")");
    lastError = 0;
    return 1;
  }
  int32_t ReprotectFileForRecipients(const std::string& in, const std::string& out, const std::string& password,
                                     const std::vector<TNorvex::TRecipientFile>& recipients,
                                     int32_t strengthArg) override {
    calls.push_back("ReprotectFileForRecipients(" + in + "," + out + "," + password + "," + Recipients(recipients) +
                    "," + std::to_string(strengthArg) + ")");
    lastError = 0;
    return 1;
  }
  int32_t ReprotectFileWithKeyForRecipients(const std::string& in, const std::string& out,
                                            const TNorvex::TKeyFiles& key,
                                            const std::vector<TNorvex::TRecipientFile>& recipients,
                                            int32_t strengthArg) override {
    calls.push_back("ReprotectFileWithKeyForRecipients(" + in + "," + out + "," + key.KeyFile + "," +
                    Recipients(recipients) + "," + std::to_string(strengthArg) + ")");
    lastError = 0;
    return 1;
  }
  std::vector<std::string> Warnings() override { return warnings; }
  int32_t LastErrorCode() override { return lastError; }
  std::string LastErrorMessage() override { return lastMessage.empty() ? TLibrary::LastErrorMessage() : lastMessage; }
  void SetProgress(std::function<void(int32_t)> p) override { progress = std::move(p); }

  std::function<void(int32_t)> progress;

  // The calls whose text starts with a prefix.
  std::vector<std::string> CallsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

 private:
  void LeaveEmpty(const std::string& out) {
    if (leavesEmptyOutput) std::ofstream(out, std::ios::trunc);
  }
  void Report() {
    for (int32_t step : progressSteps)
      if (progress) progress(step);
    if (duringFileOperation) duringFileOperation();
  }
};

// A window whose first Open makes the prepared fake library.
struct Harness {
  ScriptedDialogs dialogs;
  std::unique_ptr<FakeLibrary> pending = std::make_unique<FakeLibrary>();
  FakeLibrary* lib = pending.get();
  std::unique_ptr<TForm1> form;

  Harness() {
    App();
    form = std::make_unique<TForm1>(dialogs, [this]() -> std::unique_ptr<TLibrary> { return std::move(pending); });
  }
};

}  // namespace apptest

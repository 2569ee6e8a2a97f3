// The window on certificate security, over the real library: Open of a file protected for
// recipients asks for a private key and its passphrase and shows the facts it opens (or says why
// not); Decrypt uses that key; Encrypt protects anew with it where its envelope allows; and
// "for recipients..." writes a copy that a recipient's key opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>

#include "AppTestSupport.h"
#include "RecipientsFile.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

// The one passphrase for every key the suite makes; the PKCS#12 answers, OpenedTitle and the
// SetKey call in the recipients test all pass it, so a key made under any other passphrase would
// be refused.
const QString kPassphrase = "pass phrase";

class WindowCertificate : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the recipients' keys and the protected file are made once
  // and shared through the static fields below. A failure here is not raised; it is left in Made,
  // which SetUp asserts, so each test reports it on its own.
  static void SetUpTestSuite() {
    const testsupport::RecipientsFile made = testsupport::MakeRecipientsFile("window-certificate", kPassphrase.toStdString());
    Dir = made.Dir;
    Alice = made.Alice;
    Bob = made.Bob;
    Carol = made.Carol;
    Protected = made.Protected;
    Made = made.Made;
  }
  void SetUp() override {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(Made) << "the protected file was not made";
    apptest::App();
    // Each test gets a fresh window over the real library factory, answered by its own scripted
    // dialogs. dialogs_ is declared before form_, so form_ is destroyed first and never outlives
    // the dialogs it calls.
    form_ = std::make_unique<TForm1>(dialogs_, NorvexLibraryFactory());
  }
  // Opens the protected file, answering the key dialogs with files (none: cancelled) and the
  // passphrase prompt with passphrase.
  void OpenWith(const QList<QStringList>& files, const std::optional<QString>& passphrase) {
    // Each QStringList answers one key dialog, in the order they are asked: a PKCS#12 key needs
    // one, a PEM key a second for its certificate. An empty list leaves the first key dialog
    // unanswered, which the Cancelled row reads as cancelled.
    for (const QStringList& answer : files) dialogs_.fileAnswers.push_back(answer);
    // Queued even when it is nullopt or an empty QString, so a prompt that does come always finds
    // an answer.
    dialogs_.passwordAnswers.push_back(passphrase);
    dialogs_.openAnswers.push_back(QString::fromStdString(Protected));
    form_->Open();
    // Answers Open did not use are dropped, so a later command cannot take them; Carol's PEM key,
    // for one, leaves its passphrase answer unused.
    dialogs_.fileAnswers.clear();
    dialogs_.passwordAnswers.clear();
  }
  void OpenWithAlicesKey() { OpenWith({{QString::fromStdString(Alice.Pkcs12File)}}, kPassphrase); }
  void OpenWithCarolsKey() {
    // Carol's key is a PEM key file followed by its certificate, opened with an empty passphrase.
    OpenWith({{QString::fromStdString(Carol.KeyFile)}, {QString::fromStdString(Carol.CertificateFile)}}, QString());
  }
  QStringList Boxes() const {
    QStringList out;
    // Boxes are numbered from 1; "1" marks a checked box, so seven rights granted read as seven
    // "1"s.
    for (int i = 1; i <= 7; ++i) out << (form_->PermissionBox(i)->isChecked() ? "1" : "0");
    return out;
  }
  // A recipient's key opens the file through the library: its title, or why not.
  static std::string OpenedTitle(const std::string& file, const testsupport::Recipient& person) {
    TNorvex norvex;
    // Only a return of 1 counts as success; any other result becomes a marker string, so EXPECT_EQ
    // shows which step failed instead of an empty title.
    if (norvex.LoadFromFile(file) != 1) return "(does not load)";
    if (norvex.SetKey({person.Pkcs12File, "", kPassphrase.toStdString()}) != 1) return "(key refused)";
    // Information item 2 is the title, which the protected file sets to "Window fixture".
    return norvex.GetInformationUtf8(2);
  }

 public:
  // Public and static so that the parameter lambdas outside the fixture can read them once
  // SetUpTestSuite has filled them in.
  static inline std::string Dir, Protected;
  static inline testsupport::Recipient Alice, Bob, Carol;
  static inline bool Made = false;

 protected:
  apptest::ScriptedDialogs dialogs_;
  std::unique_ptr<TForm1> form_;
};

// One row of KeyOnOpen: how the key dialogs and the passphrase prompt are answered, and what the
// window must show afterwards.
struct TKeyAnswer {
  const char* Name;
  // The key dialogs' answers and the passphrase given.
  std::function<QList<QStringList>()> Files;
  std::optional<QString> Passphrase;
  // What the window shows then: the page count, the boxes, and the one message (empty: none).
  const char* Pages;
  QStringList Boxes;
  const char* Message;
};

class KeyOnOpen : public WindowCertificate, public testing::WithParamInterface<TKeyAnswer> {};

TEST_P(KeyOnOpen, ShowsWhatTheKeyOpensOrWhyNot) {
  const TKeyAnswer& answer = GetParam();
  OpenWith(answer.Files(), answer.Passphrase);
  // The filter of each file dialog asked is recorded; the first must be the key dialog, whose
  // filter is checked next.
  ASSERT_FALSE(dialogs_.filters.isEmpty());
  EXPECT_EQ(dialogs_.filters.first(), "Private keys (*.p12 *.pfx *.pem *.key)");
  EXPECT_EQ(form_->PagesValue()->text(), answer.Pages);
  EXPECT_EQ(form_->EncryptionValue()->text(), "Certificate-protected (256-bit AES)");
  EXPECT_EQ(Boxes(), answer.Boxes);
  // An empty expected message means the key opened the file; the title and placeholder checks
  // below branch on it.
  const bool opened = QString(answer.Message).isEmpty();
  EXPECT_EQ(form_->InfoEdit(2)->text(), opened ? "Window fixture" : "");
  // When no key opens the file the title field is left empty and its placeholder says a key is
  // needed, rather than showing stale text.
  EXPECT_EQ(form_->InfoEdit(2)->placeholderText(), opened ? "" : "needs a key");
  if (opened) {
    EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join("\n").toStdString();
  } else {
    ASSERT_EQ(dialogs_.messages.size(), 1);
    // contains rather than equals, so the row holds only the part of the message that tells the
    // reasons apart.
    EXPECT_TRUE(dialogs_.messages.first().contains(answer.Message)) << dialogs_.messages.first().toStdString();
  }
}

// Seven unchecked boxes: no right is shown for a file that no key opened.
const QStringList kNone(7, "0");

INSTANTIATE_TEST_SUITE_P(
    Answers, KeyOnOpen,
    testing::Values(
        TKeyAnswer{"Pkcs12OfEveryRight",
                   [] { return QList<QStringList>{{QString::fromStdString(WindowCertificate::Alice.Pkcs12File)}}; },
                   kPassphrase, "2 pages", QStringList(7, "1"), ""},
        // A PEM key asks for its certificate too; its envelope grants printing alone.
        TKeyAnswer{"PemKeyOfPrintingAlone",
                   [] {
                     // Carol's rows need two file answers, the key and then its certificate, and
                     // an empty passphrase.
                     return QList<QStringList>{{QString::fromStdString(WindowCertificate::Carol.KeyFile)},
                                               {QString::fromStdString(WindowCertificate::Carol.CertificateFile)}};
                   },
                   QString(), "2 pages", QStringList{"1", "0", "0", "0", "0", "0", "0"}, ""},
        TKeyAnswer{"Cancelled", [] { return QList<QStringList>{}; }, std::nullopt, "needs a key", kNone,
                   "need a recipient's private key, and none was given"},
        TKeyAnswer{"AnotherPersonsKey",
                   [] { return QList<QStringList>{{QString::fromStdString(WindowCertificate::Bob.Pkcs12File)}}; },
                   kPassphrase, "needs a key", kNone, "it is not a recipient's"},
        TKeyAnswer{"WrongPassphrase",
                   [] { return QList<QStringList>{{QString::fromStdString(WindowCertificate::Alice.Pkcs12File)}}; },
                   QString("not it"), "needs a key", kNone, "The key does not open"}),
    [](const auto& row) { return std::string(row.param.Name); });

// No password is typed: Decrypt must use the key held since Open, and the output has to load as
// unencrypted with the title intact.
TEST_F(WindowCertificate, DecryptUsesTheKeyThatOpenedTheFile) {
  OpenWithAlicesKey();
  const std::string out = Dir + "/decrypted.pdf";
  dialogs_.saveAnswers = {QString::fromStdString(out)};
  form_->Decrypt();
  EXPECT_EQ(dialogs_.messages, QStringList{"Done!\nWrote " + QString::fromStdString(out) + "."});
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(out), 1);
  EXPECT_EQ(norvex.Encrypted(), TNorvex::kKindNone);
  EXPECT_EQ(norvex.GetInformationUtf8(2), "Window fixture");
}

TEST_F(WindowCertificate, EncryptForRecipientsWritesWhatTheirKeysOpen) {
  // The plain file is copied into the suite's folder so the test works on its own copy,
  // overwriting one left by an earlier run.
  const std::string plain = Dir + "/plain.pdf";
  std::filesystem::copy_file(testsupport::DataPath("app_plain.pdf"), plain,
                             std::filesystem::copy_options::overwrite_existing);
  dialogs_.openAnswers.push_back(QString::fromStdString(plain));
  form_->Open();
  // Box 3 is copying; the copy written for Bob must deny copying yet still allow changing.
  form_->PermissionBox(3)->setChecked(false);  // no copying
  form_->StrengthChoice()->setCurrentIndex(form_->StrengthChoice()->findData(TNorvex::kStrengthAES_128));
  const std::string out = Dir + "/for-bob.pdf";
  // Only Bob's certificate is chosen, so Bob's key must open the output and Alice's must be
  // refused.
  dialogs_.fileAnswers.push_back({QString::fromStdString(Bob.CertificateFile)});
  dialogs_.saveAnswers = {QString::fromStdString(out)};
  form_->ForRecipientsAction()->trigger();
  ASSERT_EQ(dialogs_.filters, QStringList{"Certificates (*.pem *.crt *.cer *.der) (many)"});
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages.first().startsWith("Success!")) << dialogs_.messages.first().toStdString();
  EXPECT_EQ(OpenedTitle(out, Bob), "Window fixture");
  EXPECT_EQ(OpenedTitle(out, Alice), "(key refused)");
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(out), 1);
  // The strength and rights are read only after Bob's key is set on the loaded copy.
  ASSERT_EQ(norvex.SetKey({Bob.Pkcs12File, "", kPassphrase.toStdString()}), 1);
  EXPECT_EQ(norvex.EncryptionStrength(), 128);
  EXPECT_EQ(norvex.SecurityInfo(TNorvex::kItemCopy), TNorvex::kStatusNotAllowed);
  EXPECT_EQ(norvex.SecurityInfo(TNorvex::kItemModify), TNorvex::kStatusAllowed);
}

// With RC4 chosen the command stops before any certificate dialog, leaving the filters list empty
// and one message naming the AES strengths.
TEST_F(WindowCertificate, ForRecipientsRefusesRc4) {
  dialogs_.openAnswers.push_back(QString::fromStdString(testsupport::DataPath("app_plain.pdf")));
  form_->Open();
  form_->StrengthChoice()->setCurrentIndex(form_->StrengthChoice()->findData(TNorvex::kStrengthRC4_128));
  form_->ForRecipientsAction()->trigger();
  EXPECT_TRUE(dialogs_.filters.isEmpty()) << "no certificate is asked for";
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages.first().contains("AES-256 or AES-128")) << dialogs_.messages.first().toStdString();
}

// A key-opened file is protected anew with its key, to passwords or for recipients, only where
// the key's envelope grants changing the protection.
TEST_F(WindowCertificate, EncryptAnewNeedsAnEnvelopeThatGrantsIt) {
  // Carol's envelope grants printing alone, so Encrypt and For recipients each refuse with one
  // message and neither asks for an output name.
  OpenWithCarolsKey();
  ASSERT_EQ(form_->PagesValue()->text(), "2 pages");
  form_->UserPasswordEdit()->setText("new");
  form_->OwnerPasswordEdit()->setText("admin");
  form_->Encrypt();
  form_->ForRecipientsAction()->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 2);
  for (const QString& message : dialogs_.messages)
    EXPECT_TRUE(message.contains("does not allow changing the file's protection")) << message.toStdString();
  EXPECT_FALSE(dialogs_.log.contains("save")) << "no output is asked for";

  // Alice's key grants every right, so the same two commands now succeed; Carol's two refusals are
  // cleared once Alice's key has opened the file.
  OpenWithAlicesKey();
  dialogs_.messages.clear();
  const std::string toPasswords = Dir + "/anew-passwords.pdf", toBob = Dir + "/anew-bob.pdf";
  form_->UserPasswordEdit()->setText("new");
  form_->OwnerPasswordEdit()->setText("admin");
  // Encrypt asks for each new password a second time, user first and then owner, so the answers
  // are queued in that order.
  dialogs_.passwordAnswers = {QString("new"), QString("admin")};
  dialogs_.saveAnswers = {QString::fromStdString(toPasswords)};
  form_->Encrypt();
  dialogs_.fileAnswers.push_back({QString::fromStdString(Bob.CertificateFile)});
  // A second save answer replaces the first, so each command writes to its own file.
  dialogs_.saveAnswers = {QString::fromStdString(toBob)};
  form_->ForRecipientsAction()->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 2) << dialogs_.messages.join("\n").toStdString();
  for (const QString& message : dialogs_.messages)
    EXPECT_TRUE(message.startsWith("Success!")) << message.toStdString();
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(toPasswords), 1);
  // kPasswordUser shows that "new" opens the password copy as its user password.
  EXPECT_EQ(norvex.SetPassword("new"), TNorvex::kPasswordUser);
  EXPECT_EQ(norvex.GetInformationUtf8(2), "Window fixture");
  EXPECT_EQ(OpenedTitle(toBob, Bob), "Window fixture");
}

}  // namespace

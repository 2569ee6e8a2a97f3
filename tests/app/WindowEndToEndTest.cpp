// The window over the real library on committed fixtures, with qpdf and pdfinfo as judges of
// what it writes. Fixtures (tools/make_app_fixtures.sh): app_plain.pdf, two Letter pages with
// information; app_rc4_128.pdf and app_rc4_40.pdf, the same encrypted with user password "user"
// and owner password "owner".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "../smartaccess/TinyPdf.h"
#include "AppTestSupport.h"
#include "TestSupport.h"

#include "pdf/facade/uNorvex.h"

using testsupport::DataPath;
using testsupport::Quote;


namespace {

// Each test gets a temporary folder named after the test and a fresh TForm1 built over the real
// library with scripted dialogs. The helpers queue the answers those dialogs give before calling
// an action on the form, and the tests then read the labels, edits and boxes the action left.
class WindowEndToEnd : public ::testing::Test {
 protected:
  // The order matters: apptest::App() runs before any widget is made. dir_ is set before anything
  // else uses it, because Copy and Out build their paths in it. Since the folder carries the
  // test's name, no two tests share a file.
  void SetUp() override {
    apptest::App();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = testsupport::TempDir(std::string("app_e2e_") + info->name());
    // The form is built with dialogs_, and the tests read back from dialogs_ every message an
    // action raised and every answer it used.
    form_ = std::make_unique<TForm1>(dialogs_, NorvexLibraryFactory());
  }

  // A working copy of a fixture (Open locks its file, Save writes over it).
  QString Copy(const std::string& fixture) {
    // The copy keeps the fixture's own name and overwrites any earlier copy. Calling Copy twice
    // for one fixture gives the same path with fresh bytes, and OpenEncryptedFixtures relies on
    // that.
    const std::string to = dir_ + "/" + fixture;
    std::filesystem::copy_file(DataPath(fixture), to, std::filesystem::copy_options::overwrite_existing);
    return QString::fromStdString(to);
  }
  // Opens a file; a file that asks for its password is given this one (none: the prompt is
  // cancelled).
  void Open(const QString& file, const std::optional<QString>& password = std::nullopt) {
    // Leftover answers are cleared first, so a prompt never takes an answer that was queued for an
    // earlier file.
    dialogs_.passwordAnswers.clear();
    if (password) dialogs_.passwordAnswers.push_back(*password);
    // The path is queued before Open runs, so the file dialog returns this file.
    dialogs_.openAnswers.push_back(file);
    form_->Open();
  }
  // Encrypt with the new passwords typed twice, writing the given file.
  void EncryptTo(const std::string& out) {
    // Each field that is not empty queues its text once more, user field first and then owner, as
    // the retyped confirmation. An empty field queues nothing.
    for (QLineEdit* field : {form_->UserPasswordEdit(), form_->OwnerPasswordEdit()})
      if (!field->text().isEmpty()) dialogs_.passwordAnswers.push_back(field->text());
    // The save answers are replaced rather than appended, so Encrypt is offered exactly this one
    // path.
    dialogs_.saveAnswers = {QString::fromStdString(out)};
    form_->Encrypt();
  }
  // PermissionBox counts from 1. For example, a file allowing everything gives seven "1" strings,
  // and a failing comparison prints the whole pattern.
  QStringList Boxes() const {
    QStringList out;
    for (int i = 1; i <= 7; ++i) out << (form_->PermissionBox(i)->isChecked() ? "1" : "0");
    return out;
  }
  // Only builds a path in the test's folder; nothing is written or copied.
  std::string Out(const std::string& name) const { return dir_ + "/" + name; }

  // dialogs_ is declared before form_, so it is destroyed after form_ and outlives the window
  // built with it.
  apptest::ScriptedDialogs dialogs_;
  std::unique_ptr<TForm1> form_;
  std::string dir_;
};

}  // namespace

TEST_F(WindowEndToEnd, OpenShowsPageCountAndFirstPageSize) {
  struct Case {
    const char* fixture;
    bool heldElsewhere;  // another program reads the file, locking writers out (readers are let in)
    const char* pages;
    const char* paper;
  };
  // The cases are a single A3 page, two Letter pages, a linearized file of seven A4 pages, and a
  // file whose empty user password opens it with no prompt. The last two are the two the comment
  // below names.
  const Case cases[] = {
      {"da_wide.pdf", false, "1 page", "842 x 1191 pts (A3)"},
      {"app_plain.pdf", false, "2 pages", "612 x 792 pts (letter)"},
      {"da_linearized.pdf", false, "7 pages", "595 x 842 pts (A4)"},
      {"da_rc4_128_empty.pdf", false, "2 pages", "612 x 792 pts (letter)"},  // its empty user password opens it
      // A file that needs a password (its prompt cancelled), and one held open elsewhere.
      {"app_rc4_128.pdf", false, "needs the password", "needs the password"},
      {"da_classic.pdf", true, "2 pages", "612 x 792 pts (letter)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.heldElsewhere ? " held" : ""));
    const QString file = Copy(c.fixture);
    // For the held case, the copy is opened read-only and given a shared flock before Open, so
    // Open meets a file another reader holds. The ASSERT ends the case if the lock cannot be
    // taken.
    const int held = c.heldElsewhere ? ::open(file.toLocal8Bit().constData(), O_RDONLY) : -1;
    if (c.heldElsewhere) {
      ASSERT_EQ(::flock(held, LOCK_SH), 0);
    }
    // Messages are cleared per case, so the emptiness check below sees only this Open.
    dialogs_.messages.clear();
    Open(file);
    // Closing the descriptor drops the shared lock; this happens only when one was opened.
    if (held >= 0) ::close(held);
    // The rest of Open runs as usual.
    EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join(" | ").toStdString();
    // The expected size text comes from the copy's real size, run through the form's own formatter
    // with the default locale, so the check does not depend on how the locale groups digits.
    const auto size = static_cast<qint64>(std::filesystem::file_size(file.toStdString()));
    EXPECT_EQ(form_->FileSizeValue()->text(), TForm1::FileSizeText(size, QLocale()));
    EXPECT_EQ(form_->PagesValue()->text(), c.pages);
    EXPECT_EQ(form_->PaperSizeValue()->text(), c.paper);
    // The exact time is not compared, because it is the time the copy was made; only its presence
    // is checked.
    EXPECT_NE(form_->LastModifiedValue()->text(), "n/a");
  }
}

// Paper Size is the crop box within the media box, with the page's turn, as pdfinfo reads them.
TEST_F(WindowEndToEnd, PaperSizeIsTheCropBoxWithItsTurnAsPdfinfoReadsIt) {
  REQUIRE_TOOL("pdfinfo");
  // Each string becomes the page of a one-page file. The cases cover no turn, turns of 90, 270,
  // -90, 450 and 45, a crop box larger than the media box, reversed corners, and a crop box of
  // half the width.
  const char* const pages[] = {
      "[0 0 612 792]",
      "[0 0 612 792] /Rotate 90",
      "[0 0 612 792] /CropBox [10 20 410 620] /Rotate 270",
      "[0 0 612 792] /CropBox [-100 -100 1000 1000]",  // cut to the media box
      "[612 792 0 0]",                                  // corners the other way round
      "[0 0 595 842] /Rotate -90",
      "[0 0 595 842] /Rotate 450",
      "[0 0 595 842] /Rotate 45",                       // no multiple of 90, shown as it stands
      "[0 0 842 595] /CropBox [0 0 421 595]",
  };
  // n gives each case its own file, page1.pdf, page2.pdf and so on, so no case reopens a file from
  // an earlier one.
  int n = 0;
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    const std::string file = Out("page" + std::to_string(++n) + ".pdf");
    // Under the PDF rule, /Size is one more than the highest object number, so 4 covers objects 0
    // to 3. The test further down adds objects 4 and 5 and raises it to 6.
    testsupport::WriteFile(file, tinypdf::Classic(tinypdf::OnePage(page), "<< /Size 4 /Root 1 0 R >>").Bytes);
    Open(QString::fromStdString(file));
    const std::string size = testsupport::PdfInfoField(file, "Page size");
    const std::string rotation = testsupport::PdfInfoField(file, "Page rot");
    // The expected text is pdfinfo's "Page size" field, plus ", turned N°" when "Page rot" is not
    // "0". For example, a rotation of 270 gives the size followed by ", turned 270°", while a
    // rotation of "0" gives the size alone.
    const QString expected =
        QString::fromStdString(size) + (rotation == "0" ? "" : ", turned " + QString::fromStdString(rotation) + "\u00b0");
    EXPECT_EQ(form_->PaperSizeValue()->text(), expected);
  }
}

TEST_F(WindowEndToEnd, OpenShowsThePlainFixture) {
  // Opening a plain file raises no message, shows every box checked, and fills the edits: 0 with
  // the version, 1 with the author, and 2 with the title.
  Open(Copy("app_plain.pdf"));
  EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join(" | ").toStdString();
  EXPECT_EQ(form_->EncryptionValue()->text(), "Not encrypted");
  EXPECT_EQ(Boxes(), QStringList(7, "1"));
  EXPECT_EQ(form_->InfoEdit(0)->text(), "1.4");
  EXPECT_EQ(form_->InfoEdit(1)->text(), "Parvex tests");
  EXPECT_EQ(form_->InfoEdit(2)->text(), "Window fixture");
  EXPECT_EQ(form_->InfoEdit(6)->text(), "qpdf");
  EXPECT_EQ(form_->CreatedValue()->text(), "none") << "the fixture has no dates";
  // One that has them shows them in local time.
  Open(Copy("copy_attachment.pdf"));
  // The expected text is built with the form's own LastModifiedText from a fixed UTC noon. The
  // check therefore holds in any time zone the test runs in.
  const QString noon = TForm1::LastModifiedText(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC), QLocale());
  EXPECT_EQ(form_->CreatedValue()->text(), noon);
  EXPECT_EQ(form_->ChangedValue()->text(), noon);
  // Right after an Open, nothing has been edited, and Save stays disabled.
  Open(Copy("app_plain.pdf"));
  EXPECT_FALSE(form_->SaveButton()->isEnabled());

  // With both fields filled on an unencrypted file, Verify still raises exactly the one "Not
  // encrypted!" message.
  dialogs_.messages.clear();
  form_->UserPasswordEdit()->setText("a");
  form_->OwnerPasswordEdit()->setText("b");
  form_->VerifyPassword();
  EXPECT_EQ(dialogs_.messages, QStringList{"Not encrypted!"});
}

TEST_F(WindowEndToEnd, OpenEncryptedFixtures) {
  struct Case {
    const char* fixture;
    std::optional<QString> asked;  // the answer to the password prompt
    QStringList messages;          // %1: the file
    const char* encryption;
    const char* title;  // information shown afterwards (none while no password opened it)
  };
  // In these cases, an empty title means the file stayed shut. The "nope" answer is refused with
  // one message; the cancelled prompt raises none. The damaged-key case opens nothing, though its
  // password matched.
  const Case cases[] = {
      {"app_rc4_128.pdf", "user", {}, "128-bit encryption", "Window fixture"},
      {"app_rc4_128.pdf", "owner", {}, "128-bit encryption", "Window fixture"},
      {"app_rc4_128.pdf", "nope", {"Incorrect password for %1."}, "128-bit encryption", ""},
      {"app_rc4_128.pdf", std::nullopt, {}, "128-bit encryption", ""},
      {"app_rc4_40.pdf", "user", {}, "40-bit encryption", "Window fixture"},
      // The user password matches, but the key it gives is damaged: not called incorrect.
      {"aes_r6_ue_corrupt.pdf", "user",
       {"%1: " + QString::fromStdString(TNorvex::CodeMessage(TNorvex::kCodeKeyDamaged)) + "."},
       "256-bit AES encryption", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.asked.value_or("(cancelled)").toStdString());
    dialogs_.messages.clear();
    // The title edit is set to "-" first, so an expected empty title proves Open cleared it,
    // rather than leaving what an earlier case showed.
    form_->InfoEdit(2)->setText("-");
    // The fixture is copied to the same name each time: the passwords the last case left for
    // it are cleared, as they would be for another file.
    form_->UserPasswordEdit()->clear();
    form_->OwnerPasswordEdit()->clear();
    const QString file = Copy(c.fixture);
    Open(file, c.asked);
    QStringList expected;
    // Each %1 is filled with the copy's path. For example, the "nope" case expects "Incorrect
    // password for <dir>/app_rc4_128.pdf.".
    for (const QString& m : c.messages) expected << m.arg(file);
    EXPECT_EQ(dialogs_.messages, expected);
    EXPECT_EQ(form_->EncryptionValue()->text(), c.encryption);
    // The title doubles as the flag: a non-empty title means the password opened the file, so
    // pages and paper size show facts rather than "needs the password".
    const bool opens = *c.title != 0;
    EXPECT_EQ(form_->PagesValue()->text(), opens ? "2 pages" : "needs the password");
    EXPECT_EQ(form_->PaperSizeValue()->text(), opens ? "612 x 792 pts (letter)" : "needs the password");
    EXPECT_EQ(form_->InfoEdit(2)->text(), c.title);
  }
}

// Verify on the real library: one message per password typed, naming the one it matched, and
// the facts a correct one opens.
TEST_F(WindowEndToEnd, VerifyNamesThePasswordThatMatched) {
  struct Case {
    const char* fixture;
    const char* user;
    const char* owner;
    QStringList messages;
  };
  // In the third case, each field holds the other's password. The owner password in the user field
  // is accepted as the owner's, and the user password in the owner field is named for what it is.
  // Messages come in user-then-owner order. The damaged-key message here has no file prefix,
  // unlike the one at Open.
  const Case cases[] = {
      {"app_rc4_128.pdf", "user", "", {"User password OK!"}},
      {"app_rc4_128.pdf", "", "owner", {"Owner password OK!"}},
      {"app_rc4_128.pdf", "owner", "user",
       {"Owner password OK! (typed as the user password)", "Incorrect owner password: this is the user password."}},
      {"app_rc4_40.pdf", "nope", "owner", {"Incorrect user password", "Owner password OK!"}},
      {"aes_r6_ue_corrupt.pdf", "user", "owner",
       {QString::fromStdString(TNorvex::CodeMessage(TNorvex::kCodeKeyDamaged)), "Owner password OK!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.user + "/" + c.owner);
    // Opened with no password answer, so the prompt is cancelled and the file stays shut until
    // Verify runs.
    Open(Copy(c.fixture));
    form_->UserPasswordEdit()->setText(c.user);
    form_->OwnerPasswordEdit()->setText(c.owner);
    // Cleared after Open, so only Verify's messages are compared.
    dialogs_.messages.clear();
    form_->VerifyPassword();
    EXPECT_EQ(dialogs_.messages, c.messages);
    EXPECT_EQ(form_->PagesValue()->text(), "2 pages") << "a correct password shows the facts it opens";
  }
}

TEST_F(WindowEndToEnd, AFileThatCannotBeDecryptedSaysSoAndShowsNoRightItDoesNotKnow) {
  struct Case {
    const char* name;
    const char* encrypt;
    const char* reason;
    QStringList boxes;
  };
  // The last cases' /P values are read as standard permission bits. -2604 leaves the print, copy,
  // forms and assembly bits set, giving 1,0,1,0,1,0,1 in box order: print, change, copy, comments,
  // forms, accessibility, assembly. -4 sets every bit but the two lowest, so all seven boxes are
  // checked.
  const Case cases[] = {
      // Certificate security with envelopes this library cannot read as such.
      {"certificates_without_recipients",
       "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /CF << /DefaultCryptFilter << /CFM /AESV2 >> >> "
       "/StmF /DefaultCryptFilter /StrF /DefaultCryptFilter >>",
       "the certificate security's crypt filter holds no /Recipients list of strings", QStringList(7, "0")},
      // /P -2604: printing (in low quality), copying, filling forms and assembly.
      {"other_handler", "<< /Filter /FooSec /V 2 /R 3 /P -2604 >>", "the security handler /FooSec is not handled",
       {"1", "0", "1", "0", "1", "0", "1"}},
      {"unknown_revision", "<< /Filter /Standard /V 2 /R 9 /O (o) /U (u) /P -4 >>",
       "the standard security handler with /V 2 and /R 9 is not handled", QStringList(7, "1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 4 holds an Info dictionary and object 5 the case's Encrypt dictionary. The trailer
    // points at both and carries an /ID, and the header makes the version 1.6.
    std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
    objects.push_back({4, "<< /Title (Stored title) /Author (Stored author) >>"});
    objects.push_back({5, c.encrypt});
    const std::string file = Out(std::string(c.name) + ".pdf");
    testsupport::WriteFile(file, tinypdf::Classic(objects, "<< /Size 6 /Root 1 0 R /Info 4 0 R /Encrypt 5 0 R "
                                                           "/ID [<0011> <0011>] >>",
                                                  "%PDF-1.6\n")
                                     .Bytes);
    dialogs_.messages.clear();
    // A stale title is put in first, so its absence afterwards proves Open cleared the field.
    form_->InfoEdit(2)->setText("previous title");
    Open(QString::fromStdString(file));
    EXPECT_EQ(dialogs_.messages, QStringList{QString::fromStdString(file) + " cannot be decrypted: " + c.reason + "."});
    EXPECT_EQ(form_->EncryptionValue()->text(), "Encrypted");
    for (QLabel* value : {form_->PagesValue(), form_->PaperSizeValue()}) {
      EXPECT_EQ(value->text(), "cannot be read");
      EXPECT_EQ(value->toolTip(), c.reason);
    }
    // The version comes from the header, so it is still shown when nothing else can be read. Every
    // other information field stays empty, with the reason as its placeholder.
    EXPECT_EQ(form_->InfoEdit(0)->text(), "1.6");
    for (int i = 1; i < TForm1::kInfoCount; ++i) {
      EXPECT_EQ(form_->InfoEdit(i)->text(), "") << i;
      EXPECT_EQ(form_->InfoEdit(i)->placeholderText(), QString("cannot be read: ") + c.reason) << i;
    }
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_FALSE(form_->SaveButton()->isEnabled());
  }
  // The next file readable shows its own facts, with nothing left of the reason.
  Open(Copy("app_plain.pdf"));
  EXPECT_EQ(form_->PagesValue()->text(), "2 pages");
  EXPECT_TRUE(form_->PagesValue()->toolTip().isEmpty());
  EXPECT_TRUE(form_->InfoEdit(2)->placeholderText().isEmpty());
}

TEST_F(WindowEndToEnd, PermissionBoxesFollowTheFile) {
  // The rights are read from the file's /P once the user password opens it.
  Open(Copy("app_rc4_128.pdf"), QString("user"));
  // Printing and accessibility allowed; changing, copying, comments, forms and assembly not.
  EXPECT_EQ(Boxes(), (QStringList{"1", "0", "0", "0", "0", "1", "0"}));
}

TEST_F(WindowEndToEnd, EncryptWritesWhatQpdfOpensWithTheTypedPasswords) {
  REQUIRE_TOOL("qpdf");
  // The strength chosen, the revision qpdf reports, and the user password's bytes as hashed:
  // UTF-8 at AES-256, one byte 0xE4 for the others.
  struct Case {
    int index;
    const char* revision;
    std::string userBytes;
  };
  // Index 0 is expected to give revision 6 and to hash the password as UTF-8; indexes 1 and 2 give
  // revisions 4 and 3, where the same letter becomes the single byte 0xE4.
  const Case cases[] = {{0, "R = 6", "p\xc3\xa4ss"}, {1, "R = 4", "p\xe4ss"}, {2, "R = 3", "p\xe4ss"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision);
    // Each strength starts from a fresh copy, and every case writes over the same output name.
    Open(Copy("app_plain.pdf"));
    // Printing, copying, forms and assembly on; changing, comments and accessibility off.
    const bool boxes[7] = {true, false, true, false, true, false, true};
    for (int i = 0; i < 7; ++i) form_->PermissionBox(i + 1)->setChecked(boxes[i]);
    form_->StrengthChoice()->setCurrentIndex(c.index);
    form_->UserPasswordEdit()->setText(QString::fromUtf8("p\u00e4ss"));
    form_->OwnerPasswordEdit()->setText("boss");
    const std::string out = Out("encrypted.pdf");
    dialogs_.messages.clear();
    EncryptTo(out);
    // Exactly one message is expected. Only its start is fixed: the output path, and the strength
    // named as the combo box shows it.
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_TRUE(dialogs_.messages[0].startsWith("Success!\nWrote " + QString::fromStdString(out) + ", protected with " +
                                                form_->StrengthChoice()->currentText() + "."))
        << dialogs_.messages[0].toStdString();

    std::string report;
    // With --password-mode=bytes, qpdf uses the given bytes as they are. Opening as the user
    // password with those bytes therefore proves which encoding the window hashed.
    EXPECT_EQ(testsupport::Run("qpdf --show-encryption --password-mode=bytes --password=" + Quote(c.userBytes) + " " +
                                   Quote(out),
                               &report),
              0);
    EXPECT_NE(report.find(c.revision), std::string::npos) << report;
    EXPECT_NE(report.find("Supplied password is user password"), std::string::npos) << report;
    for (const char* line : {"print high resolution: allowed", "extract for any purpose: allowed",
                             "modify forms: allowed", "modify document assembly: allowed",
                             "modify other: not allowed", "modify annotations: not allowed",
                             "extract for accessibility: not allowed"})
      EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // The owner password must also open the output. --requires-password exits 0 here, meaning the
    // output needs a password.
    EXPECT_EQ(testsupport::Run("qpdf --check --password=boss " + Quote(out) + " >/dev/null"), 0);
    EXPECT_EQ(testsupport::Run("qpdf --requires-password " + Quote(out)), 0);
  }
}

// Encrypt on an encrypted file: without its password it says what to type and writes nothing;
// with the password given at Open it writes the file under the new passwords at AES-256, the
// boxes holding the file's own rights (none, here), every object as the file held it.
TEST_F(WindowEndToEnd, EncryptOnAnEncryptedFileProtectsItAnewOnceItsPasswordWasGiven) {
  const QString file = Copy("app_rc4_40.pdf");
  const std::string out = Out("anew.pdf");
  // Opened without an answer, so the prompt is cancelled and the file stays locked to the window.
  Open(file);
  form_->UserPasswordEdit()->setText("pass");
  form_->OwnerPasswordEdit()->setText("boss");
  dialogs_.log.clear();
  // A save path is queued anyway. The missing output then shows that Encrypt refused before
  // writing, not that no path was given.
  dialogs_.saveAnswers = {QString::fromStdString(out)};
  form_->Encrypt();
  // This guidance goes to dialogs_.log, not to messages.
  EXPECT_EQ(dialogs_.log, QStringList{"Not encrypted again: " + file +
                                      " is already encrypted. Type its user or owner password and press Verify "
                                      "Password; then type the new passwords, choose the permissions and press "
                                      "Encrypt to protect it anew."});
  EXPECT_FALSE(std::filesystem::exists(out));

  // Reopened with its user password, the file shows its own rights, and every box is off.
  Open(file, QString("user"));
  EXPECT_EQ(Boxes(), QStringList(7, "0"));
  form_->UserPasswordEdit()->setText("pass");
  form_->OwnerPasswordEdit()->setText("boss");
  dialogs_.messages.clear();
  EncryptTo(out);
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].startsWith("Success!\nWrote " + QString::fromStdString(out) +
                                              ", protected anew with " + form_->StrengthChoice()->currentText() + "."))
      << dialogs_.messages[0].toStdString();
  // qpdf is checked here rather than at the top, so the window's part of the test runs even
  // without it.
  if (!testsupport::HaveTool("qpdf")) GTEST_SKIP() << "qpdf is missing";
  std::string report;
  EXPECT_EQ(testsupport::Run("qpdf --show-encryption --password=boss " + Quote(out), &report), 0);
  EXPECT_NE(report.find("R = 6\n"), std::string::npos) << report;
  // Read as permission bits, -3904 clears every bit from print through high-quality printing, so
  // no right is granted, matching the unchecked boxes.
  EXPECT_NE(report.find("P = -3904\n"), std::string::npos) << report;
  EXPECT_EQ(testsupport::Run("qpdf --check --password=pass " + Quote(out) + " >/dev/null"), 0);
  if (testsupport::HavePikepdf()) {
    // Compares every object of the source, opened with "user", against the output, opened with
    // "pass".
    EXPECT_TRUE(testsupport::SameObjects(DataPath("app_rc4_40.pdf"), "user", out, "pass"));
  }
}

// Failures name the file written, the library's reason and what to do.
TEST_F(WindowEndToEnd, EncryptFailuresNameTheFileAndTheReason) {
  const std::string missingFolder = Out("missing") + "/out.pdf";
  const QString input = Copy("app_plain.pdf");
  // The two cases are a folder that does not exist, and the source's own path as output. Each
  // message must begin with the output path and end with its hint.
  const std::pair<std::string, const char*> cases[] = {
      {missingFolder, "does not exist: choose another folder."},
      {input.toStdString(), "A copy cannot replace the file it is made from: choose another name."},
  };
  for (const auto& [out, hint] : cases) {
    SCOPED_TRACE(out);
    Open(input);
    dialogs_.messages.clear();
    EncryptTo(out);
    ASSERT_EQ(dialogs_.messages.size(), 1);
    const QString& message = dialogs_.messages[0];
    EXPECT_TRUE(message.startsWith("Failed: " + QString::fromStdString(out) + " was not written: the output file"))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(hint)) << message.toStdString();
  }
  // qpdf exits 2 because the source still needs no password, so the refused write left it
  // untouched.
  EXPECT_EQ(testsupport::Run("qpdf --requires-password " + Quote(input.toStdString())), 2) << "the source is as it was";
}

// A damaged source, one cut in half included, is encrypted with a warning that names it and
// says what was wrong, not with a bare "Success!".
TEST_F(WindowEndToEnd, EncryptingADamagedFileSaysSo) {
  // The two damaged sources are a repair fixture and the first half of the plain fixture.
  const QString shifted = Copy("repair_shift40.pdf");
  const std::string plain = DataPath("app_plain.pdf");
  const std::string half = Out("half.pdf");
  const std::string bytes = testsupport::ReadFile(plain);
  // The cut uses integer division; for example, a 1001-byte file keeps 500 bytes.
  testsupport::WriteFile(half, bytes.substr(0, bytes.size() / 2));
  for (const QString& file : {shifted, QString::fromStdString(half)}) {
    SCOPED_TRACE(file.toStdString());
    Open(file);
    dialogs_.messages.clear();
    const std::string out = Out("damaged_copy.pdf");
    // The output is removed first, so each case writes a new file.
    std::filesystem::remove(out);
    EncryptTo(out);
    ASSERT_EQ(dialogs_.messages.size(), 1);
    const QString& message = dialogs_.messages[0];
    EXPECT_TRUE(message.startsWith("Success!")) << message.toStdString();
    // After the fixed text comes the library's reason, which begins with "the cross-reference";
    // the rest of it is not compared.
    EXPECT_TRUE(message.contains(file + " is damaged: the copy holds what could be read of it.\nthe cross-reference "))
        << message.toStdString();
  }
}

TEST_F(WindowEndToEnd, DecryptWritesAFileThatNeedsNoPassword) {
  REQUIRE_TOOL("qpdf");
  struct Case {
    const char* user;
    const char* owner;
    const char* message;
    bool written;
  };
  // In the second case, a wrong user password with the right owner password still writes the file.
  // Only when both are wrong does Decrypt write nothing and name the failure.
  const Case cases[] = {
      {"user", "", "Done!\nWrote %1.", true},
      {"wrong", "owner", "Done!\nWrote %1.", true},  // the owner password is tried after the user password fails
      {"wrong", "worse", "Failed: %1 was not written: the password is neither the user nor the owner password.",
       false},
  };
  const QString input = Copy("app_rc4_128.pdf");
  // Opened once; every case then decrypts the same open file, with only the typed fields changed.
  Open(input, QString("user"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.owner);
    form_->UserPasswordEdit()->setText(c.user);
    form_->OwnerPasswordEdit()->setText(c.owner);
    // The output name joins both passwords, for example plain_wrongowner.pdf, so each case checks
    // its own file.
    const std::string out = Out(std::string("plain_") + c.user + c.owner + ".pdf");
    dialogs_.saveAnswers = {QString::fromStdString(out)};
    dialogs_.messages.clear();
    form_->Decrypt();
    EXPECT_EQ(dialogs_.messages, QStringList{QString(c.message).arg(QString::fromStdString(out))});
    if (c.written) {
      EXPECT_EQ(testsupport::Run("qpdf --requires-password " + Quote(out)), 2) << "not encrypted";
      std::string pages;
      // Only the page count is compared, against the two pages of the source.
      testsupport::Run("qpdf --show-npages " + Quote(out), &pages);
      EXPECT_EQ(pages, "2\n");
    }
  }
}

// AES files: the label names the method, passwords typed as Unicode open them (at revision 4
// hashed in PDFDocEncoding, at 6 as UTF-8), and Decrypt writes a file that needs none.
TEST_F(WindowEndToEnd, AesFilesOpenVerifyAndDecryptWithTypedPasswords) {
  REQUIRE_TOOL("qpdf");
  struct Case {
    const char* fixture;
    const char* user;
    const char* owner;
    QStringList messages;
    const char* encryption;
  };
  const Case cases[] = {
      {"aes_r4_unicode.pdf", "\xC3\xA9", "", {"User password OK!"}, "128-bit AES encryption"},
      {"aes_r6_unicode.pdf", "", "\xC3\xA9\xE2\x82\xAC", {"Owner password OK!"}, "256-bit AES encryption"},
      {"aes_r6_denied.pdf", "user", "", {"User password OK!"}, "256-bit AES encryption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    dialogs_.messages.clear();
    const QString input = Copy(c.fixture);
    // The password asked for goes into the field of the password it is.
    Open(input, QString::fromUtf8(*c.user ? c.user : c.owner));
    EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join(" | ").toStdString();
    // The answer must land in the field of the password it matched, with the other field left
    // empty.
    EXPECT_EQ(form_->UserPasswordEdit()->text(), QString::fromUtf8(c.user));
    EXPECT_EQ(form_->OwnerPasswordEdit()->text(), QString::fromUtf8(c.owner));
    form_->VerifyPassword();
    EXPECT_EQ(dialogs_.messages, c.messages);
    EXPECT_EQ(form_->EncryptionValue()->text(), c.encryption);
    EXPECT_EQ(form_->PagesValue()->text(), "2 pages");
    EXPECT_EQ(form_->InfoEdit(2)->text(), "Parvex sample");
    const std::string out = Out(std::string("plain_") + c.fixture);
    dialogs_.saveAnswers = {QString::fromStdString(out)};
    dialogs_.messages.clear();
    form_->Decrypt();
    EXPECT_EQ(dialogs_.messages, QStringList{"Done!\nWrote " + QString::fromStdString(out) + "."});
    EXPECT_EQ(testsupport::Run("qpdf --requires-password " + Quote(out)), 2) << "not encrypted";
  }
}

TEST_F(WindowEndToEnd, SaveWritesTheEditedInformation) {
  REQUIRE_TOOL("pdfinfo");
  // Save writes to the opened copy itself, so pdfinfo reads that same path afterwards.
  const QString file = Copy("app_plain.pdf");
  Open(file);
  form_->InfoEdit(2)->setText("Edited title");
  form_->InfoEdit(1)->setText(QString::fromUtf8("\u00c5sa \u2013 author"));
  // Editing a field enables Save; without that, the message checked below would not come.
  ASSERT_TRUE(form_->SaveButton()->isEnabled());
  dialogs_.messages.clear();
  form_->Save();
  EXPECT_EQ(dialogs_.messages, QStringList{"Updated"});

  std::string info;
  ASSERT_EQ(testsupport::Run("pdfinfo " + Quote(file.toStdString()), &info), 0);
  EXPECT_NE(info.find("Title:           Edited title\n"), std::string::npos) << info;
  // pdfinfo pads its field names to a column. The author is expected back as the same text in
  // UTF-8 bytes.
  EXPECT_NE(info.find("Author:          \xc3\x85sa \xe2\x80\x93 author\n"), std::string::npos) << info;
}

TEST_F(WindowEndToEnd, SaveOnAnEncryptedDocumentSaysWhyNot) {
  // The user password opens it, yet Save is still refused, with the first line "Not updated.".
  Open(Copy("app_rc4_128.pdf"), QString("user"));
  form_->InfoEdit(2)->setText("Edited title");
  dialogs_.messages.clear();
  form_->Save();
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].startsWith("Not updated.\nThe document is encrypted"))
      << dialogs_.messages[0].toStdString();
}

TEST_F(WindowEndToEnd, SavingOneFieldKeepsEveryOtherStoredStringByteForByte) {
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  const QString file = Copy("info_unicode.pdf");  // its title is UTF-16BE
  // InfoStrings records each key's stored bytes and its decoded text before the save.
  const auto before = testsupport::InfoStrings(file.toStdString());
  Open(file);
  // The window shows the UTF-16BE title decoded to the same text pikepdf reads.
  EXPECT_EQ(form_->InfoEdit(2)->text().toStdString(), before.at("Title").Text);
  form_->InfoEdit(1)->setText("New author");
  dialogs_.messages.clear();
  form_->Save();
  EXPECT_EQ(dialogs_.messages, QStringList{"Updated"});

  const auto after = testsupport::InfoStrings(file.toStdString());
  // The same number of keys afterwards means the save added no key and removed none.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.at("Author").Text, "New author");
  for (const auto& [key, string] : before) {
    // Author was changed on purpose, and ModDate is left out of the byte comparison, so a save may
    // rewrite it. Every other string must keep its stored bytes.
    if (key != "Author" && key != "ModDate") {
      EXPECT_EQ(after.at(key).Stored, string.Stored) << key;
    }
  }
}

TEST_F(WindowEndToEnd, TypedTextInAnyScriptIsStoredAndShownBack) {
  REQUIRE_TOOL("pdfinfo");
  const QString file = Copy("copy_version17.pdf");
  Open(file);
  ASSERT_EQ(form_->InfoEdit(0)->text(), "1.7");
  // The title ends in U+1F600, which lies outside the Basic Multilingual Plane and is held in
  // QString as a surrogate pair.
  const QString title = QString::fromUtf8("\u4e2d\u6587\u6807\u9898 \U0001F600");
  const QString author = QString::fromUtf8("\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432");
  form_->InfoEdit(2)->setText(title);
  form_->InfoEdit(1)->setText(author);
  dialogs_.messages.clear();
  form_->Save();
  EXPECT_EQ(dialogs_.messages, QStringList{"Updated"}) << "the untouched version 1.7 is not written";

  EXPECT_EQ(testsupport::PdfInfoField(file.toStdString(), "Title"), title.toStdString());
  EXPECT_EQ(testsupport::PdfInfoField(file.toStdString(), "Author"), author.toStdString());
  // The header version stays 1.7 after the save.
  EXPECT_EQ(testsupport::PdfInfoField(file.toStdString(), "PDF version"), "1.7");
  // The title edit is cleared before reopening, so the text shown afterwards comes from the file.
  form_->InfoEdit(2)->clear();
  Open(file);
  EXPECT_EQ(form_->InfoEdit(2)->text(), title);
  EXPECT_EQ(form_->InfoEdit(1)->text(), author);
}

TEST_F(WindowEndToEnd, AFailedOpenShowsNothingOfThePreviousFile) {
  Open(Copy("app_plain.pdf"));
  ASSERT_FALSE(form_->InfoEdit(1)->text().isEmpty());
  struct Case {
    const char* name;
    std::string file;
    std::optional<QString> password;
    const char* encryption;
  };
  testsupport::WriteFile(Out("notes.pdf"), "just some text\n");
  // The third case's Copy runs when this list is built, before the loop. A wrong password still
  // shows the encryption label, because that is read without opening the file.
  for (const Case& c : {Case{"no pdf", Out("notes.pdf"), {}, "n/a"}, Case{"no file", Out("gone.pdf"), {}, "n/a"},
                        Case{"wrong password", Copy("app_rc4_128.pdf").toStdString(), "wrong", "128-bit encryption"}}) {
    SCOPED_TRACE(c.name);
    // The plain fixture is reopened for every case, so each failing Open starts from a filled
    // form.
    Open(Copy("app_plain.pdf"));
    Open(QString::fromStdString(c.file), c.password);
    for (int i = 0; i < TForm1::kInfoCount; ++i) EXPECT_EQ(form_->InfoEdit(i)->text(), "") << i;
    EXPECT_EQ(form_->EncryptionValue()->text(), c.encryption);
    EXPECT_FALSE(form_->SaveButton()->isEnabled());
  }
}

TEST_F(WindowEndToEnd, AFileThatIsNoPdf) {
  const std::string path = Out("notes.pdf");
  testsupport::WriteFile(path, "just some text\n");
  Open(QString::fromStdString(path));
  // The expected reason is built with FileOperationFailure from the damaged code, so the test
  // follows the library's wording.
  EXPECT_EQ(dialogs_.messages, QStringList{QString::fromStdString(path) + " could not be read as a PDF file: " +
                                           FileOperationFailure(TNorvex::kCodeDamaged)});
  EXPECT_EQ(form_->PagesValue()->text(), "n/a");
  EXPECT_EQ(Boxes(), QStringList(7, "0")) << "no right is shown for a file that was not read";
  EXPECT_FALSE(form_->SaveButton()->isEnabled());
}

TEST_F(WindowEndToEnd, OpeningADamagedFileSaysOnceThatItWasRepaired) {
  Open(Copy("repair_shift40.pdf"));
  // Exactly one message: a file that was rebuilt is reported once at Open.
  ASSERT_EQ(dialogs_.messages.size(), 1) << dialogs_.messages.join(" | ").toStdString();
  EXPECT_TRUE(dialogs_.messages[0].contains("is damaged: it was read by rebuilding its structure, and a save writes "
                                            "a repaired copy."))
      << dialogs_.messages[0].toStdString();
  // The pages and title are those the rebuilt structure gives.
  EXPECT_EQ(form_->PagesValue()->text(), "9 pages");
  EXPECT_EQ(form_->InfoEdit(2)->text(), "Repair fixture, second revision");
}

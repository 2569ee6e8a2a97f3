// The main window's commands, driven through the real TForm1 with scripted dialogs and a
// scripted library: which messages come in which order, and what the controls show.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "AppTestSupport.h"
#include "CommandLine.h"
#include "TestSupport.h"

using apptest::Harness;

namespace {

// A file to open; the scripted library does not read it, the window measures it.
QString SomeFile(const std::string& tag, size_t size = 1234) {
  // Each tag gets its own temporary folder; the file is always named input.pdf and is filled with
  // size 'x' bytes, so its size is known and the save dialog's suggestions derive from "input".
  std::string path = testsupport::TempDir("app_" + tag) + "/input.pdf";
  testsupport::WriteFile(path, std::string(size, 'x'));
  return QString::fromStdString(path);
}

QStringList Checked(const TForm1& form) {
  QStringList out;
  // Boxes run from 1 to kPermissionCount; "1" marks a checked box.
  for (int i = 1; i <= TForm1::kPermissionCount; ++i) out << (form.PermissionBox(i)->isChecked() ? "1" : "0");
  return out;
}

QStringList InfoTexts(const TForm1& form) {
  QStringList out;
  // Information fields are indexed from 0: field 0 is the PDF version and field 2 the title, as
  // the cases below set them.
  for (int i = 0; i < TForm1::kInfoCount; ++i) out << form.InfoEdit(i)->text();
  return out;
}

void OpenWith(Harness& h, const QString& file) {
  // The answer is queued before Open runs so its open dialog takes it; an empty queue acts as a
  // cancelled dialog.
  h.dialogs.openAnswers.push_back(file);
  h.form->Open();
}

}  // namespace

TEST(WindowOpen, CancelledDialogChangesNothing) {
  Harness h;
  h.form->Open();
  // A cancelled open dialog is the only dialog shown, and no library is made.
  EXPECT_EQ(h.dialogs.log, QStringList{"open"});
  EXPECT_EQ(h.form->Library(), nullptr);
  EXPECT_EQ(Checked(*h.form), QStringList(7, "0"));
  EXPECT_TRUE(h.form->FileNameEdit()->text().isEmpty());
  EXPECT_EQ(h.form->PagesValue()->text(), "n/a");
}

TEST(WindowOpen, ShowsTheFactsOfAnUnencryptedFile) {
  struct Case {
    int32_t pages;
    double width, height;
    const char* pagesText;
    const char* paperText;
  };
  // Sizes are in points; a file with no pages has no first page to measure, so the paper size
  // reads "n/a".
  const Case cases[] = {
      {1, 612, 792, "1 page", "612 x 792 pts (letter)"},
      {2, 595.276, 841.89, "2 pages", "595.276 x 841.89 pts (A4)"},
      {0, 0, 0, "0 pages", "n/a"},  // no first page to measure
  };
  // The C locale fixes the number formats checked below; it is restored after the loop, which
  // EXPECT failures do not cut short.
  QLocale::setDefault(QLocale::c());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pagesText);
    Harness h;
    h.lib->pageCount = c.pages;
    h.lib->width = c.width;
    h.lib->height = c.height;
    // The third string holds a character outside the basic plane, which becomes a surrogate pair
    // in QString; it must come through intact from the library's UTF-8.
    h.lib->info = {"1.4", "Ann \u2122", "\u65e5\u672c\u8a9e \U0001F600", "Subject", "k1 k2", "Creator", "Producer"};
    const QString file = SomeFile("facts", 3000);
    OpenWith(h, file);

    EXPECT_TRUE(h.dialogs.messages.isEmpty());
    EXPECT_EQ(h.form->FileNameEdit()->text(), file);
    // Sizes use 1000-byte units: 3000 bytes / 1000 = "3.00 kB", with the exact count in the tool
    // tip.
    EXPECT_EQ(h.form->FileSizeValue()->text(), "3.00 kB");
    EXPECT_EQ(h.form->FileSizeValue()->toolTip(), "3000 bytes");
    EXPECT_EQ(h.form->PagesValue()->text(), c.pagesText);
    EXPECT_EQ(h.form->PaperSizeValue()->text(), c.paperText);
    EXPECT_EQ(h.form->EncryptionValue()->text(), "Not encrypted");
    EXPECT_EQ(Checked(*h.form), QStringList(7, "1"));
    // The library's UTF-8 arrives whole, characters outside the basic plane included.
    EXPECT_EQ(InfoTexts(*h.form), (QStringList{"1.4", QString::fromUtf8("Ann \u2122"),
                                               QString::fromUtf8("\u65e5\u672c\u8a9e \U0001F600"), "Subject",
                                               "k1 k2", "Creator", "Producer"}));
    EXPECT_FALSE(h.form->SaveButton()->isEnabled()) << "Open's own field changes must not leave Save enabled";
    EXPECT_FALSE(h.form->LastModifiedValue()->text().isEmpty());
    EXPECT_NE(h.form->LastModifiedValue()->text(), "n/a");
    EXPECT_EQ(h.form->CreatedValue()->text(), "none");
    EXPECT_EQ(h.form->ChangedValue()->text(), "none");
    // The file is read once: the pages are answered from the loaded document.
    const std::string path = file.toStdString();
    // Exactly one load and one FirstPage call: the page count and size come from the loaded
    // document without a second read.
    EXPECT_EQ(h.lib->calls, (std::vector<std::string>{"LoadFromFile(" + path + ")", "FirstPage()"}));
  }
  QLocale::setDefault(QLocale::system());
}

// The manual page is made from the table --help comes from: groff reads it without a warning,
// and every option's text of the help is in it.
TEST(WindowOpen, ManualPageIsCleanAndHoldsEveryOptionOfTheHelp) {
  std::string warnings;
  const std::string manual = testsupport::ManualWords(ManualPage(), warnings);
  // An empty result means the tools to render the page are missing, so the test is skipped rather
  // than failed.
  if (manual.empty()) GTEST_SKIP() << "groff and man are needed to read the page";
  EXPECT_EQ(warnings, "");
  std::istringstream help(HelpText().toStdString());
  int options = 0;
  for (std::string line; std::getline(help, line);) {
    // An option line starts with two spaces and a dash; the first double space after column 2
    // separates the option from its text, and lines without that gap are skipped.
    const size_t text = line.find("  ", 2);
    if (line.rfind("  -", 0) != 0 || text == std::string::npos) continue;
    ++options;
    // Each option's text, passed through testsupport::Words, must appear in the manual's words.
    EXPECT_NE(manual.find(testsupport::Words(line.substr(text))), std::string::npos) << line;
  }
  // Four options are expected; adding one to the help means changing this count.
  EXPECT_EQ(options, 4);
}

TEST(WindowOpen, OpensTheFileNamedOnTheCommandLineOnceTheLoopRuns) {
  const QString file = SomeFile("command_line");
  const TCommandLine parsed = ParseCommandLine({"parvex", "--quit-after", "250", file});
  EXPECT_EQ(parsed.File, file);
  EXPECT_EQ(parsed.QuitAfterMs, 250);
  EXPECT_TRUE(ParseCommandLine({"parvex"}).File.isEmpty());

  for (const QString& named : {file, QString()}) {
    SCOPED_TRACE(named.toStdString());
    Harness h;
    // Nothing is opened when the window is started; the library sees no call until apptest::Settle
    // lets the event loop run.
    StartFromCommandLine(*h.form, TCommandLine{named, std::nullopt});
    EXPECT_TRUE(h.lib->calls.empty());
    apptest::Settle();
    EXPECT_EQ(h.form->FileNameEdit()->text(), named);
    EXPECT_TRUE(h.dialogs.log.isEmpty()) << "no dialog: neither Open's nor a message";
    const std::vector<std::string> opened{"LoadFromFile(" + named.toStdString() + ")", "FirstPage()"};
    // A named file is loaded once, with no dialog; an empty name opens nothing.
    EXPECT_EQ(h.lib->calls, named.isEmpty() ? std::vector<std::string>{} : opened);
  }
}

// The size of a file past 4 GiB, made sparse so that it takes no room on disk.
TEST(WindowOpen, FileSizeIsReadInSixtyFourBits) {
  Harness h;
  const std::string path = testsupport::TempDir("app_sparse") + "/big.pdf";
  testsupport::WriteFile(path, "%PDF-1.4\n");
  // 2^32 + 589 = 4294967885 bytes; read in 32 bits it would show as 589 bytes.
  const std::uintmax_t size = (std::uintmax_t{1} << 32) + 589;  // its low 32 bits read as 589
  // Growing the file with resize_file leaves a sparse file, so the test takes almost no disk
  // space.
  std::filesystem::resize_file(path, size);
  QLocale::setDefault(QLocale::c());
  OpenWith(h, QString::fromStdString(path));
  // 4294967885 / 10^9 = 4.29, shown as "4.29 GB".
  EXPECT_EQ(h.form->FileSizeValue()->text(), "4.29 GB");
  EXPECT_EQ(h.form->FileSizeValue()->toolTip(), "4294967885 bytes");
  QLocale::setDefault(QLocale::system());
  std::filesystem::remove(path);
}

TEST(WindowOpen, EncryptedFileAsksForThePasswordItsFactsNeed) {
  // What the password prompt is answered with, what SetPassword answers, the messages, whether
  // the pages and information were shown, and which field holds the password afterwards.
  struct Case {
    const char* name;
    std::optional<QString> answer;
    std::vector<std::pair<std::string, int32_t>> answers;
    QStringList messages;
    bool unlocked;
    const char* user;
    const char* owner;
  };
  // In passwordResults, 1 means the user password, 2 the owner and 5 both. A password with no
  // entry, such as "wrong", is refused.
  const Case cases[] = {
      {"cancelled", std::nullopt, {}, {}, false, "", ""},
      {"wrong", "wrong", {}, {"Incorrect password for %1."}, false, "", ""},
      {"user", "user", {{"user", 1}}, {}, true, "user", ""},
      {"owner", "owner", {{"owner", 2}}, {}, true, "", "owner"},
      {"both", "both", {{"both", 5}}, {}, true, "both", ""},
      // An empty user password opens the file without a prompt.
      {"empty user password", std::nullopt, {{"", 1}}, {}, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.lib->encrypted = 1;
    h.lib->strength = 128;
    // Only a right granted is checked: allowed and printing allowed (in low quality too); one
    // not allowed, or an unsupported encryption's answer (not known), is not.
    h.lib->securityInfo = {{TNorvex::kItemPrint, TNorvex::kStatusNotAllowed},
                           {TNorvex::kItemModify, TNorvex::kStatusNotAllowed},
                           {TNorvex::kItemCopy, TNorvex::kStatusNotAllowed},
                           {TNorvex::kItemAnnotate, TNorvex::kStatusAllowed},
                           {TNorvex::kItemFillForms, TNorvex::kStatusPrintingAllowed},
                           {TNorvex::kItemAccessibility, TNorvex::kStatusLowQualityPrinting},
                           {TNorvex::kItemAssemble, TNorvex::kStatusUnsupported}};
    h.lib->info = {"1.6", "A", "T", "S", "K", "C", "P"};
    // Only the password this case expects is scripted to open the file; every other password is
    // refused.
    for (const auto& [password, result] : c.answers) h.lib->passwordResults[password] = result;
    // A title left from before must be cleared whenever the password is not given.
    h.form->InfoEdit(2)->setText("previous title");
    h.dialogs.passwordAnswers = {c.answer};
    const QString file = SomeFile("encrypted");
    OpenWith(h, file);

    QStringList expected;
    for (const QString& m : c.messages) expected << m.arg(file);
    EXPECT_EQ(h.dialogs.messages, expected);
    // Only the empty-user-password case opens without asking, because SetPassword("") already
    // succeeds at Open.
    const bool prompted = std::string(c.name) != "empty user password";
    EXPECT_EQ(h.dialogs.log.filter("password: ").size(), prompted ? 1 : 0);
    EXPECT_EQ(h.form->EncryptionValue()->text(), "128-bit encryption");
    // The permissions are the file's own whether or not the password was given.
    EXPECT_EQ(Checked(*h.form), (QStringList{"0", "0", "0", "1", "1", "1", "0"}));
    EXPECT_FALSE(h.form->SaveButton()->isEnabled());
    // The password lands in the field that matches what it opened: result 1 or 5 fills the user
    // field, result 2 the owner field.
    EXPECT_EQ(h.form->UserPasswordEdit()->text(), c.user);
    EXPECT_EQ(h.form->OwnerPasswordEdit()->text(), c.owner);
    if (c.unlocked) {
      EXPECT_EQ(h.form->InfoEdit(2)->text(), "T");
      EXPECT_EQ(h.form->PagesValue()->text(), "1 page");
      EXPECT_EQ(h.form->InfoEdit(2)->placeholderText(), "");
    } else {
      // Nothing of what the fields held before stays; what needs the password says so.
      EXPECT_EQ(InfoTexts(*h.form), QStringList(7, ""));
      EXPECT_EQ(h.form->PagesValue()->text(), "needs the password");
      EXPECT_EQ(h.form->PaperSizeValue()->text(), "needs the password");
      EXPECT_EQ(h.form->InfoEdit(2)->placeholderText(), "needs the password");
      EXPECT_EQ(h.form->CreatedValue()->text(), "needs the password");
      // Without the password no page is read, so the page count and paper size cannot come from
      // the file.
      EXPECT_TRUE(h.lib->CallsOf("FirstPage").empty()) << "no page is read without the password";
    }
  }
}

TEST(WindowOpen, PasswordsAreClearedWhenAnotherFileIsOpened) {
  Harness h;
  h.lib->encrypted = 1;
  h.lib->passwordResults = {{"u", 1}, {"o", 2}};
  const QString first = SomeFile("passwords_first"), second = SomeFile("passwords_second");
  OpenWith(h, first);
  h.form->UserPasswordEdit()->setText("u");
  h.form->OwnerPasswordEdit()->setText("o");
  h.dialogs.log.clear();
  // Opening the same file again keeps them, and they open it without a prompt.
  OpenWith(h, first);
  EXPECT_EQ(h.form->UserPasswordEdit()->text(), "u");
  EXPECT_EQ(h.dialogs.log, QStringList{"open"});
  // Calls are cleared so the check below sees only the second file's open.
  h.lib->calls.clear();
  OpenWith(h, second);
  EXPECT_EQ(h.form->UserPasswordEdit()->text(), "");
  EXPECT_EQ(h.form->OwnerPasswordEdit()->text(), "");
  // The second file gets a single SetPassword call with an empty argument; the first file's
  // passwords are not tried on it.
  EXPECT_EQ(h.lib->CallsOf("SetPassword"), std::vector<std::string>{"SetPassword()"})
      << "the first file's passwords are never tried on the second";
}

TEST(WindowOpen, EncryptionValueByKind) {
  struct Case {
    int32_t kind, strength;
    const char* text;
  };
  // Kind 1 shows its strength in bits; kind 2 shows only "Encrypted"; kind 0 shows "Not
  // encrypted".
  for (const Case& c : {Case{1, 40, "40-bit encryption"}, Case{1, 128, "128-bit encryption"},
                        Case{2, 0, "Encrypted"}, Case{0, 0, "Not encrypted"}}) {
    Harness h;
    h.lib->encrypted = c.kind;
    h.lib->strength = c.strength;
    OpenWith(h, SomeFile("kinds"));
    EXPECT_EQ(h.form->EncryptionValue()->text(), c.text);
  }
}

TEST(WindowOpen, FailedLoadShowsNothingStaleAndOffersNoSave) {
  Harness h;
  h.lib->info = {"1.4", "Old author", "Old title", "", "", "", ""};
  OpenWith(h, SomeFile("good"));
  ASSERT_EQ(h.form->InfoEdit(1)->text(), "Old author");

  // From now on LoadFromFile fails, so the second file is not read.
  h.lib->loadResult = 0;
  const QString bad = SomeFile("bad");
  OpenWith(h, bad);
  EXPECT_EQ(h.dialogs.messages, QStringList{bad + " could not be read as a PDF file: the file is not a PDF file or is "
                                                  "damaged beyond reading."});
  EXPECT_EQ(Checked(*h.form), QStringList(7, "0")) << "no right is shown for a file that was not read";
  EXPECT_EQ(InfoTexts(*h.form), QStringList(7, ""));
  EXPECT_EQ(h.form->EncryptionValue()->text(), "n/a");
  EXPECT_FALSE(h.form->SaveButton()->isEnabled());

  // Editing a field enables Save, but Save never writes the previous document over this file.
  h.dialogs.messages.clear();
  // Typing in a field enables Save even after the failed load, but Save answers "Not updated"
  // without storing or writing anything.
  h.form->InfoEdit(2)->setText("typed");
  h.form->Save();
  EXPECT_TRUE(h.lib->CallsOf("SaveToFile").empty());
  EXPECT_TRUE(h.lib->CallsOf("SetInformationUtf8").empty());
  ASSERT_EQ(h.dialogs.messages.size(), 1);
  EXPECT_TRUE(h.dialogs.messages[0].startsWith("Not updated"));

  // Nor does Verify Password answer for the previous document.
  h.dialogs.messages.clear();
  h.form->UserPasswordEdit()->setText("x");
  // Verify Password stays silent and tries no password, because no document is loaded.
  h.form->VerifyPassword();
  EXPECT_TRUE(h.dialogs.messages.isEmpty());
  EXPECT_TRUE(h.lib->CallsOf("SetPassword").empty());
}

TEST(WindowOpen, UnreadableFileEndsTheCommand) {
  Harness h;
  // The file is never created, so the window cannot read it; it reports this and never calls the
  // library, yet it still shows the name.
  const QString missing = QString::fromStdString(testsupport::TempDir("app_missing") + "/gone.pdf");
  OpenWith(h, missing);
  ASSERT_EQ(h.dialogs.messages.size(), 1);
  EXPECT_TRUE(h.dialogs.messages[0].startsWith("Cannot open file " + missing + ": ")) << h.dialogs.messages[0].toStdString();
  EXPECT_TRUE(h.lib->calls.empty());
  EXPECT_EQ(h.form->FileNameEdit()->text(), missing);
}

TEST(WindowSave, NoLibraryDoesNothing) {
  Harness h;
  // A typed file name and a changed field enable Save, but with no library Save shows no dialog
  // and makes none.
  h.form->FileNameEdit()->setText("/tmp/typed.pdf");
  h.form->InfoEdit(1)->setText("me");
  EXPECT_TRUE(h.form->SaveButton()->isEnabled());
  h.form->Save();
  EXPECT_TRUE(h.dialogs.log.isEmpty());
  EXPECT_EQ(h.form->Library(), nullptr);
}

TEST(WindowSave, WritesOnlyChangedFieldsAndSaysUpdatedOnlyWhenAllWereStored) {
  struct Case {
    const char* name;
    // Each entry refuses one information item with the given error code; code 201 on all seven
    // items gives the encrypted-document message and nothing is written.
    std::map<int32_t, int32_t> refused;  // item -> error code
    const char* version;                 // the PDF Version field as typed
    int32_t saveResult;
    std::vector<std::string> expectedSets;
    bool written;
    QStringList expectedLines;  // empty: "Updated"
  };
  // The title is stored as UTF-8, curly quotes and Chinese characters included.
  const std::string title = "SetInformationUtf8(2,New \u201ctitle\u201d \u4e2d\u6587)";
  const Case cases[] = {
      // The stored 1.6 was not touched: it is neither written nor reported.
      {"stored", {}, "1.6", 1, {title}, true, {}},
      {"typed 1.3", {}, "1.3", 1, {"SetInformationUtf8(0,1.3)", title}, true, {}},
      {"encrypted", {{0, 201}, {1, 201}, {2, 201}, {3, 201}, {4, 201}, {5, 201}, {6, 201}}, "1.6", 1, {title}, false,
       {"Not updated.", "The document is encrypted: changing its information fields needs its owner password (or its user password, where the file allows changes).",
        "The file was left as it was."}},
      {"not written", {}, "1.6", 0, {title}, true, {"Not updated.", "The file could not be written: FILE"}},
      {"typed 1.7", {}, "1.7", 1, {"SetInformationUtf8(0,1.7)", title}, true,
       {"Not updated.", "These fields could not be stored: PDF Version (only 1.0 to 1.5 can be written).",
        "The file was written with the other changes: Title."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.lib->info = {"1.6", "A", "T", "S", "K", "C", "P"};
    const QString file = SomeFile("save");
    OpenWith(h, file);
    h.lib->setInfoErrors = c.refused;
    h.lib->saveResult = c.saveResult;
    h.form->InfoEdit(0)->setText(c.version);
    h.form->InfoEdit(2)->setText(QString::fromUtf8("New \u201ctitle\u201d \u4e2d\u6587"));
    h.form->InfoEdit(3)->setText("changed and");
    // A field typed back to its stored value counts as unchanged: the edit is compared with the
    // stored value, not with whether it was edited.
    h.form->InfoEdit(3)->setText("S");  // typed back: unchanged
    EXPECT_TRUE(h.form->SaveButton()->isEnabled());
    h.form->Save();

    EXPECT_EQ(h.lib->CallsOf("SetInformationUtf8"), c.expectedSets);
    EXPECT_EQ(h.lib->CallsOf("SaveToFile").size(), c.written ? 1u : 0u);
    // An empty list of lines means the single message "Updated"; otherwise the lines are joined
    // with newlines and FILE becomes the file's path.
    QString expected = c.expectedLines.isEmpty() ? "Updated" : c.expectedLines.join('\n');
    expected.replace("FILE", file);
    EXPECT_EQ(h.dialogs.messages, QStringList{expected});
    // Save stays enabled afterwards in every case.
    EXPECT_TRUE(h.form->SaveButton()->isEnabled());
  }
}

TEST(WindowSave, ASecondSaveWritesOnlyWhatChangedSinceTheFirst) {
  Harness h;
  h.lib->info = {"1.7", "A", "T", "S", "K", "C", "P"};
  OpenWith(h, SomeFile("save_twice"));
  // The second Save stores only the keywords: the author became the new stored value at the first
  // Save.
  h.form->InfoEdit(1)->setText(QString::fromUtf8("\u0418\u0432\u0430\u043d"));
  h.form->Save();
  h.form->InfoEdit(4)->setText("new keywords");
  h.form->Save();
  EXPECT_EQ(h.lib->CallsOf("SetInformationUtf8"),
            (std::vector<std::string>{"SetInformationUtf8(1,\u0418\u0432\u0430\u043d)",
                                      "SetInformationUtf8(4,new keywords)"}));
  EXPECT_EQ(h.dialogs.messages, (QStringList{"Updated", "Updated"}));
}

TEST(WindowOpen, AFailedOpenLeavesNothingOfThePreviousFile) {
  Harness h;
  h.lib->info = {"1.4", "Old author", "Old title", "S", "K", "C", "P"};
  // The previous file is encrypted and was opened with "p", so it has encryption facts and rights
  // of its own to clear.
  h.lib->securityInfo = {{TNorvex::kItemPrint, TNorvex::kStatusNotAllowed}};
  h.lib->encrypted = 1;
  h.lib->passwordResults = {{"p", 1}};
  h.dialogs.passwordAnswers = {QString("p")};
  OpenWith(h, SomeFile("previous"));
  ASSERT_EQ(h.form->InfoEdit(1)->text(), "Old author");
  ASSERT_EQ(h.form->EncryptionValue()->text(), "128-bit encryption");

  // A file that cannot be opened at all: every fact and field is empty again.
  const QString missing = QString::fromStdString(testsupport::TempDir("app_gone") + "/gone.pdf");
  // A file that cannot be opened at all must also clear the encryption, the rights and the
  // information of the file before it.
  OpenWith(h, missing);
  EXPECT_EQ(h.form->FileNameEdit()->text(), missing);
  for (QLabel* value : {h.form->FileSizeValue(), h.form->PagesValue(), h.form->PaperSizeValue(),
                        h.form->LastModifiedValue(), h.form->EncryptionValue()})
    EXPECT_EQ(value->text(), "n/a");
  EXPECT_EQ(InfoTexts(*h.form), QStringList(7, ""));
  EXPECT_EQ(Checked(*h.form), QStringList(7, "0"));
  EXPECT_FALSE(h.form->SaveButton()->isEnabled());
}

TEST(WindowEncrypt, PacksThePermissionBoxesAndPassesThePasswordsAtTheChosenStrength) {
  // The strength chosen, what it passes, the password bytes it hashes and the note it adds.
  struct Case {
    int index;
    int32_t strength;
    std::string userBytes;
    QString extra;
  };
  // AES-256 gets the password as UTF-8 (ü is c3 bc); AES-128 and RC4 get PDFDocEncoding, where ü
  // is the single byte fc.
  const Case cases[] = {
      {0, TNorvex::kStrengthAES_256, "\xc3\xbcser", ""},  // the default; UTF-8
      {1, TNorvex::kStrengthAES_128, "\xfcser", ""},       // PDFDocEncoding
      {2, TNorvex::kStrengthRC4_128, "\xfcser", "\nRC4 is a weak cipher: use AES unless a reader needs RC4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Harness h;
    const QString file = SomeFile("encrypt");
    OpenWith(h, file);
    EXPECT_EQ(h.form->StrengthChoice()->currentIndex(), 0) << "AES-256 is the default";
    h.form->StrengthChoice()->setCurrentIndex(c.index);
    // Boxes 1..7: printing, changing, copying, authoring, filling, accessibility, assembly.
    const bool boxes[7] = {true, false, true, false, true, false, true};
    for (int i = 0; i < 7; ++i) h.form->PermissionBox(i + 1)->setChecked(boxes[i]);
    h.form->UserPasswordEdit()->setText(QString::fromUtf8("\u00fcser"));
    h.form->OwnerPasswordEdit()->setText("owner");
    // Encrypt asks for each new password again, user first and then owner, so the answers are
    // queued to match.
    h.dialogs.passwordAnswers = {QString::fromUtf8("\u00fcser"), QString("owner")};
    h.dialogs.saveAnswers = {"/tmp/out.pdf"};
    h.form->Encrypt();

    // print, copy, modify, annotate, fill, accessibility, assemble, high-quality print.
    EXPECT_EQ(h.lib->permissionArgs, (std::array<int32_t, 8>{1, 1, 0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(h.lib->CallsOf("EncryptFile"),
              std::vector<std::string>{"EncryptFile(" + file.toStdString() + ",/tmp/out.pdf,owner," + c.userBytes +
                                       "," + std::to_string(c.strength) + "," + std::to_string(0x4242) + ")"});
    EXPECT_EQ(h.dialogs.messages, QStringList{"Success!\nWrote /tmp/out.pdf, protected with " +
                                              h.form->StrengthChoice()->currentText() + "." + c.extra});
    // The save dialog suggests a new name beside the source, never the last output.
    const QString suggested = QFileInfo(file).dir().filePath("input-protected.pdf");
    EXPECT_EQ(h.dialogs.lastSaveCurrent, suggested);

    // On a failed write the suggestion stays the same, not /tmp/out.pdf, and the message ends with
    // the text FileOperationFailure gives for 406.
    h.lib->encryptResult = 0;
    h.dialogs.messages.clear();
    h.dialogs.passwordAnswers = {QString::fromUtf8("\u00fcser"), QString("owner")};
    h.dialogs.saveAnswers = {"/tmp/out2.pdf"};
    h.form->Encrypt();
    EXPECT_EQ(h.dialogs.lastSaveCurrent, suggested);
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"Failed: /tmp/out2.pdf was not written: " + FileOperationFailure(406)});
  }
}

TEST(WindowEncrypt, NewPasswordsAreTypedTwice) {
  // The answers to the second asking, and whether the copy is written.
  struct Case {
    const char* name;
    std::deque<std::optional<QString>> again;
    QStringList messages;
    bool written;
  };
  // The "user differs" case uses only one answer, since the owner is never asked again; a
  // cancelled second asking writes nothing and shows no message.
  const Case cases[] = {
      {"both match", {QString("u"), QString("o")}, {"Success!\nWrote /tmp/twice.pdf, protected with AES-256."}, true},
      {"user differs", {QString("x")},
       {"The two user passwords differ; nothing was written. Type the user password again."}, false},
      {"owner differs", {QString("u"), QString("x")},
       {"The two owner passwords differ; nothing was written. Type the owner password again."}, false},
      {"cancelled", {std::nullopt}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    OpenWith(h, SomeFile("twice"));
    h.form->UserPasswordEdit()->setText("u");
    h.form->OwnerPasswordEdit()->setText("o");
    h.dialogs.passwordAnswers = c.again;
    h.dialogs.saveAnswers = {"/tmp/twice.pdf"};
    h.form->Encrypt();
    EXPECT_EQ(h.dialogs.messages, c.messages);
    EXPECT_EQ(h.lib->CallsOf("EncryptFile").size(), c.written ? 1u : 0u);
    // The output's name is asked for only once the passwords are settled.
    EXPECT_EQ(h.dialogs.log.contains("save"), c.written);
  }
}

TEST(WindowEncrypt, WarnsBeforeProtectionAnyoneCanLift) {
  // The owner and user passwords, the answer to the warning (-1: none asked or closed), whether
  // the warning comes, and the owner password written ("random": 32 letters and digits).
  struct Case {
    const char* owner;
    const char* user;
    bool restricted;
    int answer;
    bool warned;
    const char* written;  // nullptr: nothing written
  };
  // The answer indexes the buttons "Random owner password|Write as it is|Cancel": 0 random, 1 as
  // it is, 2 cancel. The warning comes when a right is withheld and the owner password is empty or
  // the same as the user password.
  const Case cases[] = {
      {"", "", true, 1, true, ""},               // written as it is, on request
      {"", "u", true, 0, true, "random"},        // a random owner password instead
      {"same", "same", true, 2, true, nullptr},  // cancelled
      {"same", "same", true, -1, true, nullptr}, // closed with Esc
      {"", "u", false, -1, false, ""},           // nothing restricted: nothing to lift
      {"o", "u", true, -1, false, "o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.owner) + "/" + c.user + "/" + std::to_string(c.answer));
    Harness h;
    const QString file = SomeFile("lift");
    OpenWith(h, file);
    // Box 3, copying, is unchecked when the case is restricted, so a right is withheld.
    h.form->PermissionBox(3)->setChecked(!c.restricted);
    h.form->OwnerPasswordEdit()->setText(c.owner);
    h.form->UserPasswordEdit()->setText(c.user);
    // Only non-empty passwords are asked again, user before owner, so only those get answers.
    for (const char* typed : {c.user, c.owner})
      if (*typed) h.dialogs.passwordAnswers.push_back(QString(typed));
    h.dialogs.askAnswers = {c.answer};
    h.dialogs.saveAnswers = {"/tmp/lift.pdf"};
    h.form->Encrypt();

    const QStringList questions = h.dialogs.log.filter("ask: ");
    EXPECT_EQ(questions.size(), c.warned ? 1 : 0);
    if (c.warned) {
      EXPECT_TRUE(questions[0].contains("Anyone can lift the restrictions")) << questions[0].toStdString();
      EXPECT_EQ(h.dialogs.asked, QStringList{"Random owner password|Write as it is|Cancel"});
    }
    const auto calls = h.lib->CallsOf("EncryptFile");
    ASSERT_EQ(calls.size(), c.written ? 1u : 0u);
    if (!c.written) continue;
    const std::string prefix = "EncryptFile(" + file.toStdString() + ",/tmp/lift.pdf,";
    // The owner password is the first comma-separated field after the source and output names in
    // the recorded call.
    const std::string owner = calls[0].substr(prefix.size(), calls[0].find(',', prefix.size()) - prefix.size());
    if (std::string(c.written) == "random") {
      EXPECT_EQ(owner.size(), 32u);
      // The generated password is 32 characters and differs from the user password, and the
      // message says it is not kept.
      EXPECT_NE(owner, c.user);
      EXPECT_TRUE(h.dialogs.messages.last().contains("random one that is not kept"));
    } else {
      EXPECT_EQ(owner, c.written);
    }
  }
}

// An encrypted file whose password was not accepted is not written: the window says what to
// type, before any name is asked.
TEST(WindowEncrypt, AnEncryptedFileWithoutItsPasswordIsRefusedSayingWhatToType) {
  Harness h;
  h.lib->encrypted = 1;
  h.lib->passwordResults = {{"u", 1}};
  // Open's prompt is cancelled, so the file stays locked. Encrypt then shows one message and asks
  // for no output name; neither EncryptFile nor ReprotectFile is called.
  h.dialogs.passwordAnswers = {std::nullopt};  // the password prompt of Open cancelled
  const QString file = SomeFile("encrypt_encrypted");
  OpenWith(h, file);
  h.dialogs.log.clear();
  h.form->UserPasswordEdit()->setText("nu");
  h.form->OwnerPasswordEdit()->setText("no");
  h.form->Encrypt();
  EXPECT_EQ(h.dialogs.log, QStringList{"Not encrypted again: " + file +
                                       " is already encrypted. Type its user or owner password and press Verify "
                                       "Password; then type the new passwords, choose the permissions and press "
                                       "Encrypt to protect it anew."});
  EXPECT_TRUE(h.lib->CallsOf("EncryptFile").empty());
  EXPECT_TRUE(h.lib->CallsOf("ReprotectFile").empty());
}

// Once its password was accepted (at Open, or by Verify Password), Encrypt writes the encrypted
// file under the new passwords, strength and permissions, the boxes starting from the file's
// own rights; the copy's warnings are shown.
TEST(WindowEncrypt, AnEncryptedFileWhosePasswordWasAcceptedIsProtectedAnew) {
  struct Case {
    const char* name;
    std::optional<QString> atOpen;  // the answer to Open's password prompt
    QString verified;               // typed in the owner field and verified after Open, if any
    const char* accepted;           // the password handed to the copy
  };
  // "at open" accepts u at Open's prompt; "by verify" cancels the prompt and accepts the owner
  // password o through Verify Password.
  const Case cases[] = {{"at open", QString("u"), "", "u"}, {"by verify", std::nullopt, "o", "o"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.lib->encrypted = 1;
    h.lib->passwordResults = {{"u", 1}, {"o", 2}};
    h.lib->securityInfo = {{TNorvex::kItemModify, TNorvex::kStatusNotAllowed},
                           {TNorvex::kItemCopy, TNorvex::kStatusNotAllowed}};
    h.lib->warnings = {"the copy's encryption (RC4 128-bit) is weaker than the input's (AES-256)"};
    h.dialogs.passwordAnswers = {c.atOpen};
    const QString file = SomeFile(std::string("reprotect_") + (c.atOpen ? "open" : "verify"));
    OpenWith(h, file);
    if (!c.verified.isEmpty()) {
      h.form->OwnerPasswordEdit()->setText(c.verified);
      h.form->VerifyPassword();
    }
    // The boxes hold the file's rights: all but changing and copying.
    EXPECT_EQ(Checked(*h.form), (QStringList{"1", "0", "0", "1", "1", "1", "1"}));
    h.form->UserPasswordEdit()->setText("nu");
    h.form->OwnerPasswordEdit()->setText("no");
    // Index 2 is RC4 128-bit, so the RC4 note and the library's warning both follow the success
    // line.
    h.form->StrengthChoice()->setCurrentIndex(2);
    h.dialogs.passwordAnswers = {QString("nu"), QString("no")};
    h.dialogs.saveAnswers = {"/tmp/anew.pdf"};
    h.dialogs.messages.clear();
    h.form->Encrypt();
    EXPECT_TRUE(h.lib->CallsOf("EncryptFile").empty());
    // ReprotectFile gets the source, the output, the accepted password, the new owner and user
    // passwords, the strength, and the same constant EncryptFile gets; EncryptFile is not used.
    EXPECT_EQ(h.lib->CallsOf("ReprotectFile"),
              std::vector<std::string>{"ReprotectFile(" + file.toStdString() + ",/tmp/anew.pdf," + c.accepted +
                                       ",no,nu," + std::to_string(TNorvex::kStrengthRC4_128) + "," +
                                       std::to_string(0x4242) + ")"});
    // Print, annotate, fill, accessibility, assemble and high-quality printing are granted; copy
    // and modify keep the file's refusal.
    EXPECT_EQ(h.lib->permissionArgs, (std::array<int32_t, 8>{1, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(h.dialogs.messages,
              QStringList{"Success!\nWrote /tmp/anew.pdf, protected anew with " +
                          h.form->StrengthChoice()->currentText() +
                          ".\nRC4 is a weak cipher: use AES unless a reader needs RC4.\n"
                          "the copy's encryption (RC4 128-bit) is weaker than the input's (AES-256)"});
  }
}

TEST(WindowEncrypt, APasswordTheStrengthCannotHoldStopsBeforeTheSaveDialog) {
  Harness h;
  OpenWith(h, SomeFile("cyrillic"));
  // Cyrillic has no PDFDocEncoding bytes, so the user password cannot be used with RC4 and the
  // command stops with one message, before the save dialog.
  h.form->StrengthChoice()->setCurrentIndex(2);  // RC4: PDFDocEncoding has no Cyrillic
  h.form->UserPasswordEdit()->setText(QString::fromUtf8("\u043f\u0430\u0440\u043e\u043b\u044c"));
  h.dialogs.log.clear();
  h.form->Encrypt();
  ASSERT_EQ(h.dialogs.log.size(), 1);
  EXPECT_TRUE(h.dialogs.log[0].startsWith("Failed: the user password cannot be used with 128-bit RC4"))
      << h.dialogs.log[0].toStdString();
  EXPECT_TRUE(h.lib->CallsOf("EncryptFile").empty());
}

TEST(WindowEncrypt, RunsOpenFirstAndStopsWhenNothingOpened) {
  {
    // With nothing opened, Encrypt first runs Open; a cancelled open dialog ends the command.
    Harness h;  // Open cancelled on a fresh start: nothing more happens
    h.form->Encrypt();
    EXPECT_EQ(h.dialogs.log, QStringList{"open"});
  }
  {
    Harness h;
    h.dialogs.openAnswers = {SomeFile("encrypt_open")};
    // An empty save answer acts as a cancelled save dialog, so nothing is encrypted.
    h.dialogs.saveAnswers = {""};  // and the save dialog is cancelled
    h.form->Encrypt();
    EXPECT_EQ(h.dialogs.log, (QStringList{"open", "save"}));
    EXPECT_TRUE(h.lib->CallsOf("EncryptFile").empty());
  }
  {
    Harness h;  // a file that could not be read: Encrypt says so instead of doing nothing
    h.lib->loadResult = 0;
    const QString file = SomeFile("encrypt_unread");
    OpenWith(h, file);
    h.dialogs.log.clear();
    h.form->Encrypt();
    EXPECT_EQ(h.dialogs.log, QStringList{"Not encrypted: " + file + " could not be read as a PDF file."});
  }
}

TEST(WindowEncrypt, ProgressDialogFollowsTheLibrary) {
  Harness h;
  OpenWith(h, SomeFile("progress"));
  // The library reports 10 and then 55 before duringFileOperation runs, so the dialog must show
  // the last value reported.
  h.lib->progressSteps = {10, 55};
  int seen = -1;
  h.lib->duringFileOperation = [&] {
    auto* dialog = h.form->findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    seen = dialog->value();
    // Commands pressed while the file is written are ignored.
    h.form->Encrypt();
  };
  h.dialogs.saveAnswers = {"/tmp/p.pdf"};
  h.form->Encrypt();
  EXPECT_EQ(seen, 55);
  EXPECT_EQ(h.lib->CallsOf("EncryptFile").size(), 1u);
  // The progress dialog is gone once the command ends.
  EXPECT_EQ(h.form->findChild<QProgressDialog*>(), nullptr);
  EXPECT_FALSE(h.lib->progress) << "the progress report is unhooked afterwards";
}

TEST(WindowDecrypt, TriesTheOwnerPasswordOnlyWhenTheUserPasswordFails) {
  struct Case {
    const char* user;
    const char* owner;
    std::map<std::string, int32_t> errors;  // password -> error code
    std::vector<std::string> passwordsTried;
    QStringList messages;
    const char* libraryMessage = "";  // the library's own words for the error, if any
  };
  // Code 404 (a wrong password) makes Decrypt try the owner password; 403, lack of memory and an
  // internal fault end the command at once. With both fields empty the window warns, then tries
  // the empty password.
  const Case cases[] = {
      {"u", "o", {}, {"u"}, {"Done!\nWrote /tmp/plain.pdf."}},
      {"bad", "o", {{"bad", 404}}, {"bad", "o"}, {"Done!\nWrote /tmp/plain.pdf."}},
      {"bad", "", {{"bad", 404}}, {"bad"},
       {"Failed: /tmp/plain.pdf was not written: the password is neither the user nor the owner password."}},
      {"bad", "worse", {{"bad", 404}, {"worse", 404}}, {"bad", "worse"},
       {"Failed: /tmp/plain.pdf was not written: the password is neither the user nor the owner password."}},
      {"", "o", {{"", 404}}, {"", "o"}, {"Done!\nWrote /tmp/plain.pdf."}},
      {"", "", {}, {""}, {"Warning: No password input", "Done!\nWrote /tmp/plain.pdf."}},
      {"u", "", {{"u", 403}}, {"u"}, {"Failed: /tmp/plain.pdf was not written: the output file cannot be written."}},
      // A want of memory, and a fault of the library's own.
      {"u", "", {{"u", TNorvex::kCodeNoMemory}}, {"u"},
       {"Failed: /tmp/plain.pdf was not written: not enough memory; nothing was written."}},
      {"u", "", {{"u", TNorvex::kCodeInternal}}, {"u"},
       {"Failed: /tmp/plain.pdf was not written: internal error; nothing was written."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.owner);
    Harness h;
    h.lib->encrypted = 1;
    h.lib->passwordResults = {{"u", 1}, {"o", 2}};
    const QString file = SomeFile("decrypt");
    OpenWith(h, file);
    h.dialogs.messages.clear();
    h.form->UserPasswordEdit()->setText(c.user);
    h.form->OwnerPasswordEdit()->setText(c.owner);
    h.lib->decryptErrors = c.errors;
    h.lib->lastMessage = c.libraryMessage;
    h.dialogs.saveAnswers = {"/tmp/plain.pdf"};
    h.form->Decrypt();

    std::vector<std::string> expectedCalls;
    for (const auto& p : c.passwordsTried)
      expectedCalls.push_back("DecryptFile(" + file.toStdString() + ",/tmp/plain.pdf," + p + ")");
    EXPECT_EQ(h.lib->CallsOf("DecryptFile"), expectedCalls);
    EXPECT_EQ(h.dialogs.messages, c.messages);
    // The suggestion is the source's base name plus "-unprotected.pdf", beside the source.
    EXPECT_EQ(h.dialogs.lastSaveCurrent, QFileInfo(file).dir().filePath("input-unprotected.pdf"));
  }
}

TEST(WindowFileOperations, AFailureLeavesNoEmptyOutputBehind) {
  Harness h;
  h.lib->encrypted = 1;
  // On failure the scripted library leaves an empty output file behind; the window removes it only
  // if it did not exist before the command.
  h.lib->leavesEmptyOutput = true;
  OpenWith(h, SomeFile("leftover"));
  const std::string dir = testsupport::TempDir("app_leftover_out");
  const std::string refused = dir + "/refused.pdf", kept = dir + "/kept.pdf";
  testsupport::WriteFile(kept, "");  // chosen by the user before: theirs to keep

  h.lib->decryptErrors = {{"bad", 404}};
  h.form->UserPasswordEdit()->setText("bad");
  for (const std::string& out : {refused, kept}) {
    h.dialogs.saveAnswers = {QString::fromStdString(out)};
    h.form->Decrypt();
  }
  // refused.pdf was made by the failed command and is removed; kept.pdf existed beforehand and
  // stays.
  EXPECT_FALSE(std::filesystem::exists(refused));
  EXPECT_TRUE(std::filesystem::exists(kept));

  h.lib->encrypted = 0;
  // Reopening the same name keeps the typed user password "bad", so Encrypt asks for it again and
  // then fails on write.
  OpenWith(h, h.form->FileNameEdit()->text());
  h.lib->encryptResult = 0;
  h.dialogs.passwordAnswers = {QString("bad")};  // the user password, typed again
  h.dialogs.saveAnswers = {QString::fromStdString(refused)};
  h.form->Encrypt();
  EXPECT_FALSE(std::filesystem::exists(refused));
  EXPECT_TRUE(h.dialogs.messages.last().startsWith("Failed: " + QString::fromStdString(refused)));
}

TEST(WindowDecrypt, RefusesWhatTheWindowDoesNotShowAsEncrypted) {
  {
    // With nothing opened, Decrypt runs Open first; once Open is cancelled, it says the file is
    // not encrypted.
    Harness h;  // "n/a": nothing opened, and Open is cancelled
    h.form->Decrypt();
    EXPECT_EQ(h.dialogs.log, (QStringList{"open", "Not encrypted!"}));
  }
  {
    Harness h;  // "Not encrypted": Open runs first, then the save dialog never opens
    h.dialogs.openAnswers = {SomeFile("decrypt_plain")};
    h.form->Decrypt();
    EXPECT_EQ(h.dialogs.log, (QStringList{"open", "Not encrypted!"}));
    EXPECT_TRUE(h.lib->CallsOf("DecryptFile").empty());
  }
  {
    Harness h;  // what the window knows of the file counts, not the text its label shows
    h.dialogs.openAnswers = {SomeFile("decrypt_label")};
    h.form->Open();
    // Only the label's text is changed; Decrypt goes by the kind read from the file, so it still
    // refuses.
    h.form->EncryptionValue()->setText("128-bit encryption");
    h.dialogs.log.clear();
    h.form->Decrypt();
    EXPECT_EQ(h.dialogs.log, QStringList{"Not encrypted!"});
  }
  {
    Harness h;  // kind 2 shows "Encrypted", which Decrypt accepts; a cancelled save ends it
    h.lib->encrypted = 2;
    OpenWith(h, SomeFile("decrypt_other"));
    h.form->UserPasswordEdit()->setText("x");
    h.dialogs.log.clear();
    h.form->Decrypt();
    EXPECT_EQ(h.dialogs.log, QStringList{"save"});
    EXPECT_TRUE(h.lib->CallsOf("DecryptFile").empty());
  }
}

TEST(WindowVerifyPassword, OneMessagePerCheckNamingThePasswordMatched) {
  struct Case {
    int32_t encrypted;
    const char* user;
    const char* owner;
    QStringList messages;  // %1: the file
    bool unlocks;          // the information hidden until then is shown
  };
  // In passwordResults, u is the user password, o the owner and b both. Typing the user and owner
  // passwords in the wrong fields is named in the message, and a wrong user password still lets a
  // right owner password be checked.
  const Case cases[] = {
      {0, "a", "b", {"Not encrypted!"}, false},
      {0, "", "", {"Not encrypted!"}, false},
      {1, "", "", {"Type the user or the owner password of %1 to verify it."}, false},
      {1, "u", "", {"User password OK!"}, true},
      {1, "x", "o", {"Incorrect user password", "Owner password OK!"}, true},
      {1, "x", "", {"Incorrect user password"}, false},
      {1, "", "o", {"Owner password OK!"}, true},
      {1, "o", "", {"Owner password OK! (typed as the user password)"}, true},
      {1, "", "u", {"Incorrect owner password: this is the user password."}, true},
      {1, "b", "", {"User password OK! It is the owner password too."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.encrypted) + c.user + "/" + c.owner);
    Harness h;
    h.lib->encrypted = c.encrypted;
    h.lib->passwordResults = {{"u", 1}, {"o", 2}, {"b", 5}};
    h.lib->info = {"1.5", "Author", "", "", "", "", ""};
    const QString file = SomeFile("verify");
    // The prompt has no answer, so an encrypted file stays locked until VerifyPassword runs.
    OpenWith(h, file);  // the password prompt of an encrypted file is cancelled
    h.form->UserPasswordEdit()->setText(c.user);
    h.form->OwnerPasswordEdit()->setText(c.owner);
    h.dialogs.messages.clear();
    h.form->VerifyPassword();
    QStringList expected;
    for (const QString& m : c.messages) expected << (m.contains("%1") ? m.arg(file) : m);
    EXPECT_EQ(h.dialogs.messages, expected);
    if (c.encrypted) {
      // Only a password that unlocks shows the author, which was hidden since the cancelled
      // prompt.
      EXPECT_EQ(h.form->InfoEdit(1)->text(), c.unlocks ? "Author" : "");
    }
  }
}

TEST(WindowVerifyPassword, EnterInAPasswordFieldRunsIt) {
  Harness h;
  h.lib->encrypted = 1;
  h.lib->passwordResults = {{"u", 1}};
  OpenWith(h, SomeFile("verify_enter"));
  h.form->UserPasswordEdit()->setText("u");
  h.dialogs.messages.clear();
  // Return in the user password field runs the same check as the button.
  emit h.form->UserPasswordEdit()->returnPressed();
  EXPECT_EQ(h.dialogs.messages, QStringList{"User password OK!"});
}

TEST(WindowVerifyPassword, NothingWithoutAFileOrALibrary) {
  Harness h;
  h.form->UserPasswordEdit()->setText("u");
  h.form->VerifyPassword();  // empty File Name field
  h.form->FileNameEdit()->setText("/tmp/typed.pdf");
  // Neither call shows a dialog: the first has no file name, the second has no library, since Open
  // was never run.
  h.form->VerifyPassword();  // a typed name, but no Open has made the library
  EXPECT_TRUE(h.dialogs.log.isEmpty());
  EXPECT_EQ(h.form->Library(), nullptr);
}

TEST(WindowState, ButtonsFollowTheFields) {
  Harness h;
  EXPECT_FALSE(h.form->SaveButton()->isEnabled());
  // Without a file name, a changed field does not enable Save; once there is a name, the next
  // change does.
  h.form->InfoEdit(3)->setText("no file yet");
  EXPECT_FALSE(h.form->SaveButton()->isEnabled());
  h.form->FileNameEdit()->setText("/tmp/x.pdf");
  h.form->InfoEdit(3)->setText("now");
  EXPECT_TRUE(h.form->SaveButton()->isEnabled());

  h.form->VerifyPasswordButton()->setEnabled(false);
  h.form->OwnerPasswordEdit()->setText("o");
  // Typing a password re-enables Verify Password even after it was disabled.
  EXPECT_TRUE(h.form->VerifyPasswordButton()->isEnabled());
}

TEST(WindowExit, AsksToSaveChangedFields) {
  // The answer to the question (-1: closed with Esc), whether the file is written, and whether
  // the window closes.
  struct Case {
    const char* name;
    int answer;
    int32_t saveResult;
    bool written;
    bool closes;
  };
  // The answer indexes "Save|Discard|Cancel". When the save fails, the file is still written once,
  // but the window stays open.
  const Case cases[] = {
      {"save", 0, 1, true, true},
      {"save fails", 0, 0, true, false},  // the failure is shown and the window stays
      {"discard", 1, 1, false, true},
      {"cancel", 2, 1, false, false},
      {"escape", -1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // Shown first so that isVisible tells whether Exit closed it.
    h.form->show();
    const QString file = SomeFile("exit");
    OpenWith(h, file);
    h.form->InfoEdit(2)->setText("changed");
    h.lib->saveResult = c.saveResult;
    h.dialogs.askAnswers = {c.answer};
    h.form->Exit();
    EXPECT_EQ(h.dialogs.log.filter("ask: "),
              QStringList{"ask: The information fields of " + file + " were changed. Save them?"});
    EXPECT_EQ(h.dialogs.asked, QStringList{"Save|Discard|Cancel"});
    EXPECT_EQ(h.lib->CallsOf("SaveToFile").size(), c.written ? 1u : 0u);
    EXPECT_EQ(h.form->isVisible(), !c.closes);
  }
  {
    // With no field changed, Exit closes without asking.
    Harness h;  // nothing changed: no question
    h.form->show();
    OpenWith(h, SomeFile("exit_unchanged"));
    h.form->Exit();
    EXPECT_TRUE(h.dialogs.asked.isEmpty());
    EXPECT_FALSE(h.form->isVisible());
  }
}

TEST(WindowOpen, TheOpenDialogStartsInTheLastFolder) {
  const QString file = SomeFile("last_folder");
  {
    Harness h;
    OpenWith(h, file);
  }
  // The folder of the last opened file outlives the first window, so a new window's open dialog
  // starts there.
  Harness h;  // a window started later
  h.form->Open();
  EXPECT_EQ(h.dialogs.lastOpenCurrent, QFileInfo(file).absolutePath());
}

TEST(WindowState, ShortcutsOpenAndSave) {
  Harness h;
  h.form->show();
  // The window must be active for the key clicks to reach its shortcuts.
  QApplication::setActiveWindow(h.form.get());
  const QString file = SomeFile("shortcuts");
  h.dialogs.openAnswers = {file};
  QTest::keyClick(h.form.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(h.form->FileNameEdit()->text(), file);
  QTest::keyClick(h.form.get(), Qt::Key_S, Qt::ControlModifier);
  // Ctrl+S writes nothing while no field has changed, since Save is disabled then.
  EXPECT_TRUE(h.lib->CallsOf("SaveToFile").empty()) << "nothing changed: Save is off";
  h.form->InfoEdit(1)->setText("me");
  QTest::keyClick(h.form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(h.lib->CallsOf("SaveToFile").size(), 1u);
}

TEST(WindowSave, TheFactsShowTheFileAsWritten) {
  Harness h;
  const QString file = SomeFile("refresh", 500);
  OpenWith(h, file);
  ASSERT_EQ(h.form->FileSizeValue()->text(), "500 bytes");
  h.form->InfoEdit(1)->setText("me");
  // The library writes the file: here it grows, and its time moves on.
  h.lib->duringSave = [&] {
    testsupport::WriteFile(file.toStdString(), std::string(2500, 'y'));
    QFile f(file);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime);
  };
  h.form->Save();
  EXPECT_EQ(h.dialogs.messages, QStringList{"Updated"});
  // 2500 / 1000 = "2.50 kB".
  EXPECT_EQ(h.form->FileSizeValue()->text(), "2.50 kB");
  EXPECT_EQ(h.form->LastModifiedValue()->text(),
            TForm1::LastModifiedText(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)), QLocale()));
}

// The window's fixed layout, tab order, the texts it formats, its file dialogs and file drops.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <map>
#include <algorithm>

#include "AppTestSupport.h"
#include "TestSupport.h"

using apptest::Harness;

// The controls sit in layouts that follow the window's size: at the smallest size the layout
// allows, at the first size and at a large one, every control lies inside the window, none
// overlaps another, and none is cut below the size it needs; the fields take the width.
TEST(WindowLayout, ControlsFollowTheWindowsSizeAndAreNeverCut) {
  Harness h;
  TForm1& f = *h.form;
  EXPECT_EQ(f.windowTitle(), "Parvex Encryptor Decryptor 2.00");
  f.show();
  // The geometry is read only after the window is shown and Settle has run, so the layout has
  // placed the controls before any rectangle is measured.
  apptest::Settle();
  const QSize minimum = f.minimumSize();
  EXPECT_GT(minimum.width(), 300);
  EXPECT_GT(minimum.height(), 300);
  EXPECT_LE(minimum.width(), 800) << "the window fits a small screen";
  EXPECT_LE(minimum.height(), 600) << "the window fits a small screen";
  // Every control in this list is checked against every other for overlap, so a widget that lies
  // inside another, such as a combo's own line edit, must stay out of it.
  QList<QWidget*> controls{f.FileNameEdit(), f.VersionChoice(), f.StrengthChoice(), f.UserPasswordEdit(),
                           f.OwnerPasswordEdit(), f.VerifyPasswordButton(), f.OpenButton(), f.SaveButton(),
                           f.EncryptButton(), f.DecryptButton(), f.AboutButton(), f.ExitButton(),
                           f.FileSizeValue(), f.PagesValue(), f.PaperSizeValue(), f.LastModifiedValue(),
                           f.EncryptionValue(), f.CreatedValue(), f.ChangedValue()};
  // InfoEdit(0) is left out because it is the PDF Version combo's line edit (asserted in
  // PdfVersionIsAChoiceOfTheVersionsThatCanBeWritten), so it lies inside VersionChoice and would
  // count as an overlap.
  for (int i = 1; i < TForm1::kInfoCount; ++i) controls << f.InfoEdit(i);
  for (int i = 1; i <= TForm1::kPermissionCount; ++i) controls << f.PermissionBox(i);
  // The widths are keyed by window width, so if the first size had the same width as the minimum,
  // its entry would simply overwrite the minimum's.
  std::map<int, int> fieldWidths;
  // The three sizes are the layout's own minimum, whatever size the form opened at, and 1200x900,
  // which is above the 800x600 bound checked for the minimum.
  for (const QSize size : {minimum, f.size(), QSize(1200, 900)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    f.resize(size);
    apptest::Settle();
    for (QWidget* w : controls) {
      // The name joins the object name with the text property, which is empty for widgets that
      // have none, and is used only to make failure messages readable.
      const std::string name = w->objectName().toStdString() + " " + w->property("text").toString().toStdString();
      // Controls sit in nested layouts, so their rectangles are mapped to the form's coordinates
      // before being compared with the form and with each other.
      const QRect r(w->mapTo(&f, QPoint(0, 0)), w->size());
      EXPECT_TRUE(f.rect().contains(r)) << name;
      // A width or height below minimumSizeHint is what counts here as cut: the control could no
      // longer show its content.
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
      EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name;
      // Each pair is tested from both sides, so one overlap is reported twice, once under each
      // control's name.
      for (QWidget* other : controls) {
        if (other == w) continue;
        const QRect o(other->mapTo(&f, QPoint(0, 0)), other->size());
        EXPECT_FALSE(r.intersects(o)) << name << " overlaps " << other->objectName().toStdString();
      }
    }
    // The Title field stands for all the info fields when measuring how much of the extra width
    // they take.
    fieldWidths[size.width()] = f.InfoEdit(2)->width();
  }
  // For example, with a 700-pixel minimum the window gains 500 pixels at 1200 wide, and the Title
  // field must gain more than 300 of them.
  EXPECT_GT(fieldWidths[1200], fieldWidths[minimum.width()] + 300) << "the fields take the room there is";

  QLabel* labels[] = {f.FileSizeValue(), f.PagesValue(), f.PaperSizeValue(), f.LastModifiedValue(),
                      f.EncryptionValue()};
  // Before a file is opened each value label shows "n/a".
  for (QLabel* label : labels) EXPECT_EQ(label->text(), "n/a");
  const char* boxes[] = {"Allow Printing", "Allow Changing the document", "Allow Content copying and extraction",
                         "Allow Authoring comments and form fields", "Allow Signing and filling in form fields",
                         "Allow Content accessibility", "Allow Document assembly"};
  // Permission boxes are numbered from 1, so box i is checked against boxes[i - 1].
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(f.PermissionBox(i)->text(), boxes[i - 1]);
    if (i > 1) {  // one column, in order
      EXPECT_EQ(f.PermissionBox(i)->x(), f.PermissionBox(1)->x());
      EXPECT_GT(f.PermissionBox(i)->y(), f.PermissionBox(i - 1)->y());
    }
    EXPECT_FALSE(f.PermissionBox(i)->isChecked());
  }
  EXPECT_FALSE(f.SaveButton()->isEnabled());
  EXPECT_TRUE(f.VerifyPasswordButton()->isEnabled());
  EXPECT_TRUE(f.FileNameEdit()->isReadOnly()) << "only Open, a drop or the command line names the file";
}

// Every field has an accessible name: its caption (through the caption's buddy), without the
// mnemonic's ampersand, and the caption's mnemonic focuses it.
TEST(WindowLayout, FieldsAreNamedByTheirCaptions) {
  Harness h;
  TForm1& f = *h.form;
  const std::pair<QWidget*, const char*> named[] = {
      {f.FileNameEdit(), "File Name"}, {f.VersionChoice(), "PDF Version"},  {f.InfoEdit(1), "Author"},
      {f.InfoEdit(2), "Title"},        {f.InfoEdit(3), "Subject"},      {f.InfoEdit(4), "Keywords"},
      {f.InfoEdit(5), "Creator"},      {f.InfoEdit(6), "Producer"},     {f.StrengthChoice(), "Strength"},
      {f.UserPasswordEdit(), "User Password"}, {f.OwnerPasswordEdit(), "Owner Password"},
  };
  // InfoEdit(0) is the version combo's line edit, so it carries the combo's name rather than a
  // caption of its own.
  EXPECT_EQ(f.InfoEdit(0)->accessibleName(), "PDF Version");
  QList<QLabel*> labels = f.findChildren<QLabel*>();
  for (const auto& [widget, name] : named) {
    EXPECT_EQ(widget->accessibleName(), name);
    // The caption is found through its buddy, not by text, so this also checks that each field is
    // wired to its label.
    const auto caption = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == widget; });
    // ASSERT ends the whole test at the first field without a caption, since the dereference on
    // the next line would be invalid.
    ASSERT_NE(caption, labels.end()) << name;
    // The ampersand only marks the mnemonic, so "&File Name" must read "File Name" once it is
    // removed.
    EXPECT_EQ((*caption)->text().remove('&'), name);
  }
  // Each button and caption mnemonic is used once.
  QStringList mnemonics;
  // QKeySequence::mnemonic gives the Alt shortcut that the ampersand marks, such as "&Open" giving
  // Alt+O, and an empty sequence when there is none.
  for (QPushButton* b : f.findChildren<QPushButton*>()) mnemonics << QKeySequence::mnemonic(b->text()).toString();
  for (QLabel* l : labels)
    if (l->buddy()) mnemonics << QKeySequence::mnemonic(l->text()).toString();
  // Buttons and captions without a mnemonic yield empty strings, which would otherwise count as
  // duplicates of each other.
  mnemonics.removeAll(QString());
  // A set drops duplicates, so equal sizes mean no two mnemonics share a key; the joined list is
  // printed to show which ones clash.
  EXPECT_EQ(mnemonics.size(), QSet<QString>(mnemonics.begin(), mnemonics.end()).size()) << mnemonics.join(' ').toStdString();
  EXPECT_GE(mnemonics.size(), 10);
}

// Each password field starts masked, and its own action switches it between Password and Normal
// echo, with the action's text naming the next step.
TEST(WindowLayout, PasswordsAreMaskedWithAShowToggle) {
  Harness h;
  for (QLineEdit* field : {h.form->UserPasswordEdit(), h.form->OwnerPasswordEdit()}) {
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QAction* show = h.form->ShowPasswordAction(field);
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(show->text(), "Hide password");
    show->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  }
  // Each field has its own toggle.
  h.form->ShowPasswordAction(h.form->UserPasswordEdit())->trigger();
  EXPECT_EQ(h.form->OwnerPasswordEdit()->echoMode(), QLineEdit::Password);
}

// PDF Version offers the versions the library writes, and keeps a file's own as read.
TEST(WindowLayout, PdfVersionIsAChoiceOfTheVersionsThatCanBeWritten) {
  Harness h;
  QComboBox* version = h.form->VersionChoice();
  // The version text is read through InfoEdit(0), so the combo must be editable and use that very
  // edit as its line edit.
  ASSERT_EQ(version->lineEdit(), h.form->InfoEdit(0));
  QStringList items;
  for (int i = 0; i < version->count(); ++i) items << version->itemText(i);
  EXPECT_EQ(items, (QStringList{"1.0", "1.1", "1.2", "1.3", "1.4", "1.5"}));
  EXPECT_EQ(h.form->InfoEdit(0)->text(), "") << "nothing is chosen before a file is opened";

  // The seven info strings match InfoEdit(0) to InfoEdit(6), the first being the PDF version the
  // library reports for the opened file.
  h.lib->info = {"1.7", "", "", "", "", "", ""};
  // Open takes its file name from the queued open-dialog answer, and the file must exist on disk
  // before Open runs.
  h.dialogs.openAnswers = {QString::fromStdString(testsupport::TempDir("app_version") + "/v.pdf")};
  testsupport::WriteFile(h.dialogs.openAnswers.front().toStdString(), "%PDF-1.7\n");
  h.form->Open();
  // 1.7 is not in the list, yet it is shown as the combo's edit text because the combo is
  // editable.
  EXPECT_EQ(h.form->InfoEdit(0)->text(), "1.7");
  EXPECT_EQ(version->count(), 6) << "the file's version is not added to the list";
  EXPECT_FALSE(h.form->SaveButton()->isEnabled());
  // Index 4 of the six items is "1.4".
  version->setCurrentIndex(4);
  EXPECT_EQ(h.form->InfoEdit(0)->text(), "1.4");
  EXPECT_TRUE(h.form->SaveButton()->isEnabled()) << "a version chosen is a change to save";
  h.form->Save();
  // Exactly one SetInformationUtf8 call is expected: field index 0 with the chosen version text.
  EXPECT_EQ(h.lib->CallsOf("SetInformationUtf8"), std::vector<std::string>{"SetInformationUtf8(0,1.4)"});
}

TEST(WindowLayout, StrengthChoiceOffersAesFirst) {
  Harness h;
  QComboBox* strength = h.form->StrengthChoice();
  QStringList items;
  QList<int> strengths;
  for (int i = 0; i < strength->count(); ++i) {
    items << strength->itemText(i);
    strengths << strength->itemData(i).toInt();
  }
  EXPECT_EQ(items, (QStringList{"AES-256", "AES-128", "128-bit RC4 (old readers)"}));
  // Each item carries its TNorvex strength constant as item data, and index 0, AES-256, is the
  // default.
  EXPECT_EQ(strengths, (QList<int>{TNorvex::kStrengthAES_256, TNorvex::kStrengthAES_128, TNorvex::kStrengthRC4_128}));
  EXPECT_EQ(strength->currentIndex(), 0);
  strength->setCurrentIndex(2);
  // The tooltip follows the selection, so choosing the RC4 item at index 2 must bring up a warning
  // that contains "weak".
  EXPECT_TRUE(strength->toolTip().contains("weak")) << strength->toolTip().toStdString();
}

TEST(WindowLayout, TabOrder) {
  Harness h;
  TForm1& f = *h.form;
  QList<QWidget*> expected{f.FileNameEdit()};
  for (int i = 0; i < 7; ++i) expected << f.InfoEdit(i);
  for (int i = 1; i <= 7; ++i) expected << f.PermissionBox(i);
  expected << f.StrengthChoice() << f.UserPasswordEdit() << f.OwnerPasswordEdit() << f.VerifyPasswordButton();
  expected << f.OpenButton() << f.SaveButton() << f.EncryptButton() << f.DecryptButton() << f.AboutButton()
           << f.ExitButton();
  // The walk starts at the file name field and follows the focus chain, which must meet the
  // expected widgets in this exact order.
  QWidget* w = f.FileNameEdit();
  for (qsizetype i = 1; i < expected.size(); ++i) {
    w = w->nextInFocusChain();
    while (!expected.contains(w)) w = w->nextInFocusChain();  // labels are not stops
    EXPECT_EQ(w, expected[i]) << "stop " << i;
  }
}

TEST(WindowText, LastModified) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  struct Case {
    QDateTime time;
    const QLocale& locale;
    const char* text;
  };
  const Case cases[] = {
      // To the second: milliseconds are cut, odd seconds shown as they are.
      {QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31, 900)), us, "3/5/24 2:07:31\u202fPM"},
      {QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)), de, "05.03.24 14:07:30"},
      {QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0)), de, "31.12.24"},
      {QDateTime(QDate(2024, 12, 31), QTime(0, 0, 1)), de, "31.12.24 00:00:01"},
      {QDateTime(QDate(2024, 12, 31), QTime(0, 0, 2)), de, "31.12.24 00:00:02"},
  };
  for (const Case& c : cases) {
    QString got = TForm1::LastModifiedText(c.time, c.locale);
    // Locale data may put a narrow no-break space (U+202F) or a plain space before AM/PM, so both
    // sides are normalized to a plain space before comparing.
    got.replace(QChar(0x202F), ' ');
    EXPECT_EQ(got, QString::fromUtf8(c.text).replace(QChar(0x202F), ' '));
  }
  // A UTC time is shown in local time.
  const QDateTime utc(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
  // The expected text is built from the same instant converted to local time, so this holds in any
  // time zone the test runs in.
  EXPECT_EQ(TForm1::LastModifiedText(utc, de), TForm1::LastModifiedText(utc.toLocalTime(), de));
}

TEST(WindowText, PaperSize) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  struct Case {
    double width, height;
    const QLocale& locale;
    const char* text;
  };
  const Case cases[] = {
      {612, 792, us, "612 x 792 pts (letter)"},
      {792, 612, us, "792 x 612 pts (letter)"},  // either way round
      {612, 1008, us, "612 x 1008 pts (legal)"},
      {595.2756, 841.8898, de, "595,2756 x 841,8898 pts (A4)"},
      {595, 842, us, "595 x 842 pts (A4)"},  // within a point
      {842, 1191, us, "842 x 1191 pts (A3)"},
      {421, 595, us, "421 x 595 pts (A5)"},
      {419, 595, us, "419 x 595 pts"},  // more than a point short of A5
      {2384, 3370, us, "2384 x 3370 pts (A0)"},
      {597, 842, us, "597 x 842 pts"},  // two points off A4: no name
      {14400, 0.5, us, "14400 x 0.5 pts"},  // no group separator
      {1.0 / 3, 0, us, "0.333333333333333 x 0 pts"},
  };
  for (const Case& c : cases) EXPECT_EQ(TForm1::PaperSizeText(c.width, c.height, c.locale), c.text);
  // The optional fourth argument is the page rotation in degrees, which is appended after the
  // paper name.
  EXPECT_EQ(TForm1::PaperSizeText(612, 792, us, 90), QString::fromUtf8("612 x 792 pts (letter), turned 90\u00b0"));
}

TEST(WindowText, DocumentDates) {
  const QLocale de(QLocale::German, QLocale::Germany);
  struct Case {
    const char* stored;
    QString text;
  };
  const QDateTime utc(QDate(2024, 3, 5), QTime(13, 7, 31), Qt::UTC);
  const Case cases[] = {
      {"", "none"},
      {"D:20240305140731+01'00'", TForm1::LastModifiedText(utc, de)},  // the zone is applied
      {"D:20240305130731Z", TForm1::LastModifiedText(utc, de)},
      {"yesterday", "yesterday"},  // no date: shown as stored
  };
  // An empty date gives "none", and a string that does not parse as a PDF date is shown as it was
  // stored.
  for (const Case& c : cases) EXPECT_EQ(TForm1::DocumentDateText(c.stored, de), c.text) << c.stored;
}

TEST(WindowText, FileSize) {
  struct Case {
    qint64 bytes;
    const char* text;
  };
  // Units step by 1000, not 1024, and the singular is used for 1 byte; 1536000 bytes is 1.536 MB,
  // shown with two decimals as 1.54 MB.
  const Case cases[] = {{0, "0 bytes"},           {1, "1 byte"},
                        {999, "999 bytes"},       {1000, "1.00 kB"},
                        {1536000, "1.54 MB"},     {(qint64{1} << 32) + 589, "4.29 GB"},
                        {(qint64{1} << 62), "4.61 EB"}};
  // The C locale fixes the decimal point, so these texts do not depend on where the test runs.
  for (const Case& c : cases) EXPECT_EQ(TForm1::FileSizeText(c.bytes, QLocale::c()), c.text) << c.bytes;
}

TEST(WindowText, SuggestedOutputStandsBesideTheSource) {
  // Only the last extension is replaced, so the suffix goes between "report.final" and ".pdf".
  EXPECT_EQ(TForm1::SuggestedOutput("/a/b/report.final.pdf", "-protected"), "/a/b/report.final-protected.pdf");
  // An upper-case ".PDF" is written back as lower-case ".pdf".
  EXPECT_EQ(TForm1::SuggestedOutput("/a/REPORT.PDF", "-unprotected"), "/a/REPORT-unprotected.pdf");
  // A name without an extension gets the suffix and ".pdf" appended.
  EXPECT_EQ(TForm1::SuggestedOutput("/a/notes", "-protected"), "/a/notes-protected.pdf");
}

TEST(WindowText, FailureReasons) {
  // Codes 404 and 409 have their own texts; any other code is reported by number, as 77 shows.
  EXPECT_EQ(FileOperationFailure(404), "the password is neither the user nor the owner password.");
  EXPECT_EQ(FileOperationFailure(409), "the file is not a PDF file or is damaged beyond reading.");
  EXPECT_EQ(FileOperationFailure(77), "the library reported error 77.");
}

TEST(WindowDialogs, PdfFilterMatchesAnyLetterCase) {
  apptest::App();
  const std::string dir = testsupport::TempDir("app_filter");
  for (const char* name : {"a.pdf", "b.PDF", "c.Pdf", "d.txt", "e.pdf.bak"})
    testsupport::WriteFile(dir + "/" + name, "x");
  for (auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
    auto dialog = TQtDialogs::MakeFileDialog(nullptr, QString(), mode);
    // The single pattern is upper case, so lower-case and mixed-case names match only if the
    // matching ignores case.
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Adobe PDF files (*.PDF)"});
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // The dialog lists files through the same name matching as QDir with its filter flags.
    QStringList shown = QDir(QString::fromStdString(dir)).entryList({"*.PDF"}, dialog->filter() | QDir::Files);
    EXPECT_EQ(shown, (QStringList{"a.pdf", "b.PDF", "c.Pdf"}));
    // Only the save dialog appends "pdf" to a name typed without an extension.
    EXPECT_EQ(dialog->defaultSuffix(), mode == QFileDialog::AcceptSave ? "pdf" : "");
  }
}

// Choosing an existing file in the save dialog asks before it is replaced; answering No keeps
// the dialog open.
TEST(WindowDialogs, SaveDialogAsksBeforeReplacingAFile) {
  apptest::App();
  const std::string dir = testsupport::TempDir("app_replace");
  testsupport::WriteFile(dir + "/taken.pdf", "x");
  // The dialog opens with the existing file already chosen, so accepting it must raise the replace
  // question.
  auto dialog = TQtDialogs::MakeFileDialog(nullptr, QString::fromStdString(dir + "/taken.pdf"), QFileDialog::AcceptSave);
  dialog->show();
  apptest::Settle();
  QString asked;
  // The zero-delay timer runs inside the message box's modal loop, where it reads the question and
  // answers No.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked = box->text();
      box->button(QMessageBox::No)->click();
    }
  });
  static_cast<QDialog*>(dialog.get())->accept();  // the dialog's own accept, as its Save button runs it
  apptest::Settle();
  EXPECT_TRUE(asked.contains("taken.pdf")) << asked.toStdString();
  EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open for another name";
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  // Rejecting closes the dialog, which answering No left open.
  dialog->reject();
}

TEST(WindowDrop, DroppingAPdfOpensIt) {
  Harness h;
  const std::string dir = testsupport::TempDir("app_drop");
  testsupport::WriteFile(dir + "/dropped.PDF", "%PDF");
  testsupport::WriteFile(dir + "/notes.txt", "x");
  auto drop = [&](const std::string& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir + "/" + file))});
    // The drop is sent only if the form accepted the drag-enter, so a false result means the form
    // refused the file type at entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.form.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.form.get(), &event);
    return true;
  };
  EXPECT_FALSE(drop("notes.txt"));
  // A refused drop loads nothing, so the form still has no library.
  EXPECT_EQ(h.form->Library(), nullptr);
  // An upper-case ".PDF" extension is accepted like a lower-case one.
  EXPECT_TRUE(drop("dropped.PDF"));
  EXPECT_TRUE(h.dialogs.log.isEmpty()) << "no open dialog for a dropped file";
  EXPECT_EQ(h.form->FileNameEdit()->text().toStdString(), dir + "/dropped.PDF");
  // The dropped path goes straight to LoadFromFile, with exactly one load.
  EXPECT_EQ(h.lib->CallsOf("LoadFromFile"), std::vector<std::string>{"LoadFromFile(" + dir + "/dropped.PDF)"});
}

TEST(WindowExit, ClosesTheWindow) {
  Harness h;
  h.form->show();
  // Exit hides the form, as checked through its visibility.
  h.form->ExitButton()->click();
  EXPECT_FALSE(h.form->isVisible());
}

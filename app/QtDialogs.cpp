/*
 * Qt-widget versions of the program's dialogs: choosers for opening and saving a PDF, a plain
 * message, a question with the caller's buttons, a masked password prompt and a chooser of one or
 * many existing files with the caller's filter. OpenFile and SaveFile both run through
 * RunFileDialog, which builds its dialog with MakeFileDialog and returns the first chosen path, or
 * an empty string when none was chosen.
 */
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "Dialogs.h"

QString PdfFileFilter() { return QStringLiteral("Adobe PDF files (*.PDF)"); }

std::unique_ptr<QFileDialog> TQtDialogs::MakeFileDialog(QWidget* parent, const QString& current,
                                                        QFileDialog::AcceptMode mode) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setAcceptMode(mode);
  // Qt's own dialog, so that the filter works the same everywhere; the save dialog asks before
  // a chosen file that exists is replaced.
  dialog->setOptions(QFileDialog::DontUseNativeDialog);
  // Open mode accepts only a file that exists; save mode also accepts a new name.
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog->setNameFilter(PdfFileFilter());
  // Matching ignores letter case, so report.pdf and REPORT.PDF both show under *.PDF.
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  // A save name typed without a suffix gets ".pdf" added.
  if (mode == QFileDialog::AcceptSave) dialog->setDefaultSuffix(QStringLiteral("pdf"));
  if (!current.isEmpty()) dialog->selectFile(current);
  return dialog;
}

static QString RunFileDialog(QWidget* parent, const QString& current, QFileDialog::AcceptMode mode) {
  auto dialog = TQtDialogs::MakeFileDialog(parent, current, mode);
  // Cancel, or acceptance with nothing selected, gives an empty string, which callers treat as no
  // choice.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().first();
}

QString TQtDialogs::OpenFile(QWidget* parent, const QString& current) {
  return RunFileDialog(parent, current, QFileDialog::AcceptOpen);
}

QString TQtDialogs::SaveFile(QWidget* parent, const QString& current) {
  return RunFileDialog(parent, current, QFileDialog::AcceptSave);
}

void TQtDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, parent);
  box.exec();
}

int TQtDialogs::Ask(QWidget* parent, const QString& text, const QStringList& buttons) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kApplicationTitle), text, QMessageBox::NoButton, parent);
  QList<QAbstractButton*> added;
  // Each caption becomes its own button, and its position in added is the answer returned.
  for (const QString& caption : buttons) added << box.addButton(caption, QMessageBox::AcceptRole);
  // Esc and the close button answer "none"; the first button is the default.
  if (!added.isEmpty()) box.setDefaultButton(static_cast<QPushButton*>(added.first()));
  // The hidden Cancel is not in added, so Esc or closing gives indexOf -1; with {"Save",
  // "Discard", "Cancel"}, clicking Discard returns 1 and Esc returns -1.
  QPushButton* none = box.addButton(QMessageBox::Cancel);
  none->hide();
  box.setEscapeButton(none);
  box.exec();
  return static_cast<int>(added.indexOf(box.clickedButton()));
}

std::optional<QString> TQtDialogs::AskPassword(QWidget* parent, const QString& prompt) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, QString::fromUtf8(kApplicationTitle), prompt,
                                             QLineEdit::Password, QString(), &ok);
  // Only a cancelled prompt gives nullopt; an accepted empty entry gives an empty string.
  if (!ok) return std::nullopt;
  return text;
}

QStringList TQtDialogs::OpenFiles(QWidget* parent, const QString& caption, const QString& filter, bool many) {
  QFileDialog dialog(parent, caption);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOptions(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  // A cancelled dialog gives an empty list.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

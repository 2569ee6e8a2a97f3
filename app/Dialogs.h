#pragma once
// The window's modal dialogs behind one seam: the program shows real file dialogs and message
// boxes, tests answer them from a script.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

// The application title: the window's caption and the caption of every message box.
inline constexpr char kApplicationTitle[] = "Parvex Encryptor Decryptor 2.00";

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // Runs the open dialog starting at the given file; the chosen file, or empty when cancelled.
  virtual QString OpenFile(QWidget* parent, const QString& current) = 0;
  // Runs the save dialog starting at the given file; the chosen file, or empty when cancelled.
  virtual QString SaveFile(QWidget* parent, const QString& current) = 0;
  // Shows a modal message box captioned with the application title, with one OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // Asks a question answered by one of the buttons; the index of the one pressed, or -1 when
  // the box was closed without one (Esc).
  virtual int Ask(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
  // Asks for a password in a masked field; nothing when cancelled.
  virtual std::optional<QString> AskPassword(QWidget* parent, const QString& prompt) = 0;
  // Runs an open dialog with its caption for files of another kind than PDF (a private key,
  // certificates), filter as QFileDialog takes it ("Private keys (*.p12 *.key)"): the chosen
  // file, or with many every chosen file; none when cancelled.
  virtual QStringList OpenFiles(QWidget* parent, const QString& caption, const QString& filter, bool many) = 0;
};

// The program's dialogs: QFileDialog with the PDF filter (any letter case) and QMessageBox.
class TQtDialogs : public TDialogs {
 public:
  QString OpenFile(QWidget* parent, const QString& current) override;
  QString SaveFile(QWidget* parent, const QString& current) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  int Ask(QWidget* parent, const QString& text, const QStringList& buttons) override;
  std::optional<QString> AskPassword(QWidget* parent, const QString& prompt) override;
  QStringList OpenFiles(QWidget* parent, const QString& caption, const QString& filter, bool many) override;

  // The dialog OpenFile (AcceptOpen) or SaveFile (AcceptSave) runs, set up but not shown.
  static std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const QString& current,
                                                     QFileDialog::AcceptMode mode);
};

// The file dialogs' filter; its pattern matches .pdf in any letter case.
QString PdfFileFilter();

#pragma once
// The main window: open a PDF and see its facts, check a password, write an encrypted or a
// decrypted copy, and save edited information fields back into the opened file.
#include <QDateTime>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "Library.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class TBalloonControl;
class TDialogs;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInfoCount = 7;        // PDF Version, Author, Title, Subject, Keywords, Creator, Producer
  static constexpr int kPermissionCount = 7;  // the seven "Allow ..." boxes

  // The dialogs are not owned and must outlive the window; the factory makes the library object
  // on the first Open that gets past its dialog.
  TForm1(TDialogs& dialogs, TLibraryFactory libraryFactory, QWidget* parent = nullptr);
  ~TForm1() override;

  // The commands, as their buttons run them.
  void Open();
  void Save();
  void Encrypt();
  // Encrypt for recipients: a copy that only the holders of the chosen certificates' private
  // keys open, with the rights of the boxes and the strength chosen (AES only).
  void EncryptForRecipients();
  void Decrypt();
  void VerifyPassword();
  void About();
  void Exit();
  // Open on a given file, as if the open dialog had chosen it (dropping a file on the window).
  void OpenFile(const QString& fileName);

  QLineEdit* FileNameEdit() const { return fileName_; }
  QLineEdit* InfoEdit(int index) const { return info_[index]; }
  QCheckBox* PermissionBox(int number) const { return permission_[number - 1]; }  // 1 to 7
  QLineEdit* UserPasswordEdit() const { return userPassword_; }
  QLineEdit* OwnerPasswordEdit() const { return ownerPassword_; }
  // The show/hide toggle inside a password field.
  QAction* ShowPasswordAction(QLineEdit* field) const;
  // The strength Encrypt writes: TNorvex::TStrength in each item's data.
  QComboBox* StrengthChoice() const { return strength_; }
  // The PDF Version field's list of the versions that can be written; its line edit is InfoEdit(0).
  QComboBox* VersionChoice() const { return version_; }
  QLabel* FileSizeValue() const { return fileSize_; }
  QLabel* PagesValue() const { return pages_; }
  QLabel* PaperSizeValue() const { return paperSize_; }
  QLabel* LastModifiedValue() const { return lastModified_; }
  QLabel* EncryptionValue() const { return encryption_; }
  // The document's own creation and modification dates, from its information.
  QLabel* CreatedValue() const { return created_; }
  QLabel* ChangedValue() const { return changed_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* EncryptButton() const { return encrypt_; }
  // The Encrypt button's menu (its context menu): with passwords, or for recipients.
  QAction* WithPasswordsAction() const { return withPasswords_; }
  QAction* ForRecipientsAction() const { return forRecipients_; }
  QPushButton* DecryptButton() const { return decrypt_; }
  QPushButton* VerifyPasswordButton() const { return verify_; }
  QPushButton* AboutButton() const { return about_; }
  QPushButton* ExitButton() const { return exit_; }
  TBalloonControl* Balloon() const { return balloon_; }
  TLibrary* Library() const { return library_.get(); }

  // "Last Modified": local time to the second, short date and long time (no time at midnight).
  static QString LastModifiedText(const QDateTime& modified, const QLocale& locale);
  // "Paper Size": the crop box's width and height in points in general form (at most 15
  // significant digits), with the paper's name when the size is one of the common ones either
  // way round, and the page's turn when it has one.
  static QString PaperSizeText(double width, double height, const QLocale& locale, int32_t rotation = 0);
  static QString PaperSizeName(double width, double height, const QLocale& locale);
  // A document date as stored (a PDF date string): local time to the second like Last Modified;
  // "none" when empty, the stored text itself when it is no date.
  static QString DocumentDateText(const QString& stored, const QLocale& locale);
  // "File Size": bytes below a thousand, else decimal units (kB, MB, GB) to three digits.
  static QString FileSizeText(qint64 bytes, const QLocale& locale);
  // The name Encrypt or Decrypt suggests: beside the source, its base name with the suffix.
  static QString SuggestedOutput(const QString& source, const QString& suffix);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void SetTabOrder();
  void RunOpen(const std::optional<QString>& chosen);
  bool MeasureFile();
  bool ShowPages();
  void ShowEncryption();
  void ShowNeedsPassword();
  bool UnlockFacts(const QString& password);
  // Certificate security: asks for a recipient's private key (and, for a PEM key, its
  // certificate) and its passphrase, and opens the document with it; false, after saying why,
  // when one is cancelled or the key does not open it.
  bool UnlockWithKey();
  std::optional<TNorvex::TKeyFiles> AskKey();
  // The rights the permission boxes grant.
  TNorvex::TRights CheckedRights() const;
  // Whether the open certificate-protected file may be protected anew with its key; says why
  // not (the key is not known, or its envelope does not grant it) when not.
  bool KeyMayReprotect();
  // Whether the open file can be written under a new protection (loaded, and open with its
  // password or key where it is encrypted); says why not when not.
  bool ReadyToProtect();
  // A failed copy to output: the empty file it left removed (when it was not there before)
  // and the failure said; false when result is success.
  bool CopyFailed(int32_t result, const QString& output, bool existed);
  void DecryptWithKey();
  int32_t CheckPassword(const QString& text);
  QString PasswordVerdict(int32_t result, bool ownerField) const;
  bool ConfirmNewPasswords();
  bool SaveIfChanged();
  bool InfoEdited() const;
  void RememberFolder(const QString& file);
  void ShowPermissions();
  void ShowInformation();
  void ShowDates(const QString& instead = {});
  void ShowUnreadable(const QString& problem);
  void ClearFacts();
  QString SaveChangedFields();
  int32_t RunWithProgress(const QString& label, const std::function<int32_t()>& operation);
  void Message(const QString& text);
  void InfoChanged();

  TDialogs& dialogs_;
  TLibraryFactory libraryFactory_;
  std::unique_ptr<TLibrary> library_;
  bool loaded_ = false;    // the last Open loaded its file into the library
  // TNorvex::TEncryptionKind of the file the last Open loaded; -1 while none is loaded.
  int32_t encryptionKind_ = -1;
  bool factsUnlocked_ = false;  // the pages and information of an encrypted file have been read
  // The password of the open encrypted file that was accepted (at Open or by Verify Password):
  // with it Encrypt writes the file under a new protection.
  std::optional<QString> verifiedPassword_;
  // The private key that opened the open certificate-protected file: with it Decrypt writes
  // its decrypted copy and Encrypt its copy under a new protection (its passphrase is wiped
  // when it is forgotten, at the next Open).
  std::optional<TNorvex::TKeyFiles> verifiedKey_;
  // The information texts as the library holds them since the last Open or Save: Save writes
  // only the fields whose text differs, so a field left alone keeps its stored bytes.
  std::array<QString, kInfoCount> storedInfo_;
  bool busy_ = false;      // a file operation runs; events are handled only to keep the window painted
  QString openFileName_;   // the open dialog's current file

  QLineEdit* fileName_;
  std::array<QLineEdit*, kInfoCount> info_;
  QLabel* fileSize_;
  QLabel* pages_;
  QLabel* paperSize_;
  QLabel* lastModified_;
  QLabel* encryption_;
  QLabel* created_;
  QLabel* changed_;
  std::array<QCheckBox*, kPermissionCount> permission_;
  QLineEdit* userPassword_;
  QLineEdit* ownerPassword_;
  QComboBox* strength_;
  QComboBox* version_;
  QPushButton* verify_;
  QPushButton* open_;
  QPushButton* save_;
  QPushButton* encrypt_;
  QAction* withPasswords_;
  QAction* forRecipients_;
  QPushButton* decrypt_;
  QPushButton* about_;
  QPushButton* exit_;
  QLabel* footer_;
  QLabel* webLink_;
  TBalloonControl* balloon_;
  QProgressDialog* progress_ = nullptr;
};

// The plain-words reason for a failed file operation: the library's message for its last
// error, else the message of the code.
QString FileOperationFailure(int32_t errorCode, const std::string& libraryMessage = {});

#include "Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <utility>

#include "Balloon.h"
#include "Dialogs.h"
#include "PasswordText.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/security/uPDFSecret.h"
#include "pdf/syntax/uPDFExtra.h"

namespace {

// How long a file operation runs before its progress dialog appears.
constexpr int kProgressDelayMs = 400;

const char* const kInfoNames[TForm1::kInfoCount] = {"PDF Version", "Author",  "Title",   "Subject",
                                                    "Keywords",    "Creator", "Producer"};

const char* const kPermissionNames[TForm1::kPermissionCount] = {
    "Allow Printing",
    "Allow Changing the document",
    "Allow Content copying and extraction",
    "Allow Authoring comments and form fields",
    "Allow Signing and filling in form fields",
    "Allow Content accessibility",
    "Allow Document assembly"};

const char* const kAboutLines[] = {
    "Parvex Encryptor Decryptor 2.00",
    "",
    "Writes a copy of a PDF file protected by a user password and an",
    "owner password (AES-256, AES-128 or 128-bit RC4), with the",
    "permissions you choose, and writes an unprotected copy given",
    "either password.",
    "",
    "Shows a PDF's facts and edits its information fields.",
    "",
};

// The strengths Encrypt offers, strongest first (the first is the default).
struct TStrengthChoice {
  const char* text;
  int32_t strength;
  const char* note;
};
const TStrengthChoice kStrengths[] = {
    {"AES-256", TNorvex::kStrengthAES_256, "AES with a 256-bit key: the strongest, read by current PDF readers."},
    {"AES-128", TNorvex::kStrengthAES_128, "AES with a 128-bit key, for readers of PDF 1.6 and later."},
    {"128-bit RC4 (old readers)", TNorvex::kStrengthRC4_128,
     "RC4 is a weak cipher: choose it only for a reader that cannot open AES."},
};

const char* StrengthName(int32_t strength) {
  for (const TStrengthChoice& c : kStrengths)
    if (c.strength == strength) return c.text;
  return "";
}

// The key the last folder of the open dialog is remembered under.
constexpr char kLastFolderKey[] = "window/lastFolder";

// The information items of the document's dates.
constexpr int32_t kItemCreationDate = 7;
constexpr int32_t kItemModDate = 8;

// What the facts of an encrypted file show until a password opens them, or a private key one
// protected for certificates.
constexpr char kNeedsPassword[] = "needs the password";
constexpr char kNeedsKey[] = "needs a key";

// The file dialogs' filters of certificate security.
constexpr char kKeyFilter[] = "Private keys (*.p12 *.pfx *.pem *.key)";
constexpr char kCertificateFilter[] = "Certificates (*.pem *.crt *.cer *.der)";

// A key file that holds the key alone (PEM), so that its certificate is asked for too; a
// PKCS#12 file (.p12, .pfx) holds both.
bool IsPemKeyFile(const QString& file) {
  const QString suffix = QFileInfo(file).suffix().toLower();
  return suffix != "p12" && suffix != "pfx";
}

// Letters and digits from the system's random source: an owner password no one knows.
QString RandomOwnerPassword() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  QString letters;
  for (int i = 0; i < 32; ++i) letters += QChar::fromLatin1(kAlphabet[pick(random)]);
  return letters;
}

// Tries a typed password in each byte form a file may have hashed it in (PasswordText.h).
int32_t TryPassword(const QString& text, const std::function<int32_t(const std::string& form)>& attempt) {
  return passwordtext::TryForms(text.toUtf8().toStdString(), attempt);
}
// File names are passed as the file system's own bytes.
std::string FileBytes(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

void SetValue(QLabel* label, const QString& text) { label->setText(text); }

// A refused file operation leaves its output behind as an empty file; one the command created
// is removed again, so a failed command leaves no empty PDF behind.
void RemoveEmptyLeftover(const QString& output, bool existedBefore) {
  const QFileInfo info(output);
  if (!existedBefore && info.exists() && info.size() == 0) QFile::remove(output);
}

// Why a copy could not be written where the user asked, as far as the window can tell, and
// what to do; empty when it cannot tell.
QString OutputHint(const QString& input, const QString& output) {
  const QFileInfo in(input), out(output);
  if (out.exists() && in.exists() && in.canonicalFilePath() == out.canonicalFilePath())
    return "\nA copy cannot replace the file it is made from: choose another name.";
  const QFileInfo folder(out.absolutePath());
  if (!folder.isDir()) return "\nThe folder " + folder.filePath() + " does not exist: choose another folder.";
  if (!folder.isWritable()) return "\nThe folder " + folder.filePath() + " is not writable: choose another folder.";
  if (out.exists() && !out.isWritable()) return "\n" + output + " is read-only: choose another name.";
  return {};
}

// The locale's long time format without its time-zone part.
QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat), out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == 't') continue;
    out += c;
  }
  return out.trimmed();
}

}  // namespace

TForm1::TForm1(TDialogs& dialogs, TLibraryFactory libraryFactory, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), libraryFactory_(std::move(libraryFactory)) {
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setAcceptDrops(true);
  BuildControls();
  // Room for the facts beside the boxes at first; the layout sets the smallest size.
  resize(sizeHint().expandedTo(QSize(620, 0)));
  SetTabOrder();
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  // Captions in the system's font, bold; each names the field it stands beside (its buddy),
  // which gives the field its accessible name and the caption's mnemonic.
  QFont captionFont = font();
  captionFont.setBold(true);
  auto caption = [&](const char* text, QWidget* buddy = nullptr) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setFont(captionFont);
    if (buddy) {
      label->setBuddy(buddy);
      buddy->setAccessibleName(QString::fromUtf8(text).remove('&'));
    }
    return label;
  };
  auto edit = [&](const char* name) {
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    return field;
  };
  auto value = [&](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetValue(label, "n/a");
    return label;
  };
  auto button = [&](const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setMinimumHeight(b->sizeHint().height() * 3 / 2);
    return b;
  };

  // The fields: a caption and its field on each row, the fields taking the width there is.
  auto* fields = new QGridLayout;
  fields->setColumnStretch(1, 1);
  fileName_ = edit("FileName");
  // Filled by Open, a dropped file or the command line: typing another name would not open it.
  fileName_->setReadOnly(true);
  fields->addWidget(caption("File &Name", fileName_), 0, 0);
  fields->addWidget(fileName_, 0, 1);
  for (int i = 0; i < kInfoCount; ++i) {
    info_[i] = edit(kInfoNames[i]);
    QWidget* field = info_[i];
    if (i == 0) {
      // PDF Version offers the versions the library writes; the file's own, whatever it is,
      // stands in the field as read.
      version_ = new QComboBox(this);
      version_->setObjectName("PDFVersionChoice");
      version_->setEditable(true);
      version_->setLineEdit(info_[0]);
      version_->setInsertPolicy(QComboBox::NoInsert);
      version_->setCompleter(nullptr);
      for (const char* version : {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5"}) version_->addItem(version);
      version_->setCurrentIndex(-1);
      info_[0]->clear();
      field = version_;
    }
    fields->addWidget(caption(kInfoNames[i], field), i + 1, 0);
    fields->addWidget(field, i + 1, 1);
    info_[i]->setAccessibleName(QString::fromUtf8(kInfoNames[i]));
    connect(info_[i], &QLineEdit::textChanged, this, &TForm1::InfoChanged);
  }

  // The facts on the left, the permission boxes beside them.
  auto* facts = new QGridLayout;
  facts->setColumnStretch(1, 1);
  const std::pair<const char*, QLabel**> factRows[] = {{"File Size", &fileSize_},       {"Pages", &pages_},
                                                       {"Paper Size", &paperSize_},     {"Last Modified", &lastModified_},
                                                       {"Encryption", &encryption_},    {"Created", &created_},
                                                       {"Changed", &changed_}};
  int row = 0;
  for (const auto& [name, label] : factRows) {
    *label = value(QString(name).remove(' ').toUtf8().constData());
    facts->addWidget(caption(name, *label), row, 0, Qt::AlignTop);
    facts->addWidget(*label, row++, 1, Qt::AlignTop);
  }
  strength_ = new QComboBox(this);
  strength_->setObjectName("Strength");
  for (const TStrengthChoice& c : kStrengths) {
    strength_->addItem(QString::fromUtf8(c.text), c.strength);
    strength_->setItemData(strength_->count() - 1, QString::fromUtf8(c.note), Qt::ToolTipRole);
  }
  strength_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  facts->addWidget(caption("S&trength", strength_), row, 0);
  facts->addWidget(strength_, row++, 1, Qt::AlignLeft);
  facts->setRowStretch(row, 1);
  auto noteStrength = [this] { strength_->setToolTip(strength_->currentData(Qt::ToolTipRole).toString()); };
  connect(strength_, &QComboBox::currentIndexChanged, this, noteStrength);
  noteStrength();

  auto* boxes = new QVBoxLayout;
  for (int i = 0; i < kPermissionCount; ++i) {
    permission_[i] = new QCheckBox(QString::fromUtf8(kPermissionNames[i]), this);
    boxes->addWidget(permission_[i]);
  }
  boxes->addStretch();
  auto* factsAndBoxes = new QHBoxLayout;
  factsAndBoxes->addLayout(facts, 1);
  factsAndBoxes->addLayout(boxes);

  // The passwords and Verify Password beside them.
  auto* passwords = new QGridLayout;
  userPassword_ = edit("UserPassword");
  ownerPassword_ = edit("OwnerPassword");
  passwords->addWidget(caption("&User Password", userPassword_), 0, 0);
  passwords->addWidget(userPassword_, 0, 1);
  passwords->addWidget(caption("O&wner Password", ownerPassword_), 1, 0);
  passwords->addWidget(ownerPassword_, 1, 1);
  for (QLineEdit* field : {userPassword_, ownerPassword_}) {
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
    auto* show = field->addAction(style()->standardIcon(QStyle::SP_DialogYesButton), QLineEdit::TrailingPosition);
    show->setObjectName("ShowPassword");
    show->setCheckable(true);
    show->setText("Show password");
    show->setToolTip("Show password");
    connect(show, &QAction::toggled, field, [field, show](bool shown) {
      field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
      show->setText(shown ? "Hide password" : "Show password");
      show->setToolTip(show->text());
    });
    connect(field, &QLineEdit::textChanged, this, [this] { verify_->setEnabled(true); });
    // Enter in a password field checks it.
    connect(field, &QLineEdit::returnPressed, this, &TForm1::VerifyPassword);
  }
  verify_ = new QPushButton("&Verify Password", this);
  verify_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  passwords->addWidget(verify_, 0, 2, 2, 1);
  passwords->setColumnStretch(3, 1);

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addSpacing(fontMetrics().height() / 2);
  left->addLayout(factsAndBoxes, 1);
  left->addLayout(passwords);

  auto* buttons = new QVBoxLayout;
  open_ = button("&Open");
  save_ = button("&Save");
  save_->setEnabled(false);
  encrypt_ = button("&Encrypt");
  decrypt_ = button("&Decrypt");
  about_ = button("A&bout");
  exit_ = button("E&xit");
  for (QPushButton* b : {open_, save_, encrypt_, decrypt_, about_, exit_}) buttons->addWidget(b);
  buttons->addStretch();
  open_->setToolTip("Open a PDF file (Ctrl+O)");
  save_->setToolTip("Save the changed information fields into the file (Ctrl+S)");
  connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, &TForm1::Open);
  connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] {
    if (save_->isEnabled()) Save();
  });
  connect(verify_, &QPushButton::clicked, this, &TForm1::VerifyPassword);
  connect(open_, &QPushButton::clicked, this, &TForm1::Open);
  connect(save_, &QPushButton::clicked, this, &TForm1::Save);
  connect(encrypt_, &QPushButton::clicked, this, &TForm1::Encrypt);
  // A click encrypts with passwords; the button's menu (right click) offers both kinds.
  withPasswords_ = new QAction("Encrypt with &passwords", encrypt_);
  forRecipients_ = new QAction("Encrypt for &recipients...", encrypt_);
  encrypt_->addActions({withPasswords_, forRecipients_});
  encrypt_->setContextMenuPolicy(Qt::ActionsContextMenu);
  encrypt_->setToolTip("Write a protected copy with the passwords below; right-click to write it for recipients' "
                       "certificates instead");
  connect(withPasswords_, &QAction::triggered, this, &TForm1::Encrypt);
  connect(forRecipients_, &QAction::triggered, this, &TForm1::EncryptForRecipients);
  connect(decrypt_, &QPushButton::clicked, this, &TForm1::Decrypt);
  connect(about_, &QPushButton::clicked, this, &TForm1::About);
  connect(exit_, &QPushButton::clicked, this, &TForm1::Exit);

  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addSpacing(fontMetrics().averageCharWidth() * 2);
  body->addLayout(buttons);

  footer_ = new QLabel("Parvex Encryptor Decryptor 2.00 - protect and unprotect PDF files", this);
  footer_->setWordWrap(true);
  webLink_ = new QLabel("<a href=\"https://parvex.example/\">parvex.example</a>", this);
  webLink_->setOpenExternalLinks(true);
  auto* footer = new QHBoxLayout;
  footer->addWidget(footer_, 1);
  footer->addWidget(webLink_);

  auto* window = new QVBoxLayout(this);
  window->addLayout(body, 1);
  window->addLayout(footer);

  balloon_ = new TBalloonControl(this);
  balloon_->Control = open_;
  balloon_->Horizontal = blnLeft;
  balloon_->Vertical = blnCenter;
  balloon_->Position = blnArrowTopLeft;
  balloon_->BalloonType = blnInfo;
  balloon_->Duration = 0;
}

void TForm1::SetTabOrder() {
  // As the screen reads: the fields, the boxes beside the facts, the strength and the
  // passwords below them, then the column of buttons.
  QList<QWidget*> order{fileName_};
  for (QLineEdit* field : info_) order << field;
  for (QCheckBox* box : permission_) order << box;
  order << strength_ << userPassword_ << ownerPassword_ << verify_;
  order << open_ << save_ << encrypt_ << decrypt_ << about_ << exit_;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::Message(const QString& text) { dialogs_.ShowMessage(this, text); }

void TForm1::InfoChanged() {
  if (!fileName_->text().isEmpty()) save_->setEnabled(true);
}

QString TForm1::LastModifiedText(const QDateTime& modified, const QLocale& locale) {
  const QDateTime local = modified.toLocalTime();
  const QTime exact = local.time();
  const QTime time(exact.hour(), exact.minute(), exact.second());
  QString text = locale.toString(local.date(), QLocale::ShortFormat);
  if (time != QTime(0, 0)) text += ' ' + locale.toString(time, LongTimeFormat(locale));
  return text;
}

QString TForm1::PaperSizeText(double width, double height, const QLocale& locale, int32_t rotation) {
  const QString size = PaperSizeName(width, height, locale);
  return rotation == 0 ? size : size + QString(", turned %1\u00b0").arg(rotation);
}

QString TForm1::PaperSizeName(double width, double height, const QLocale& locale) {
  QLocale plain(locale);
  plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
  QString text = plain.toString(width, 'g', 15) + " x " + plain.toString(height, 'g', 15) + " pts";
  // Letter and legal, and A0 to A6, within a point either way.
  auto near = [&](double w, double h) {
    return (std::fabs(width - w) < 1 && std::fabs(height - h) < 1) ||
           (std::fabs(width - h) < 1 && std::fabs(height - w) < 1);
  };
  if (near(612, 792)) return text + " (letter)";
  if (near(612, 1008)) return text + " (legal)";
  // A0 is one square metre with sides in the ratio of the square root of two; each next size
  // halves the one before.
  const double pointsPerMetre = 72 / 0.0254;
  double longSide = pointsPerMetre * std::sqrt(std::sqrt(2.0)), shortSide = longSide / std::sqrt(2.0);
  for (int n = 0; n <= 6; ++n) {
    if (near(shortSide, longSide)) return text + QString(" (A%1)").arg(n);
    longSide = shortSide;
    shortSide /= std::sqrt(2.0);
  }
  return text;
}

QString TForm1::FileSizeText(qint64 bytes, const QLocale& locale) {
  if (bytes < 1000) return QString::number(bytes) + (bytes == 1 ? " byte" : " bytes");
  return locale.formattedDataSize(bytes, 2, QLocale::DataSizeSIFormat);
}

QString TForm1::SuggestedOutput(const QString& source, const QString& suffix) {
  const QFileInfo info(source);
  return info.dir().filePath(info.completeBaseName() + suffix + ".pdf");
}

QAction* TForm1::ShowPasswordAction(QLineEdit* field) const { return field->findChild<QAction*>("ShowPassword"); }

void TForm1::Open() {
  if (!busy_) RunOpen(std::nullopt);
}

void TForm1::OpenFile(const QString& fileName) {
  if (!busy_) RunOpen(fileName);
}

void TForm1::RememberFolder(const QString& file) {
  QSettings().setValue(kLastFolderKey, QFileInfo(file).absolutePath());
}

void TForm1::RunOpen(const std::optional<QString>& chosen) {
  QString start = openFileName_;
  if (start.isEmpty()) start = QSettings().value(kLastFolderKey).toString();
  const QString name = chosen ? *chosen : dialogs_.OpenFile(this, start);
  if (name.isEmpty()) return;
  // Passwords typed for one file are never tried on another.
  if (name != openFileName_) {
    userPassword_->clear();
    ownerPassword_->clear();
  }
  openFileName_ = name;
  RememberFolder(name);
  fileName_->setText(name);
  // Whatever happens below, nothing of the previous file stays on screen.
  ClearFacts();
  if (!library_ && libraryFactory_) library_ = libraryFactory_();
  if (!library_) {
    Message("The PDF library could not be started.");
    return;
  }
  if (!MeasureFile()) return;

  loaded_ = library_->LoadFromFile(FileBytes(name)) == 1;
  if (!loaded_) {
    // The library still holds the previous document: Save refuses to write it over this file.
    // Loading sets no code of its own when the bytes are no PDF it can read.
    const int32_t code = library_->LastErrorCode();
    Message(name + " could not be read as a PDF file: " +
            (code == TNorvex::kCodeNone ? FileOperationFailure(TNorvex::kCodeDamaged)
                                        : FileOperationFailure(code, library_->LastErrorMessage())));
    return;
  }
  const bool repaired = library_->Repaired();
  QStringList repairs;
  for (const std::string& warning : library_->Warnings()) repairs << QString::fromStdString(warning);
  encryptionKind_ = library_->Encrypted();
  ShowEncryption();

  if (encryptionKind_ == TNorvex::kKindUnsupported) {
    ShowPermissions();
    // Nothing encrypted can be read: the pages and the information say why instead.
    ShowUnreadable(QString::fromStdString(library_->EncryptionProblem()));
    return;
  }
  if (encryptionKind_ == TNorvex::kKindNone) {
    for (QCheckBox* box : permission_) box->setChecked(true);
    factsUnlocked_ = ShowPages();
    ShowInformation();
  } else if (encryptionKind_ == TNorvex::kKindCertificate) {
    ShowPermissions();
    for (QLabel* label : {pages_, paperSize_}) SetValue(label, kNeedsKey);
    ShowDates(kNeedsKey);
    for (int i = 1; i < kInfoCount; ++i) info_[i]->setPlaceholderText(kNeedsKey);
    factsUnlocked_ = UnlockWithKey();
  } else {
    ShowPermissions();
    // A file whose user password is empty opens without one; otherwise the passwords still
    // typed for this file are tried, then the user is asked.
    factsUnlocked_ = UnlockFacts(QString());
    for (QLineEdit* field : {userPassword_, ownerPassword_})
      if (!factsUnlocked_ && !field->text().isEmpty()) factsUnlocked_ = UnlockFacts(field->text());
    if (!factsUnlocked_) {
      ShowNeedsPassword();
      const std::optional<QString> typed = dialogs_.AskPassword(
          this, name + " is protected: its pages and information need its user or owner password.\nPassword:");
      if (typed && !typed->isEmpty()) {
        factsUnlocked_ = UnlockFacts(*typed);
        // A password that matches a damaged key is not the user's typo: the message says so.
        if (!factsUnlocked_ && library_->LastErrorCode() == TNorvex::kCodeKeyDamaged)
          Message(name + ": " + FileOperationFailure(TNorvex::kCodeKeyDamaged, library_->LastErrorMessage()));
        else if (!factsUnlocked_)
          Message("Incorrect password for " + name + ".");
      }
    }
  }
  save_->setEnabled(false);
  if (repaired)
    Message(name + " is damaged: it was read by rebuilding its structure, and a save writes a repaired copy.\n" +
            repairs.join("\n"));
}

// Every fact and information field back to its state before any file was opened.
void TForm1::ClearFacts() {
  loaded_ = false;
  encryptionKind_ = -1;
  factsUnlocked_ = false;
  verifiedPassword_.reset();
  verifiedKey_.reset();
  for (QLabel* label : {fileSize_, pages_, paperSize_, lastModified_, encryption_, created_, changed_}) {
    SetValue(label, "n/a");
    label->setToolTip(QString());
  }
  for (int i = 0; i < kInfoCount; ++i) {
    info_[i]->clear();
    info_[i]->setPlaceholderText(QString());
    storedInfo_[i].clear();
  }
  for (QCheckBox* box : permission_) box->setChecked(false);
  save_->setEnabled(false);
}

bool TForm1::MeasureFile() {
  const QFileInfo info(openFileName_);
  QFile file(openFileName_);
  if (!file.open(QIODevice::ReadOnly)) {
    Message("Cannot open file " + openFileName_ + ": " + file.errorString());
    return false;
  }
  SetValue(fileSize_, FileSizeText(file.size(), QLocale()));
  fileSize_->setToolTip(QLocale().toString(file.size()) + " bytes");
  SetValue(lastModified_, LastModifiedText(info.lastModified(), QLocale()));
  return true;
}

// Counts the pages of the loaded document and measures the first; false when they cannot be
// read (the document's password is not yet known).
bool TForm1::ShowPages() {
  int32_t count = 0, rotate = 0;
  double width = 0, height = 0;
  if (library_->FirstPage(count, width, height, rotate) != 1) return false;
  SetValue(pages_, QString::number(count) + (count == 1 ? " page" : " pages"));
  if (width > 0 && height > 0) SetValue(paperSize_, PaperSizeText(width, height, QLocale(), rotate));
  return true;
}

// The facts of an encrypted file that need its password say so.
void TForm1::ShowNeedsPassword() {
  for (QLabel* label : {pages_, paperSize_}) SetValue(label, kNeedsPassword);
  ShowDates(kNeedsPassword);
  for (int i = 1; i < kInfoCount; ++i) info_[i]->setPlaceholderText(kNeedsPassword);
}

// Opens the selected encrypted document with a password (empty: none) and shows what it
// hides; false when the password is refused.
bool TForm1::UnlockFacts(const QString& password) {
  const int32_t result = CheckPassword(password);
  if (result != TNorvex::kPasswordUser && result != TNorvex::kPasswordOwner && result != TNorvex::kPasswordBoth)
    return false;
  // A password asked for, not typed, goes into the field it belongs to, for Decrypt.
  if (!password.isEmpty() && userPassword_->text() != password && ownerPassword_->text() != password)
    (result == TNorvex::kPasswordOwner ? ownerPassword_ : userPassword_)->setText(password);
  ShowPages();
  ShowInformation();
  for (int i = 1; i < kInfoCount; ++i) info_[i]->setPlaceholderText(QString());
  factsUnlocked_ = true;
  verifiedPassword_ = password;
  return true;
}

std::optional<TNorvex::TKeyFiles> TForm1::AskKey() {
  const QStringList key =
      dialogs_.OpenFiles(this, "Private key of a recipient of " + QFileInfo(openFileName_).fileName(), kKeyFilter, false);
  if (key.isEmpty()) return std::nullopt;
  TNorvex::TKeyFiles files;
  files.KeyFile = FileBytes(key.first());
  if (IsPemKeyFile(key.first())) {
    const QStringList certificate =
        dialogs_.OpenFiles(this, "Certificate of the private key " + QFileInfo(key.first()).fileName(),
                           kCertificateFilter, false);
    if (certificate.isEmpty()) return std::nullopt;
    files.CertificateFile = FileBytes(certificate.first());
  }
  std::optional<QString> passphrase = dialogs_.AskPassword(
      this, "Passphrase of the private key " + QFileInfo(key.first()).fileName() + " (empty when it has none):");
  if (!passphrase) return std::nullopt;
  QByteArray utf8 = passphrase->toUtf8();
  files.Passphrase.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
  // The copies on the way are wiped; the key files wipe theirs when they go.
  WipeBytes(utf8.data(), static_cast<size_t>(utf8.size()));
  WipeBytes(passphrase->data(), static_cast<size_t>(passphrase->size()) * sizeof(QChar));
  return files;
}

bool TForm1::UnlockWithKey() {
  std::optional<TNorvex::TKeyFiles> key = AskKey();
  if (!key) {
    Message(openFileName_ + " is protected for certificates: its pages and information need a recipient's private "
                            "key, and none was given.");
    return false;
  }
  if (library_->SetKey(*key) != 1) {
    Message("The key does not open " + openFileName_ + ": " +
            FileOperationFailure(library_->LastErrorCode(), library_->LastErrorMessage()));
    return false;
  }
  verifiedKey_ = std::move(key);
  ShowEncryption();
  ShowPermissions();
  ShowPages();
  ShowInformation();
  for (int i = 1; i < kInfoCount; ++i) info_[i]->setPlaceholderText(QString());
  return true;
}

void TForm1::ShowEncryption() {
  const int32_t kind = library_->Encrypted();
  if (kind == TNorvex::kKindNone)
    SetValue(encryption_, "Not encrypted");
  else if (kind == TNorvex::kKindStandard && library_->EncryptionMethod() == TNorvex::kMethodAES)
    SetValue(encryption_, QString::number(library_->EncryptionStrength()) + "-bit AES encryption");
  else if (kind == TNorvex::kKindStandard)
    SetValue(encryption_, QString::number(library_->EncryptionStrength()) + "-bit encryption");
  else if (kind == TNorvex::kKindUnsupported)
    SetValue(encryption_, "Encrypted");
  else if (kind == TNorvex::kKindCertificate)
    SetValue(encryption_, "Certificate-protected (" + QString::number(library_->EncryptionStrength()) + "-bit " +
                              (library_->EncryptionMethod() == TNorvex::kMethodAES ? "AES" : "RC4") + ")");
}

// The first form of the password the library accepts gives the result.
int32_t TForm1::CheckPassword(const QString& text) {
  return TryPassword(text, [&](const std::string& form) { return library_->SetPassword(form); });
}

// What one check of a typed password found, naming the password it matched.
QString TForm1::PasswordVerdict(int32_t result, bool ownerField) const {
  switch (result) {
    case TNorvex::kPasswordUser:
      return ownerField ? "Incorrect owner password: this is the user password." : "User password OK!";
    case TNorvex::kPasswordOwner:
      return ownerField ? "Owner password OK!" : "Owner password OK! (typed as the user password)";
    case TNorvex::kPasswordBoth:
      return "User password OK! It is the owner password too.";
    case TNorvex::kPasswordUnsupported:
      return "The password cannot be checked: " + QString::fromStdString(library_->EncryptionProblem()) + ".";
    default:
      // A password that matches a damaged key is not the user's typo: the message says so.
      if (library_->LastErrorCode() == TNorvex::kCodeKeyDamaged)
        return QString::fromStdString(TNorvex::CodeMessage(TNorvex::kCodeKeyDamaged));
      return ownerField ? "Incorrect owner password" : "Incorrect user password";
  }
}

// A box is checked only for a right the file grants: one denied, or not known (an encryption
// not handled whose dictionary holds no /P), is left clear.
void TForm1::ShowPermissions() {
  for (int32_t item = TNorvex::kItemPrint; item <= TNorvex::kItemAssemble; ++item) {
    const int32_t status = library_->RightStatus(item);
    permission_[item - TNorvex::kItemPrint]->setChecked(status == TNorvex::kStatusAllowed ||
                                                        status == TNorvex::kStatusPrintingAllowed ||
                                                        status == TNorvex::kStatusLowQualityPrinting);
  }
}

// A document whose encryption is not handled: its pages and information fields cannot be
// decrypted, so they say so (the narrow value labels with the reason as their tip, the fields
// with it as their placeholder); the PDF version, which stands in clear, is shown.
void TForm1::ShowUnreadable(const QString& problem) {
  for (QLabel* label : {pages_, paperSize_}) {
    SetValue(label, "cannot be read");
    label->setToolTip(problem);
  }
  ShowInformation();
  ShowDates("cannot be read");
  for (int i = 1; i < kInfoCount; ++i) info_[i]->setPlaceholderText("cannot be read: " + problem);
  save_->setEnabled(false);
  Message(openFileName_ + " cannot be decrypted: " + problem + ".");
}

void TForm1::ShowInformation() {
  for (int i = 0; i < kInfoCount; ++i) {
    storedInfo_[i] = QString::fromStdString(library_->GetInformationUtf8(i));
    info_[i]->setText(storedInfo_[i]);
  }
  ShowDates();
}

// The document's dates, or a word saying why they are not shown.
void TForm1::ShowDates(const QString& instead) {
  const std::pair<QLabel*, int32_t> dates[] = {{created_, kItemCreationDate}, {changed_, kItemModDate}};
  for (const auto& [label, item] : dates)
    SetValue(label, !instead.isEmpty() ? instead
                                       : DocumentDateText(QString::fromStdString(library_->GetInformationUtf8(item)),
                                                          QLocale()));
}

QString TForm1::DocumentDateText(const QString& stored, const QLocale& locale) {
  if (stored.isEmpty()) return "none";
  const std::string iso = PdfDateToIso8601(stored.toStdString());
  const QDateTime when = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
  return when.isValid() ? LastModifiedText(when, locale) : stored;
}

void TForm1::Save() {
  if (busy_ || !library_) return;
  if (!loaded_) {
    Message("Not updated: " + openFileName_ + " could not be read as a PDF file.");
    return;
  }
  const QString failure = SaveChangedFields();
  Message(failure.isEmpty() ? QStringLiteral("Updated") : failure);
}

// Stores the fields the user changed and writes the document back; empty text when every
// changed field was stored and the file written, otherwise what went wrong, in plain words.
QString TForm1::SaveChangedFields() {
  bool encrypted = false;
  QStringList stored, notStored;
  for (int i = 0; i < kInfoCount; ++i) {
    const QString text = info_[i]->text();
    if (text == storedInfo_[i]) continue;
    if (library_->SetInformationUtf8(i, text.toUtf8().toStdString()) == 1) {
      stored << kInfoNames[i];
    } else if (library_->LastErrorCode() == TNorvex::kCodeInfoEncrypted) {
      encrypted = true;
    } else {
      notStored << (i == 0 ? QStringLiteral("PDF Version (only 1.0 to 1.5 can be written)") : QString(kInfoNames[i]));
    }
  }
  QStringList lines{QStringLiteral("Not updated.")};
  if (encrypted) lines << "The document is encrypted: changing its information fields needs its owner password (or its user password, where the file allows changes).";
  if (!notStored.isEmpty()) lines << "These fields could not be stored: " + notStored.join(", ") + ".";
  if (stored.isEmpty() && (encrypted || !notStored.isEmpty())) {
    lines << "The file was left as it was.";
    return lines.join('\n');
  }

  const bool written = library_->SaveToFile(FileBytes(openFileName_)) == 1;
  if (written) {
    MeasureFile();
    // What the file holds now; a field that was not stored still differs and is tried again.
    for (int i = 0; i < kInfoCount; ++i) storedInfo_[i] = QString::fromStdString(library_->GetInformationUtf8(i));
    ShowDates();
    const QString signedNote =
        library_->SignatureCount() > 0
            ? QStringLiteral("The file is signed: the change was appended as an update, so its signatures stay "
                             "valid, and the earlier values remain in the signed revision.")
            : QString();
    if (lines.size() == 1) return signedNote.isEmpty() ? QString() : QStringLiteral("Updated\n") + signedNote;
    if (!signedNote.isEmpty()) lines << signedNote;
    lines << "The file was written with the other changes: " + stored.join(", ") + ".";
    return lines.join('\n');
  }
  const int32_t code = library_->LastErrorCode();
  if (code == TNorvex::kCodeCopyUnsound || code == TNorvex::kCodeSourceChanged)
    lines << "The file was not written: " + FileOperationFailure(code, library_->LastErrorMessage());
  else if (code != TNorvex::kCodeNone)
    lines << "The file could not be written: " + openFileName_ + ": " +
                 FileOperationFailure(code, library_->LastErrorMessage());
  else
    lines << "The file could not be written: " + openFileName_;
  return lines.join('\n');
}

int32_t TForm1::RunWithProgress(const QString& label, const std::function<int32_t()>& operation) {
  QProgressDialog dialog(label, QString(), 0, 100, this);
  dialog.setWindowTitle(QString::fromUtf8(kApplicationTitle));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setCancelButton(nullptr);  // the library's file operations run to their end
  dialog.setMinimumDuration(kProgressDelayMs);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setValue(0);
  progress_ = &dialog;
  library_->SetProgress([this](int32_t percent) {
    progress_->setValue(std::clamp(percent, 0, 100));
    // Keep the window painted; commands stay locked out while busy_ is set.
    QCoreApplication::processEvents();
  });
  busy_ = true;
  const int32_t result = operation();
  busy_ = false;
  library_->SetProgress({});
  progress_ = nullptr;
  return result;
}

// Asks for each new password a second time, so that a typo does not lock the owner out of
// the copy; false (after saying so) when one is cancelled or differs.
bool TForm1::ConfirmNewPasswords() {
  const std::pair<QLineEdit*, const char*> fields[] = {{userPassword_, "user"}, {ownerPassword_, "owner"}};
  for (const auto& [field, name] : fields) {
    if (field->text().isEmpty()) continue;
    const std::optional<QString> again =
        dialogs_.AskPassword(this, QString("Type the new %1 password again:").arg(name));
    if (!again) return false;
    if (*again != field->text()) {
      Message(QString("The two %1 passwords differ; nothing was written. Type the %1 password again.").arg(name));
      return false;
    }
  }
  return true;
}

bool TForm1::KeyMayReprotect() {
  if (!verifiedKey_) {
    Message("Not encrypted again: " + openFileName_ +
            " is protected for certificates. Open it with a recipient's private key first (Open asks for it).");
    return false;
  }
  if (library_->MayChangeProtection() != 1) {
    Message("Not encrypted again: " + openFileName_ + ": " + FileOperationFailure(TNorvex::kCodeProtectionLocked));
    return false;
  }
  return true;
}

bool TForm1::ReadyToProtect() {
  if (fileName_->text().isEmpty()) RunOpen(std::nullopt);
  if (!library_) return false;  // no Open got past its dialog yet
  if (!loaded_) {
    Message("Not encrypted: " + openFileName_ + " could not be read as a PDF file.");
    return false;
  }
  // An encrypted file is written under the new protection once its password or key was accepted.
  if (encryptionKind_ == TNorvex::kKindUnsupported) {
    Message("Not encrypted again: " + openFileName_ + " is encrypted in a way that cannot be decrypted: " +
            QString::fromStdString(library_->EncryptionProblem()) + ".");
    return false;
  }
  if (encryptionKind_ == TNorvex::kKindCertificate) return KeyMayReprotect();
  if (encryptionKind_ != TNorvex::kKindNone && !verifiedPassword_) {
    Message("Not encrypted again: " + openFileName_ +
            " is already encrypted. Type its user or owner password and press Verify Password; then type the new "
            "passwords, choose the permissions and press Encrypt to protect it anew.");
    return false;
  }
  return true;
}

TNorvex::TRights TForm1::CheckedRights() const {
  auto box = [&](int number) { return PermissionBox(number)->isChecked(); };
  // Printing grants both the print and the high-quality print flag.
  return TNorvex::TRights{.Print = box(1),
                          .Copy = box(3),
                          .Modify = box(2),
                          .Annotate = box(4),
                          .FillForms = box(5),
                          .Accessibility = box(6),
                          .Assemble = box(7),
                          .PrintHighQuality = box(1)};
}

bool TForm1::CopyFailed(int32_t result, const QString& output, bool existed) {
  if (result == 1) return false;
  RemoveEmptyLeftover(output, existed);
  Message("Failed: " + output + " was not written: " +
          FileOperationFailure(library_->LastErrorCode(), library_->LastErrorMessage()) +
          OutputHint(openFileName_, output));
  return true;
}

void TForm1::Encrypt() {
  if (busy_ || !ReadyToProtect()) return;
  const bool reprotect = encryptionKind_ != TNorvex::kKindNone;
  const TNorvex::TRights rights = CheckedRights();
  const bool restricted = !std::all_of(permission_.begin(), permission_.end(), [](QCheckBox* b) { return b->isChecked(); });
  const int32_t strength = strength_->currentData().toInt();
  QString ownerText = ownerPassword_->text();
  const QString userText = userPassword_->text();
  // Checked before any name is asked for: a password the strength cannot hold stops here.
  std::string owner, user, problem;
  for (const auto& [text, name, bytes] : {std::tuple{userText, "user", &user}, std::tuple{ownerText, "owner", &owner}})
    if (!passwordtext::ForNewFile(text.toUtf8().toStdString(), strength, *bytes, problem)) {
      Message(QString("Failed: the %1 password cannot be used with %2: %3").arg(name, StrengthName(strength),
                                                                               QString::fromStdString(problem)));
      return;
    }
  if (!ConfirmNewPasswords()) return;
  // Restrictions that the empty owner password, or the user password, lifts protect nothing.
  bool randomOwner = false;
  if (restricted && (ownerText.isEmpty() || ownerText == userText)) {
    const QString why = ownerText.isEmpty() ? "the owner password is empty"
                                            : "the owner password is the same as the user password";
    const int answer = dialogs_.Ask(
        this, "Anyone can lift the restrictions of the protected copy: " + why +
                  ".\nUse a random owner password that no one knows (no password will lift the restrictions), "
                  "or write the copy as it is?",
        {"Random owner password", "Write as it is", "Cancel"});
    if (answer != 0 && answer != 1) return;
    randomOwner = answer == 0;
    if (randomOwner) {
      ownerText = RandomOwnerPassword();
      passwordtext::ForNewFile(ownerText.toUtf8().toStdString(), strength, owner, problem);
    }
  }
  const QString output = dialogs_.SaveFile(this, SuggestedOutput(openFileName_, "-protected"));
  if (output.isEmpty()) return;
  const int32_t permissions = library_->Permissions(rights);
  const bool existed = QFileInfo::exists(output);
  const int32_t result = RunWithProgress("Encrypting...", [&] {
    if (!reprotect)
      return library_->EncryptFile(FileBytes(openFileName_), FileBytes(output), owner, user, strength, permissions);
    if (verifiedKey_)
      return library_->ReprotectFileWithKey(FileBytes(openFileName_), FileBytes(output), *verifiedKey_, owner, user,
                                            strength, permissions);
    return library_->ReprotectFile(FileBytes(openFileName_), FileBytes(output), verifiedPassword_->toUtf8().toStdString(),
                                   owner, user, strength, permissions);
  });
  if (CopyFailed(result, output, existed)) return;
  QStringList lines{"Success!", "Wrote " + output + ", protected " + (reprotect ? "anew " : "") + "with " +
                                    StrengthName(strength) + "."};
  if (randomOwner) lines << "The owner password is a random one that is not kept: no password lifts the restrictions.";
  if (strength == TNorvex::kStrengthRC4_128) lines << "RC4 is a weak cipher: use AES unless a reader needs RC4.";
  if (library_->Repaired()) lines << openFileName_ + " is damaged: the copy holds what could be read of it.";
  // What the copy warns of (a cipher weaker than the file's, what was repaired).
  if (library_->Repaired() || reprotect)
    for (const std::string& warning : library_->Warnings()) lines << QString::fromStdString(warning);
  Message(lines.join('\n'));
}

void TForm1::EncryptForRecipients() {
  if (busy_ || !ReadyToProtect()) return;
  const int32_t strength = strength_->currentData().toInt();
  if (strength != TNorvex::kStrengthAES_256 && strength != TNorvex::kStrengthAES_128) {
    Message(QString("Not encrypted: a copy for recipients is protected with AES-256 or AES-128, not %1. Choose one "
                    "of them as the strength.")
                .arg(StrengthName(strength)));
    return;
  }
  const QStringList certificates = dialogs_.OpenFiles(this, "Certificates of the recipients", kCertificateFilter, true);
  if (certificates.isEmpty()) return;
  const QString output = dialogs_.SaveFile(this, SuggestedOutput(openFileName_, "-protected"));
  if (output.isEmpty()) return;
  const int32_t permissions = library_->Permissions(CheckedRights());
  std::vector<TNorvex::TRecipientFile> recipients;
  for (const QString& certificate : certificates) recipients.push_back({FileBytes(certificate), permissions});
  const std::string in = FileBytes(openFileName_), out = FileBytes(output);
  const bool existed = QFileInfo::exists(output);
  const int32_t result = RunWithProgress("Encrypting...", [&] {
    if (encryptionKind_ == TNorvex::kKindNone) return library_->EncryptFileForRecipients(in, out, recipients, strength);
    if (verifiedKey_) return library_->ReprotectFileWithKeyForRecipients(in, out, *verifiedKey_, recipients, strength);
    return library_->ReprotectFileForRecipients(in, out, verifiedPassword_->toUtf8().toStdString(), recipients,
                                                strength);
  });
  if (CopyFailed(result, output, existed)) return;
  const qsizetype count = certificates.size();
  QStringList lines{"Success!", QString("Wrote %1, protected with %2 for %3 recipient%4: only their private keys open it.")
                                    .arg(output, StrengthName(strength), QString::number(count), count == 1 ? "" : "s")};
  for (const std::string& warning : library_->Warnings()) lines << QString::fromStdString(warning);
  Message(lines.join('\n'));
}

void TForm1::DecryptWithKey() {
  if (!verifiedKey_ && !(factsUnlocked_ = UnlockWithKey())) return;
  const QString output = dialogs_.SaveFile(this, SuggestedOutput(openFileName_, "-unprotected"));
  if (output.isEmpty()) return;
  const bool existed = QFileInfo::exists(output);
  const int32_t result = RunWithProgress("Decrypting...", [&] {
    return library_->DecryptFileWithKey(FileBytes(openFileName_), FileBytes(output), *verifiedKey_);
  });
  if (!CopyFailed(result, output, existed)) Message("Done!\nWrote " + output + ".");
}

void TForm1::Decrypt() {
  if (busy_) return;
  if (fileName_->text().isEmpty()) RunOpen(std::nullopt);
  if (encryptionKind_ == TNorvex::kKindCertificate) {
    DecryptWithKey();
    return;
  }
  if (encryptionKind_ != TNorvex::kKindStandard && encryptionKind_ != TNorvex::kKindUnsupported) {
    Message("Not encrypted!");
    return;
  }
  const QString user = userPassword_->text(), owner = ownerPassword_->text();
  if (user.isEmpty() && owner.isEmpty()) Message("Warning: No password input");
  const QString output = dialogs_.SaveFile(this, SuggestedOutput(openFileName_, "-unprotected"));
  if (output.isEmpty()) return;
  if (!library_) return;
  // One copy per password: the owner password is tried only when the user password failed,
  // so a good first copy is never overwritten.
  auto decrypt = [&](const QString& password) {
    return RunWithProgress("Decrypting...", [&] {
      return library_->DecryptFile(FileBytes(openFileName_), FileBytes(output), password.toUtf8().toStdString());
    });
  };
  const bool existed = QFileInfo::exists(output);
  int32_t result = decrypt(user);
  if (result != 1 && !owner.isEmpty()) result = decrypt(owner);
  if (!CopyFailed(result, output, existed)) Message("Done!\nWrote " + output + ".");
}

void TForm1::VerifyPassword() {
  if (busy_ || fileName_->text().isEmpty()) return;
  if (!library_ || !loaded_) return;  // nothing is open to check against
  if (encryptionKind_ == TNorvex::kKindNone) {
    Message("Not encrypted!");
    return;
  }
  if (encryptionKind_ == TNorvex::kKindCertificate) {
    Message(openFileName_ + " is protected for certificates: no password opens it, only a recipient's private key "
                            "(Open asks for one).");
    return;
  }
  const QString user = userPassword_->text(), owner = ownerPassword_->text();
  if (user.isEmpty() && owner.isEmpty()) {
    Message("Type the user or the owner password of " + openFileName_ + " to verify it.");
    return;
  }
  // One message per typed password; the first that opens the file shows what it hid.
  for (const auto& [text, ownerField] : {std::pair{user, false}, std::pair{owner, true}}) {
    if (text.isEmpty()) continue;
    const int32_t result = CheckPassword(text);
    Message(PasswordVerdict(result, ownerField));
    const bool opens =
        result == TNorvex::kPasswordUser || result == TNorvex::kPasswordOwner || result == TNorvex::kPasswordBoth;
    if (opens && !factsUnlocked_) UnlockFacts(text);
  }
}

void TForm1::About() {
  balloon_->Title = "About Parvex Encryptor Decryptor";
  balloon_->Text.clear();
  for (const char* line : kAboutLines) balloon_->Text << QString::fromUtf8(line);
  balloon_->ShowBalloon();
}

void TForm1::Exit() { close(); }

bool TForm1::InfoEdited() const {
  if (!loaded_) return false;
  for (int i = 0; i < kInfoCount; ++i)
    if (info_[i]->text() != storedInfo_[i]) return true;
  return false;
}

// Before the window closes: changed fields are saved, dropped or the close is called off, as
// the user answers; false keeps the window open.
bool TForm1::SaveIfChanged() {
  if (!InfoEdited()) return true;
  const int answer = dialogs_.Ask(this, "The information fields of " + openFileName_ + " were changed. Save them?",
                                  {"Save", "Discard", "Cancel"});
  if (answer == 1) return true;
  if (answer != 0) return false;
  const QString failure = SaveChangedFields();
  if (failure.isEmpty()) return true;
  Message(failure);
  return false;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (busy_ || !SaveIfChanged()) event->ignore();  // a file operation is still writing, or the user stays
  else QWidget::closeEvent(event);
}

static QString DroppedPdf(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().first();
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  return QFileInfo(path).suffix().compare("pdf", Qt::CaseInsensitive) == 0 ? path : QString();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy_ && !DroppedPdf(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DroppedPdf(event->mimeData());
  if (busy_ || path.isEmpty()) return;
  event->acceptProposedAction();
  OpenFile(path);
}

QString FileOperationFailure(int32_t errorCode, const std::string& libraryMessage) {
  const std::string message = libraryMessage.empty() ? TNorvex::CodeMessage(errorCode) : libraryMessage;
  if (message.empty()) return QString("the library reported error %1.").arg(errorCode);
  return QString::fromStdString(message) + ".";
}

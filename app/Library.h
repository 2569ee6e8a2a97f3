#pragma once
// The library operations the window uses, behind one small interface: the program forwards them
// to the facade object, and tests answer them from a script. Results, names and argument orders
// are the facade's: 1/0 results, byte-string texts, handles as 32-bit values, sizes in points.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/facade/uNorvex.h"

class TLibrary {
 public:
  virtual ~TLibrary() = default;

  virtual int32_t LoadFromFile(const std::string& fileName) = 0;
  // The loaded document's page count and its first page as readers show it (the crop box's
  // width and height, the rotation), read from what LoadFromFile read: the file is not opened
  // again. 0 when they cannot be read (an encryption not handled, no accepted password); a
  // first page that cannot be found has width and height 0.
  virtual int32_t FirstPage(int32_t& pages, double& width, double& height, int32_t& rotate) = 0;
  virtual int32_t Encrypted() = 0;
  virtual int32_t EncryptionStrength() = 0;
  // TNorvex::TEncryptionMethod of the selected document.
  virtual int32_t EncryptionMethod() { return 0; }
  // Why the selected document's encryption cannot be read (TNorvex::EncryptionProblem); empty
  // when it is not encrypted or the standard handler reads it.
  virtual std::string EncryptionProblem() { return {}; }
  virtual int32_t SetPassword(const std::string& password) = 0;
  virtual int32_t SecurityInfo(int32_t item) = 0;
  // A right as the file's /P grants it (TNorvex::RightStatus): SecurityInfo's answer, but from
  // /P for an encryption not handled whose dictionary holds one.
  virtual int32_t RightStatus(int32_t item) { return SecurityInfo(item); }
  // Information items 0 to 6 in UTF-8 (the facade's Unicode companions).
  virtual std::string GetInformationUtf8(int32_t item) = 0;
  virtual int32_t SetInformationUtf8(int32_t item, const std::string& value) = 0;
  virtual int32_t SaveToFile(const std::string& fileName) = 0;

  virtual int32_t Permissions(const TNorvex::TRights& rights) = 0;
  virtual int32_t EncryptFile(const std::string& input, const std::string& output, const std::string& ownerPassword,
                              const std::string& userPassword, int32_t strength, int32_t permissions) = 0;
  virtual int32_t DecryptFile(const std::string& input, const std::string& output, const std::string& password) = 0;
  // An encrypted file under a new protection, given its password (TNorvex::ReprotectFile).
  virtual int32_t ReprotectFile(const std::string& input, const std::string& output, const std::string& password,
                                const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                                int32_t permissions) = 0;

  // Certificate security (the facade's operations of those names): the loaded document opened
  // with a recipient's private key; whether the envelope it opened lets its holder change the
  // protection; copies decrypted or protected anew with the key, and copies for recipients.
  virtual int32_t SetKey(const TNorvex::TKeyFiles& key) = 0;
  virtual int32_t MayChangeProtection() = 0;
  virtual int32_t DecryptFileWithKey(const std::string& input, const std::string& output,
                                     const TNorvex::TKeyFiles& key) = 0;
  virtual int32_t ReprotectFileWithKey(const std::string& input, const std::string& output,
                                       const TNorvex::TKeyFiles& key, const std::string& ownerPassword,
                                       const std::string& userPassword, int32_t strength, int32_t permissions) = 0;
  virtual int32_t EncryptFileForRecipients(const std::string& input, const std::string& output,
                                           const std::vector<TNorvex::TRecipientFile>& recipients,
                                           int32_t strength) = 0;
  virtual int32_t ReprotectFileForRecipients(const std::string& input, const std::string& output,
                                             const std::string& password,
                                             const std::vector<TNorvex::TRecipientFile>& recipients,
                                             int32_t strength) = 0;
  virtual int32_t ReprotectFileWithKeyForRecipients(const std::string& input, const std::string& output,
                                                    const TNorvex::TKeyFiles& key,
                                                    const std::vector<TNorvex::TRecipientFile>& recipients,
                                                    int32_t strength) = 0;

  virtual int32_t LastErrorCode() = 0;
  // The last error's message: the code's own, or what only the library knows (an internal
  // error and a want of memory share a code).
  virtual std::string LastErrorMessage() { return TNorvex::CodeMessage(LastErrorCode()); }
  // Whether the last open, load or copy had to repair its file, and what was wrong.
  virtual bool Repaired() { return false; }
  virtual std::vector<std::string> Warnings() { return {}; }
  // How many signatures the loaded document holds (its Save then appends an update).
  virtual int32_t SignatureCount() { return 0; }
  // Called with a percentage during the long file operations; an empty function stops the reports.
  virtual void SetProgress(std::function<void(int32_t)> progress) = 0;
};

// Makes the library object the window creates on its first Open.
using TLibraryFactory = std::function<std::unique_ptr<TLibrary>()>;

// The library the program uses: the facade object.
TLibraryFactory NorvexLibraryFactory();

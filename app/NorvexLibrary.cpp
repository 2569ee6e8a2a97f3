// The window's library operations forwarded to the facade object.
#include "Library.h"

#include "PasswordText.h"
#include "pdf/facade/uNorvex.h"

namespace {

// Forwards each operation to the one facade object the window owns.
class TFacadeLibrary final : public TLibrary {
 public:
  // The copies try a typed password (UTF-8) in each byte form a file may have hashed it in,
  // on the file opened once.
  TFacadeLibrary() { norvex_.PasswordForms = passwordtext::OpeningForms; }
  // FirstPageFacts fills in the page count, and the two sizes it also writes are discarded. Only
  // when it returns 1 does FirstPageView supply the crop-box width, height and rotation, and its
  // own result is returned.
  int32_t FirstPage(int32_t& pages, double& width, double& height, int32_t& rotate) override {
    double mediaWidth = 0, mediaHeight = 0;
    if (norvex_.FirstPageFacts(pages, mediaWidth, mediaHeight) != 1) return 0;
    return norvex_.FirstPageView(width, height, rotate);
  }

  // Each of these members passes its arguments to the facade unchanged and returns its result.
  int32_t LoadFromFile(const std::string& fileName) override {
    return norvex_.LoadFromFile(fileName);
  }
  int32_t Encrypted() override {
    return norvex_.Encrypted();
  }
  int32_t EncryptionStrength() override {
    return norvex_.EncryptionStrength();
  }
  // These overrides replace TLibrary's defaults, which return 0, an empty string or SecurityInfo's
  // answer.
  int32_t EncryptionMethod() override { return norvex_.EncryptionMethod(); }
  std::string EncryptionProblem() override { return norvex_.EncryptionProblem(); }
  int32_t RightStatus(int32_t item) override { return norvex_.RightStatus(item); }
  int32_t SetPassword(const std::string& password) override {
    return norvex_.SetPassword(password);
  }
  int32_t SecurityInfo(int32_t item) override {
    return norvex_.SecurityInfo(item);
  }
  std::string GetInformationUtf8(int32_t item) override {
    return norvex_.GetInformationUtf8(item);
  }
  int32_t SetInformationUtf8(int32_t item, const std::string& value) override {
    return norvex_.SetInformationUtf8(item, value);
  }
  // These replace the defaults that report no repair, no warnings and no signatures.
  bool Repaired() override { return norvex_.Repaired(); }
  std::vector<std::string> Warnings() override { return norvex_.Warnings(); }
  int32_t SignatureCount() override { return norvex_.SignatureCount(); }
  // A signed file gets its changes appended as an update, so its signatures stay valid; any
  // other is written anew with no trace of the old values.
  int32_t SaveToFile(const std::string& fileName) override {
    // The mode is set again at every save from the loaded document's current signature count, so a
    // mode chosen for an earlier document does not carry over.
    norvex_.SaveMode = norvex_.SignatureCount() > 0 ? TNorvex::TSaveMode::Incremental : TNorvex::TSaveMode::Rewrite;
    return norvex_.SaveToFile(fileName);
  }

  int32_t Permissions(const TNorvex::TRights& rights) override { return norvex_.Permissions(rights); }
  // The owner password comes before the user password here, in the facade's order.
  int32_t EncryptFile(const std::string& input, const std::string& output, const std::string& ownerPassword,
                      const std::string& userPassword, int32_t strength, int32_t permissions) override {
    return norvex_.EncryptFile(input, output, ownerPassword, userPassword, strength, permissions);
  }
  int32_t DecryptFile(const std::string& input, const std::string& output, const std::string& password) override {
    return norvex_.DecryptFile(input, output, password);
  }
  int32_t ReprotectFile(const std::string& input, const std::string& output, const std::string& password,
                        const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                        int32_t permissions) override {
    return norvex_.ReprotectFile(input, output, password, ownerPassword, userPassword, strength, permissions);
  }

  // The key applies to the loaded document held in norvex_.
  int32_t SetKey(const TNorvex::TKeyFiles& key) override { return norvex_.SetKey(key); }
  int32_t MayChangeProtection() override { return norvex_.MayChangeProtection(); }
  int32_t DecryptFileWithKey(const std::string& input, const std::string& output,
                             const TNorvex::TKeyFiles& key) override {
    return norvex_.DecryptFileWithKey(input, output, key);
  }
  int32_t ReprotectFileWithKey(const std::string& input, const std::string& output, const TNorvex::TKeyFiles& key,
                               const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                               int32_t permissions) override {
    return norvex_.ReprotectFileWithKey(input, output, key, ownerPassword, userPassword, strength, permissions);
  }
  int32_t EncryptFileForRecipients(const std::string& input, const std::string& output,
                                   const std::vector<TNorvex::TRecipientFile>& recipients, int32_t strength) override {
    return norvex_.EncryptFileForRecipients(input, output, recipients, strength);
  }
  int32_t ReprotectFileForRecipients(const std::string& input, const std::string& output, const std::string& password,
                                     const std::vector<TNorvex::TRecipientFile>& recipients,
                                     int32_t strength) override {
    return norvex_.ReprotectFileForRecipients(input, output, password, recipients, strength);
  }
  int32_t ReprotectFileWithKeyForRecipients(const std::string& input, const std::string& output,
                                            const TNorvex::TKeyFiles& key,
                                            const std::vector<TNorvex::TRecipientFile>& recipients,
                                            int32_t strength) override {
    return norvex_.ReprotectFileWithKeyForRecipients(input, output, key, recipients, strength);
  }

  int32_t LastErrorCode() override {
    return norvex_.LastErrorCode();
  }
  // The facade's own message replaces TLibrary's default lookup by code.
  std::string LastErrorMessage() override { return norvex_.LastErrorMessage(); }
  void SetProgress(std::function<void(int32_t)> progress) override {
    // The function is moved in and replaces any earlier callback.
    norvex_.OnProgress = std::move(progress);
  }

 private:
  // One facade object per library. The document and password that LoadFromFile and SetPassword
  // leave in it are what FirstPage, SecurityInfo and the information calls read.
  TNorvex norvex_;
};

}  // namespace

TLibraryFactory NorvexLibraryFactory() {
  // Each call of the returned factory makes a new TFacadeLibrary with its own facade, converted to
  // a unique_ptr of the interface.
  return [] { return std::unique_ptr<TLibrary>(std::make_unique<TFacadeLibrary>()); };
}

#pragma once
// The people and the file of the certificate tests: Alice, Bob and Carol with their keys, and a
// file protected for Alice (every right) and Carol (printing alone, so not the change of
// protection either); Bob is on no envelope.
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace testsupport {

struct RecipientsFile {
  std::string Dir;
  Recipient Alice, Bob, Carol;
  std::string Protected;
  bool Made = false;  // false when openssl is missing or the file could not be written
};

// Made in a folder of its own per process (CTest runs tests side by side), named from prefix.
inline RecipientsFile MakeRecipientsFile(const std::string& prefix, const std::string& passphrase) {
  RecipientsFile made;
  if (!HaveTool("openssl")) return made;
  made.Dir = TempDir(prefix + "-" + std::to_string(::getpid()));
  made.Alice = MakeRecipient(made.Dir, "alice", passphrase);
  made.Bob = MakeRecipient(made.Dir, "bob", passphrase);
  made.Carol = MakeRecipient(made.Dir, "carol", passphrase);
  made.Protected = made.Dir + "/for-alice-and-carol.pdf";
  TNorvex norvex;
  TNorvex::TRights print;
  print.Print = print.PrintHighQuality = true;
  const TNorvex::TRights all{true, true, true, true, true, true, true, true};
  made.Made = norvex.EncryptFileForRecipients(DataPath("app_plain.pdf"), made.Protected,
                                              {{made.Alice.CertificateFile, norvex.Permissions(all)},
                                               {made.Carol.CertificateFile, norvex.Permissions(print)}},
                                              TNorvex::kStrengthAES_256) == 1;
  return made;
}

}  // namespace testsupport

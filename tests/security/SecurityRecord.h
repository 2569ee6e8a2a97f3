#pragma once
// The record of an RC4-era encryption dictionary for the security tests (no AES entries).
#include <cstdint>
#include <string>

#include "pdf/security/uPDFSecurity.h"

inline TSmartPDFEncryption Record(int32_t length, int32_t r, int32_t v, const std::string& o, const std::string& u,
                                  int32_t p, bool encryptMetadata = true) {
  TSmartPDFEncryption e;
  e.Length = length, e.R = r, e.V = v, e.O = o, e.U = u, e.P = p, e.EncryptMetadata = encryptMetadata;
  return e;
}

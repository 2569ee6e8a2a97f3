/*
 * Wipes secret bytes with OPENSSL_cleanse, which the compiler does not drop.
 */
#include "pdf/security/uPDFSecret.h"

#include <openssl/crypto.h>

void WipeBytes(void* data, size_t size) {
  // A null pointer or zero size is skipped.
  if (data && size) OPENSSL_cleanse(data, size);
}

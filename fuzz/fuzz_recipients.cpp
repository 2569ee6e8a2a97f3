// Certificate security's reading of hostile input: the bytes are taken as /Recipients strings
// (split at each "\x00\x00\x00\x00"), read as a dictionary of both sub-filters, counted, and
// opened with a key that a well-formed envelope could name; and the same bytes as a whole
// encryption dictionary. Nothing may crash, hang or read outside a buffer. The key and its
// certificate are a throwaway pair made for this target alone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/security/uPDFPublicKey.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

const char* const kKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAL9GPoatR/XGfj3H\n"
    "+oV3ZudBpL4Rfx/mvsbhJ0fLKDnAG/oaxHwbouO9hMkuhUOz/W3FHHPFEg3wPp+0\n"
    "HIrJaVKYekwYFNcceyGc5TFq9hfOvACKoTP2UID31Z9W5jwAemlfocJ874kvE5Oj\n"
    "h60TeEv+QEBqf+N9Pn9wNzV4MEOPAgMBAAECgYBQeIkNuBEyQZQTAfNP+2/7kw5w\n"
    "OIQ3M6jHmyofdkUyJrSegGxxml7pWW5oBX5jgXH5oJfbzOlPm+d84RWw/hOkxGC0\n"
    "3WGI25SinowfyzbKQ8SOWUbd6B6oeeW9X1yQhuSF803zqvoGthUByqowd5xRORop\n"
    "sFIrzg3bTw2tH05VoQJBAPwnkbxhpiA63/6j16nPYaRxc5aTz8VQu8bRDM5RfbAO\n"
    "F3gbWltILiVW60NHuNDWcKwYpFb8HBthUUZjfY1hjYMCQQDCMP59Nt2sBEGWsMiL\n"
    "8anGLNHUUv9nvKeDHKU0S1uHdBx/+2eQ1SHqw/mtM8fTPqZ+80E1+y4R41UwKy3v\n"
    "rYAFAkEA1B8FfpA3DI36uWBjoLqQzaGTN20JMFiGXu6l8zqinWR9YdDA5mGGUGsa\n"
    "ZvMDCswa5Oul9HcJvg7ULH6ttC4IuQJAR6f6kEvJmmrrpOZQ6krfYdAyEU4bDrVv\n"
    "fpL4ZwaTnLT8u0ESoz/yRwXPwNjFmK6ak2fBnWC1TEZ9rcuRJMr53QJACYw7KOJg\n"
    "5QymHmK77wivudEfyrHpbQ8rsNblEdmQwVpNONabwWbBCwQVHvq1dQNtfSbpfVoy\n"
    "FKy2mSK0d9Axow==\n"
    "-----END PRIVATE KEY-----\n";
const char* const kCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIB/DCCAWWgAwIBAgIUcQCSlJsC8w2RKUoy8fWLQDhAmtowDQYJKoZIhvcNAQEL\n"
    "BQAwDzENMAsGA1UEAwwEZnV6ejAgFw0yNjEyMTMyMjM5MjNaGA8yMTI2MTExOTIy\n"
    "MzkyM1owDzENMAsGA1UEAwwEZnV6ejCBnzANBgkqhkiG9w0BAQEFAAOBjQAwgYkC\n"
    "gYEAv0Y+hq1H9cZ+Pcf6hXdm50GkvhF/H+a+xuEnR8soOcAb+hrEfBui472EyS6F\n"
    "Q7P9bcUcc8USDfA+n7QcislpUph6TBgU1xx7IZzlMWr2F868AIqhM/ZQgPfVn1bm\n"
    "PAB6aV+hwnzviS8Tk6OHrRN4S/5AQGp/430+f3A3NXgwQ48CAwEAAaNTMFEwHQYD\n"
    "VR0OBBYEFOvZvYE7gM+KqnmUTBXZS1CWcb53MB8GA1UdIwQYMBaAFOvZvYE7gM+K\n"
    "qnmUTBXZS1CWcb53MA8GA1UdEwEB/wQFMAMBAf8wDQYJKoZIhvcNAQELBQADgYEA\n"
    "P9RQ1m10tp15nnn29wlk2JILpZVEoXUKcf4M/aNNLPUuL1mZF19P6YIPqKkGUUsP\n"
    "UMQqBdCS/BsdsUDHzwK24CQhsdAu3NIoPU5D3MwQ4W4srYI7QMn8uCRUYnJROR2w\n"
    "vdvLvFZdjmcE4J7PsVyTqJaBJODgsMEqc9eG8BFWU84=\n"
    "-----END CERTIFICATE-----\n";

const TRecipientKey& Key() {
  static const std::unique_ptr<TRecipientKey> key = [] {
    std::string problem;
    return TRecipientKey::FromPEM(kKey, kCertificate, "", problem);
  }();
  return *key;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
  return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> envelopes;
  const std::string separator(4, '\0');
  for (size_t at = 0; at <= bytes.size() && envelopes.size() < 16;) {
    const size_t next = bytes.find(separator, at);
    envelopes.push_back(bytes.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + separator.size();
  }
  std::string list;
  for (const std::string& envelope : envelopes) {
    (void)EnvelopeRecipientCount(envelope);
    list += "<" + Hex(envelope) + ">";
  }
  TEnvelopeContent content;
  (void)OpenRecipients(envelopes, Key(), content);
  TPDFStructure pool;
  for (const std::string& text :
       {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Length 128 /Recipients [" + list + "] >>",
        "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 5 /CF << /F << /CFM /AESV3 /Recipients [" + list +
            "] >> >> /StmF /F /StrF /F >>",
        bytes}) {
    std::string problem;
    const TSmartPDFEncryption e = ReadEncryption(As<TPDFDictionary>(pool.Parse(text.data(), text.size())), problem);
    if (!e.PublicKey) continue;
    TSmartPDFCrypt crypt(e, std::string(), TSecurityKind::Certificate);
    if (crypt.OpenWithKey(Key())) (void)crypt.Objects().Active();
  }
  return 0;
}

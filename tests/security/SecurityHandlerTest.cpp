/*
 * Checks the standard password security handler against a table of encrypted fixture files whose
 * keys, /O, /U, /P and titles other PDF tools reported, and against handwritten encryption
 * dictionaries. Fixtures reads the table; OpenedFile finds the trailer, numbered objects and
 * encryption dictionary in a file's text. Each fixture then goes through ReadEncryption, a
 * TSmartPDFCrypt built from that record and the first /ID string, password checks, decryption of
 * the information dictionary, and a fresh Prepare that must rebuild the same /O, /U, /P and key.
 * Further tests cover permission values, passwords longer than 32 bytes, unencrypted and
 * unsupported files, and how TObjectCrypt::CryptValue walks strings and streams.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "pdf/security/uPDFEncrypt.h"
#include "SecurityRecord.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

// Two digits per byte; a lone trailing digit is dropped and a non-hex pair makes std::stoi throw.
std::string Unhex(const std::string& hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return s;
}

// One row of tests/data/sec_fixtures.txt: a file that qpdf encrypted (or that pdfinfo and
// mutool vouch for) and what the peers report of it.
struct Fixture {
  // "-" in the table stands for an empty password or an unknown key, and is cleared when read.
  std::string Name, User, Owner;
  int32_t R = 0, P = 0;
  std::string KeyHex, ID, O, U;
  int32_t InfoObject = 0;
  // EncryptedTitle is the title string as stored in the file, Title what the peers show after
  // decrypting it.
  std::string EncryptedTitle, Title;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> rows;
  std::istringstream in(testsupport::ReadFile(testsupport::DataPath("sec_fixtures.txt")));
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are notes, not fixtures.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Fixture f;
    std::string id, o, u, title;
    // Fields are whitespace separated in this fixed order; the hex title token is the encrypted
    // title.
    fields >> f.Name >> f.User >> f.Owner >> f.R >> f.P >> f.KeyHex >> id >> o >> u >> f.InfoObject >> title;
    std::getline(fields, f.Title);
    // The plain title may hold spaces, so it is the rest of the line with its leading spaces
    // dropped.
    f.Title = f.Title.substr(f.Title.find_first_not_of(' '));
    if (f.User == "-") f.User.clear();
    if (f.Owner == "-") f.Owner.clear();
    if (f.KeyHex == "-") f.KeyHex.clear();
    f.ID = Unhex(id);
    f.O = Unhex(o);
    f.U = Unhex(u);
    f.EncryptedTitle = Unhex(title);
    rows.push_back(f);
  }
  return rows;
}

// What the tests need of a small classic-table file: the encryption dictionary and the first
// /ID element, parsed from the file's text.
struct OpenedFile {
  TPDFStructure Pool;
  std::string Text;
  TPDFDictionary* Trailer = nullptr;

  // Parses the dictionary after the last "trailer" keyword, skipping its 7 letters; without one
  // Trailer stays null, which the fixture test asserts against.
  explicit OpenedFile(const std::string& name) : Text(testsupport::ReadFile(testsupport::DataPath(name))) {
    size_t at = Text.rfind("trailer");
    if (at != std::string::npos) Trailer = As<TPDFDictionary>(Pool.Parse(Text.substr(at + 7)));
  }
  TPDFDictionary* Object(int number) {
    // The leading newline keeps a search for "1 0 obj" from matching inside "11 0 obj"; only
    // generation 0 and the first match are used.
    std::string head = "\n" + std::to_string(number) + " 0 obj";
    size_t at = Text.find(head);
    return at == std::string::npos ? nullptr : As<TPDFDictionary>(Pool.Parse(Text.substr(at + head.size())));
  }
  TSmartPDFEncryption Encryption() {
    // /Encrypt must be an indirect reference; anything else passes null, which ReadEncryption
    // turns into an empty record.
    auto* ref = As<TPDFIndRef>(Trailer->GetValue("Encrypt"));
    return ReadEncryption(ref ? Object(ref->ObjNum) : nullptr);
  }
  // First /ID element, or empty when /ID is missing or its first item is not a string.
  std::string FileID() {
    auto* id = As<TPDFArray>(Trailer->GetValue("ID"));
    auto* first = id ? As<TPDFString>(id->GetItem(0)) : nullptr;
    return first ? first->Value : std::string();
  }
};

}  // namespace

TEST(StandardSecurity, AgreesWithThePeersOnEveryFixture) {
  auto rows = Fixtures();
  // Requires at least 13 rows, so a shortened or unreadable table cannot pass with few checks.
  ASSERT_GE(rows.size(), 13u);
  for (const Fixture& f : rows) {
    SCOPED_TRACE(f.Name);
    // The table's R 3 rows are the 128-bit files; the rest use 40-bit keys.
    const bool is128 = f.R == 3;
    const std::string key = Unhex(f.KeyHex);
    // When a fixture has no owner password, its user password is the one expected to pass the
    // owner check.
    const std::string owner = f.Owner.empty() ? f.User : f.Owner;

    // The file's dictionary reads as the peer reports it.
    OpenedFile file(f.Name + ".pdf");
    ASSERT_NE(file.Trailer, nullptr);
    const TSmartPDFEncryption e = file.Encryption();
    EXPECT_EQ(e.Length, is128 ? 128 : 40);
    EXPECT_EQ(e.R, f.R);
    EXPECT_EQ(e.P, f.P);
    EXPECT_EQ(e.O, f.O);
    EXPECT_EQ(e.U, f.U);
    EXPECT_EQ(file.FileID(), f.ID);

    // Passwords: the right ones pass and give the peer's file key, wrong ones are refused.
    TSmartPDFCrypt crypt(e, f.ID, TSecurityKind::Standard);
    EXPECT_TRUE(crypt.CheckUserPassword(f.User));
    // A "-" key in the table means no key was reported, so only the password results are compared.
    if (!key.empty()) {
      EXPECT_EQ(crypt.ComputedKey, key);
    }
    EXPECT_TRUE(crypt.CheckOwnerPassword(owner));
    if (!key.empty()) {
      EXPECT_EQ(crypt.ComputedKey, key);
    }
    EXPECT_FALSE(crypt.CheckUserPassword("wrong"));
    EXPECT_FALSE(crypt.CheckOwnerPassword("wrong"));
    // Only when the passwords differ must each one fail the other's check.
    if (owner != f.User) {
      EXPECT_FALSE(crypt.CheckOwnerPassword(f.User));
      EXPECT_FALSE(crypt.CheckUserPassword(owner));
    }

    // The object key of the information dictionary turns the stored title into the peer's text.
    crypt.RememberPassword(owner);
    // RememberPassword keeps a password that passes; AcceptedPassword returns it.
    EXPECT_EQ(crypt.AcceptedPassword(), std::optional<TSecret>(owner));
    const std::string fileKey(crypt.FileKey.view());
    // 16 bytes at 128 bits, 5 bytes at 40 bits.
    EXPECT_EQ(fileKey.size(), is128 ? 16u : 5u);
    // The object key comes from the file key, the info object's number and generation 0; RC4 under
    // it must turn the stored bytes into the peer's title.
    EXPECT_EQ(RC4(ObjectKey(crypt.FileKey, f.InfoObject, 0), f.EncryptedTitle), f.Title);
    TPDFDictionary* info = file.Object(f.InfoObject);
    ASSERT_NE(info, nullptr);
    // CryptValue decrypts the dictionary's strings in place, so the /Title and /Author read below
    // are plain text.
    crypt.Objects().CryptValue(info, f.InfoObject, 0, TCryptDirection::Decrypt);
    EXPECT_EQ(info->GetText("Title"), f.Title);
    EXPECT_EQ(info->GetText("Author"), "Parvex tests");
    crypt.RememberPassword("wrong");  // a wrong password forgets the stored one, keeps the key
    EXPECT_FALSE(crypt.AcceptedPassword().has_value());
    EXPECT_EQ(crypt.FileKey, fileKey);

    // Preparing a new file with the same passwords, rights and identifier reproduces /O, /U
    // (its first 16 bytes at 128 bits), /P and the key.
    TSmartPDFCrypt fresh(TSmartPDFEncryption{}, f.ID, TSecurityKind::None);
    TakeFilePermissions(fresh, f.P);
    // Prepare receives f.Owner as read, possibly empty, so the empty-owner rule is reproduced the
    // way the fixture file was made.
    fresh.Prepare(f.Owner, f.User, is128, fresh.LowRights, fresh.HighRights);
    EXPECT_EQ(fresh.WorkO, f.O);
    EXPECT_EQ(is128 ? fresh.WorkU.substr(0, 16) : fresh.WorkU, is128 ? f.U.substr(0, 16) : f.U);
    EXPECT_EQ(fresh.PermValue, f.P);
    EXPECT_EQ(fresh.FileKey, fileKey);
  }
}

TEST(StandardSecurity, ReadsOnlyTheSupportedDictionaries) {
  struct Case {
    const char* text;
    int32_t length, r, v, p;
  } cases[] = {
      {"<< /Filter /Standard /V 1 /R 2 /Length 128 /O (o) /U (u) /P -4 >>", 40, 2, 1, -4},
      {"<< /Filter /Standard /V 2 /R 3 /Length 128 /O (o) /U (u) /P -3904 >>", 128, 3, 2, -3904},
      {"<< /Filter /Standard /V 2 /R 2 /O (o) /U (u) /P -4 >>", 40, 2, 2, -4},  // /Length by default
      {"<< /Filter /Standard /V 2 /R 3 /Length 56 /O (o) /U (u) /P -4 >>", 56, 3, 2, -4},
      {"<< /Filter /Standard /V 1 /R 2 /O (o) /U (u) /P 4294967292 >>", 40, 2, 1, -4},
      {"<< /Filter /Standard /V 1 /R 2 /O (o) /U (u) >>", 40, 2, 1, 0},
      // Crypt filters: /Identity by default, /V2 and /AESV2 at /V 4, /AESV3 at /V 5.
      {"<< /Filter /Standard /V 4 /R 4 /Length 128 /O (o) /U (u) /P -4 >>", 128, 4, 4, -4},
      {"<< /Filter /Standard /V 4 /R 4 /CF << /F << /CFM /AESV2 >> >> /StmF /F /StrF /F /O (o) /U (u) /P -4 >>", 128,
       4, 4, -4},
      {"<< /Filter /Standard /V 4 /R 4 /CF << /F << /CFM /V2 >> >> /StmF /F /StrF /Identity /O (o) /U (u) /P -4 >>",
       128, 4, 4, -4},
      {"<< /Filter /Standard /V 5 /R 6 /CF << /F << /CFM /AESV3 >> >> /StmF /F /StrF /F /O (o) /U (u) /P -4 >>", 256,
       6, 5, -4},
      {"<< /Filter /Standard /V 5 /R 5 /CF << /F << /CFM /AESV3 >> >> /StmF /F /StrF /F /O (o) /U (u) /P -4 >>", 256,
       5, 5, -4},
      {"<< /Filter /Standard /V 5 /R 6 /CF << /F << /CFM /AESV2 >> >> /StmF /F /StrF /F /O (o) /U (u) /P -4 >>", 0, 0,
       0, 0},  // AES-128 under a 256-bit key
      {"<< /Filter /Standard /V 4 /R 4 /CF << /F << /CFM /AESV3 >> >> /StmF /F /StrF /F /O (o) /U (u) /P -4 >>", 0, 0,
       0, 0},
      {"<< /Filter /Standard /V 4 /R 4 /CF << /F << /CFM /None >> >> /StmF /F /StrF /F /O (o) /U (u) /P -4 >>", 0, 0,
       0, 0},  // left to an application
      {"<< /Filter /Standard /V 4 /R 4 /StmF /F /StrF /F /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},  // /F not in /CF
      {"<< /Filter /Standard /V 4 /R 5 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 3 /R 3 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 2 /R 4 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Other /V 1 /R 2 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter (Standard) /V 1 /R 2 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /V 1 /R 2 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 5 0 R /R 2 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},  // only direct numbers
      // RC4 keys of 40 to 128 bits in whole bytes; any other length is damaged encryption.
      {"<< /Filter /Standard /V 2 /R 3 /Length 0 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 2 /R 3 /Length -128 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 2 /R 3 /Length 2147483647 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 2 /R 3 /Length 136 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 2 /R 3 /Length 100 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
      {"<< /Filter /Standard /V 2 /R 3 /Length 32 /O (o) /U (u) /P -4 >>", 0, 0, 0, 0},
  };
  TPDFStructure pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Accepted rows give their expected length: /V 1 holds at 40 bits even with /Length 128, /P
    // 4294967292 reads as -4, and a missing /P reads as 0.
    const TSmartPDFEncryption e = ReadEncryption(As<TPDFDictionary>(pool.Parse(c.text)));
    EXPECT_EQ(e.Length, c.length);
    EXPECT_EQ(e.R, c.r);
    EXPECT_EQ(e.V, c.v);
    EXPECT_EQ(e.P, c.p);
    // /O and /U are copied only when the dictionary is accepted; a refused one leaves them empty.
    EXPECT_EQ(e.O, c.length ? "o" : "");
    EXPECT_EQ(e.U, c.length ? "u" : "");
  }
  // A missing dictionary gives an empty record with Length 0.
  EXPECT_EQ(ReadEncryption(nullptr).Length, 0);
}

TEST(StandardSecurity, OnlyTheFirst32PasswordBytesCount) {
  // Exactly 32 characters.
  const std::string first32 = "0123456789abcdefghijklmnopqrstuv";
  struct Case {
    const char* file;
    bool owner;  // the long password is the owner password
  } cases[] = {{"sec_rc4_40_longpw.pdf", false}, {"sec_rc4_128_longowner.pdf", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenedFile file(c.file);
    TSmartPDFCrypt crypt(file.Encryption(), file.FileID(), TSecurityKind::Standard);
    auto check = [&](const std::string& password) {
      return c.owner ? crypt.CheckOwnerPassword(password) : crypt.CheckUserPassword(password);
    };
    EXPECT_TRUE(check(first32));
    // Bytes past the 32nd are ignored, so any tail still passes.
    EXPECT_TRUE(check(first32 + "ANYTHING"));
    EXPECT_FALSE(check(first32.substr(0, 31)));
    // A 31-byte password fails, and so does one whose 32nd byte differs.
    EXPECT_FALSE(check(first32.substr(0, 31) + "V"));
  }
}

TEST(StandardSecurity, ReadsAnUnsignedPermissionValueAsTheSameBits) {
  OpenedFile file("sec_rc4_40_unsignedp.pdf");
  // Confirms the file writes /P in its unsigned form before checking how it reads.
  ASSERT_NE(file.Text.find("/P 4294967232"), std::string::npos);
  TSmartPDFEncryption e = file.Encryption();
  // 4294967232 − 2^32 = −64, the same 32 bits read as signed.
  EXPECT_EQ(e.P, -64);
  TSmartPDFCrypt crypt(e, file.FileID(), TSecurityKind::Standard);
  EXPECT_TRUE(crypt.CheckUserPassword("user"));
  EXPECT_TRUE(crypt.CheckOwnerPassword("owner"));
  // Read as a saturated 32-bit integer, /P would change the key and lock the user out.
  e.P = INT32_MAX;
  TSmartPDFCrypt saturated(e, file.FileID(), TSecurityKind::Standard);
  EXPECT_FALSE(saturated.CheckUserPassword("user"));

  TPDFStructure pool;
  const std::pair<const char*, int32_t> values[] = {
      {"-44", -44},         {"4294967252", -44},     {"4294967295", -1}, {"2147483648", INT32_MIN},
      {"65532", 65532},     {"-3904.0", -3904},      {"(x)", 0},
      // Beyond 32 bits the low 32 count, as qpdf and pdfinfo read them.
      {"4294967296", 0},    {"8589934591", -1},      {"-2147483649", INT32_MAX}};
  // Reals truncate ("-3904.0" gives −3904), non-numbers give 0, and large values keep their low 32
  // bits: 8589934591 is 2^33 − 1, so −1, and −2147483649 wraps to INT32_MAX.
  for (const auto& [text, expected] : values) EXPECT_EQ(ReadPermissionValue(pool.Parse(text)), expected) << text;
  // A missing value reads as 0.
  EXPECT_EQ(ReadPermissionValue(nullptr), 0);
}

TEST(StandardSecurity, SixteenBitPermissionValueKeepsTheKey) {
  OpenedFile file("sec_rc4_128_p16.pdf");
  TSmartPDFCrypt crypt(file.Encryption(), file.FileID(), TSecurityKind::Standard);
  EXPECT_TRUE(crypt.CheckUserPassword("user"));
  // The 16-bit form is recorded and 0xFFFC kept as 65532, so the key computed from it matches the
  // file and the user password passes.
  EXPECT_TRUE(crypt.PermIs16Bit);
  EXPECT_EQ(crypt.PermValue, 0xFFFC);
}

TEST(StandardSecurity, FilesThatAreNotEncryptedAcceptOnlyTheEmptyPassword) {
  // With kind None and an empty identifier only the empty password passes either check.
  TSmartPDFCrypt crypt(TSmartPDFEncryption{}, "", TSecurityKind::None);
  EXPECT_TRUE(crypt.CheckUserPassword(""));
  EXPECT_TRUE(crypt.CheckOwnerPassword(""));
  EXPECT_FALSE(crypt.CheckUserPassword("x"));
  EXPECT_FALSE(crypt.CheckOwnerPassword("x"));
  // An unsupported dictionary (empty record) on an encrypted file refuses everything.
  TSmartPDFCrypt unsupported(TSmartPDFEncryption{}, "id", TSecurityKind::Unsupported);
  EXPECT_FALSE(unsupported.CheckUserPassword(""));
  EXPECT_FALSE(unsupported.CheckOwnerPassword(""));
  // A password that fails is not stored, so nothing is accepted.
  unsupported.RememberPassword("");
  EXPECT_FALSE(unsupported.AcceptedPassword().has_value());
}

TEST(StandardSecurity, EmptyOwnerPasswordMakesTheUserPasswordAnOwnerPassword) {
  TSmartPDFCrypt maker(TSmartPDFEncryption{}, "0123456789abcdef", TSecurityKind::None);
  // Empty owner password, user "user", 128-bit, and rights 0x0F in both halves.
  maker.Prepare("", "user", true, 0x0F, 0x0F);
  // Record builds an encryption record from length, R, V, /O, /U and /P, as a reader would get
  // from the dictionary.
  TSmartPDFEncryption e = Record(128, 3, 2, maker.WorkO, maker.WorkU, maker.PermValue);
  TSmartPDFCrypt reader(e, "0123456789abcdef", TSecurityKind::Standard);
  EXPECT_TRUE(reader.CheckUserPassword("user"));
  EXPECT_TRUE(reader.CheckOwnerPassword("user"));
  // The key computed by the owner check matches the key Prepare made.
  EXPECT_EQ(reader.ComputedKey, maker.FileKey);
  // Both passwords empty: /O comes from the padding alone and the empty password opens the file.
  maker.Prepare("", "", false, 0x0F, 0x0F);
  TSmartPDFCrypt open(Record(40, 2, 1, maker.WorkO, maker.WorkU, maker.PermValue),
                      "0123456789abcdef", TSecurityKind::Standard);
  EXPECT_TRUE(open.CheckUserPassword(""));
  EXPECT_TRUE(open.CheckOwnerPassword(""));
}

TEST(Permissions, RebuiltValuesAndPackedValues) {
  struct Case {
    bool is128;
    uint8_t low, high;
    int32_t expected;
  } cases[] = {
      {true, 0, 0, -3904}, {false, 0, 0, -64}, {true, 0x0F, 0x0F, -4}, {false, 0x0F, 0, -4},
      {true, 0x01, 0x08, static_cast<int32_t>(0xFFFFF8C4)},  // print and high-quality print only
  };
  // RebuildPermValue derives /P from Is128 and the two rights bytes: no rights gives −3904 at 128
  // bits and −64 at 40, 0x0F rights give −4 either way.
  for (const Case& c : cases) {
    TSecurityWork w;
    w.Is128 = c.is128;
    w.LowRights = c.low;
    w.HighRights = c.high;
    RebuildPermValue(w);
    EXPECT_EQ(w.PermValue, c.expected);
  }

  // All flags allowed and none allowed give values with no set bit in common.
  EXPECT_EQ(Permissions(1, 1, 1, 1, 1, 1, 1, 1), 0x3200FF);
  EXPECT_EQ(Permissions(0, 0, 0, 0, 0, 0, 0, 0), 0xCD0000);
  // Only the value 1 counts as allowed; 2 packs like 0.
  EXPECT_EQ(Permissions(2, 1, 0, 0, 0, 0, 0, 0), Permissions(0, 1, 0, 0, 0, 0, 0, 0));  // 2 is not "allowed"
  uint8_t low = 0, high = 0;
  // The first four flags land in low's bits and the last four in high's: 1,0,1,0 gives low 0x05
  // and 0,1,0,1 gives high 0x0A.
  EXPECT_TRUE(UnpackPermissions(Permissions(1, 0, 1, 0, 0, 1, 0, 1), low, high));
  EXPECT_EQ(low, 0x05);
  EXPECT_EQ(high, 0x0A);
  // Values that Permissions never produces are refused.
  EXPECT_FALSE(UnpackPermissions(0x3200FE, low, high));
  EXPECT_FALSE(UnpackPermissions(0xFF, low, high));
}

TEST(CryptValue, CryptsStringsAndStreamsAndLeavesTheRestAlone) {
  TPDFStructure pool;
  auto* value = As<TPDFDictionary>(
      pool.Parse("<< /S (secret) /H <414243> /N /Name /A [ (one) 12 0 R [ (deep) ] ] /I 3 >>"));
  ASSERT_NE(value, nullptr);
  TPDFStream* stream = pool.NewStream("stream data");
  stream->Dictionary->SetValue("Length", pool.NewIndRef(9, 0));
  stream->Dictionary->SetValue("Inner", pool.NewString("inner", 0));
  const std::string before = value->ToText();
  // An object crypt over a 5-byte file key and a 40-bit record.
  const TObjectCrypt crypt(std::string(5, '\x11'), Record(40, 2, 1, "", "", 0));
  auto cryptValue = [&](TPDFObject* v) { crypt.CryptValue(v, 12, 0, TCryptDirection::Encrypt); };
  const TSecret key = crypt.Key(TCryptMethod::RC4, 12, 0);
  EXPECT_EQ(key, ObjectKey(std::string(5, '\x11'), 12, 0));
  // The object key is the file key length plus five, capped at 16: 5 bytes give 10, 16 bytes give
  // 16.
  EXPECT_EQ(key.size(), 10u);
  EXPECT_EQ(ObjectKey(std::string(16, '\x11'), 12, 0).size(), 16u);

  cryptValue(value);
  cryptValue(stream);
  EXPECT_NE(value->GetText("S"), "secret");
  // A hex string keeps its hex form after its bytes change.
  EXPECT_EQ(As<TPDFString>(value->GetValue("H"))->IsHex, 1);
  EXPECT_EQ(value->GetText("N"), "Name");
  EXPECT_NE(stream->Data, "stream data");
  // "stream data" is 11 bytes; the indirect /Length becomes that direct number.
  EXPECT_EQ(stream->Dictionary->GetInteger("Length", -1), 11);  // the reference became a direct number

  // Encrypting again with the same RC4 key restores every string and the stream.
  cryptValue(value);
  cryptValue(stream);
  EXPECT_EQ(value->ToText(), before);
  EXPECT_EQ(stream->Data, "stream data");
  // The string inside the stream's dictionary was crypted and restored with the rest.
  EXPECT_EQ(stream->Dictionary->GetText("Inner"), "inner");

  // A string that sits in two containers of the value is one string: crypted once.
  TPDFString* shared = pool.NewString("shared", 0);
  TPDFArray* both = pool.NewArray();
  both->Add(shared);
  both->Add(pool.NewArray());
  As<TPDFArray>(both->GetItem(1))->Add(shared);
  cryptValue(both);
  // Had the string been crypted twice the XORs would cancel; matching a single RC4 pass shows one
  // visit.
  EXPECT_EQ(shared->Value, RC4(key, "shared"));

  // The same past the first few values of an object, which the walk keeps in a table.
  TPDFArray* many = pool.NewArray();
  // A thousand strings push the walk past the first few values into its table of seen objects.
  for (int i = 0; i < 1000; ++i) many->Add(pool.NewString("s", 0));
  TPDFString* late = pool.NewString("late", 0);
  many->Add(late);
  many->Add(pool.NewArrayOf({late}));
  many->Add(late);
  cryptValue(many);
  // late appears three times, one of them nested, yet is crypted once.
  EXPECT_EQ(late->Value, RC4(key, "late"));
  EXPECT_EQ(As<TPDFString>(many->GetItem(0))->Value, RC4(key, "s"));
  // The first and last of the many strings are each crypted once as well.
  EXPECT_EQ(As<TPDFString>(many->GetItem(999))->Value, RC4(key, "s"));
}

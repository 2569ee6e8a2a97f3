// Information text in Unicode through the facade, judged by pikepdf's and pdfinfo's reading.
// Fixture (tools/make_info_fixtures.sh): info_unicode.pdf, one /Info entry per kind of text
// string (UTF-16BE, UTF-16LE, UTF-8 after a mark, PDFDocEncoding, odd lengths, 5 KB, dates).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

using testsupport::DataPath;
using testsupport::Quote;

namespace {

// Item numbers 1 to 8 map to these keys by index, so item 7 is CreationDate and item 8 is ModDate;
// item 0 is not here because it reads the header version.
const char* const kItemKeys[] = {"Author", "Title", "Subject", "Keywords", "Creator", "Producer", "CreationDate",
                                 "ModDate"};

// Appends whole copies until the length reaches at least bytes, so the result can run past bytes
// by part of one copy.
std::string Repeat(const std::string& text, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += text;
  return out;
}

}  // namespace

TEST(InformationText, ReadsEveryKindOfTextStringAsPikepdfDoes) {
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  const std::string file = DataPath("info_unicode.pdf");
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(file), 1);
  const auto peer = testsupport::InfoStrings(file);
  // The peer lists 15 strings while InfoKeys gives 16 keys; Trapped reads back as the name /False
  // rather than as text.
  ASSERT_EQ(peer.size(), 15u);
  for (const auto& [key, string] : peer) EXPECT_EQ(norvex.GetInfoValue(key), string.Text) << key;
  for (int32_t item = 1; item <= 8; ++item)
    EXPECT_EQ(norvex.GetInformationUtf8(item), peer.at(kItemKeys[item - 1]).Text) << item;
  EXPECT_EQ(norvex.GetInformationUtf8(0), "1.4");
  EXPECT_EQ(norvex.GetInfoValue("Trapped"), "/False");
  // An absent key reads as an empty string, not as an error.
  EXPECT_EQ(norvex.GetInfoValue("Missing"), "");
  const std::vector<std::string> keys = norvex.InfoKeys();
  ASSERT_EQ(keys.size(), 16u);
  // Only the two ends of the key order are checked.
  EXPECT_EQ(keys.front(), "Title");
  EXPECT_EQ(keys.back(), "Trapped");
}

TEST(InformationText, WrittenTextReadsBackInThePeersAndIsStoredInTheNarrowestForm) {
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  REQUIRE_TOOL("pdfinfo");
  const struct {
    const char* Key;
    std::string Text;
    // True where the stored string must begin with the UTF-16BE mark FE FF.
    bool Utf16;  // PDFDocEncoding has no byte for one of its characters
  } cases[] = {
      {"Title", "Plain ASCII title", false},
      {"Author", "Fran\u00e7ois M\u00fcller-\u00d8stergaard", false},
      {"Subject", "Price 5 \u20ac \u2122 \u2014 \u201cquoted\u201d \u2026", false},
      {"Keywords", "\u2022 \ufb01 \u0141\u00f3d\u017e \u02d8 \u0131", false},
      {"Creator", "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", true},
      {"Producer", "\u65e5\u672c\u8a9e \u4e2d\u6587 \ud55c\uad6d\uc5b4", true},
      {"Emoji", "Party \U0001F389 and \U0001F600", true},
      {"Empty", "", false},
      {"Long", Repeat("Long text \u0434\u043b\u0438\u043d\u043d\u044b\u0439 \u9577\u3044 ", 5000) + "end", true},
      {"LooksLikeAMark", "\u00fe\u00ff are thorn and y diaeresis", true},
  };
  const std::string dir = testsupport::TempDir("info_unicode_write");
  const std::string out = dir + "/written.pdf";
  {
    TNorvex norvex;
    ASSERT_EQ(norvex.LoadFromFile(DataPath("app_plain.pdf")), 1);
    for (const auto& c : cases) {
      int32_t item = 0;
      // Only the first six keys have item numbers; Emoji, Empty, Long and LooksLikeAMark keep item
      // 0 and go through SetInfoValue.
      for (int32_t i = 1; i <= 6; ++i)
        if (c.Key == std::string(kItemKeys[i - 1])) item = i;
      // Either setter returns 1 on success, and the new text must read back at once, before any
      // save.
      EXPECT_EQ(item ? norvex.SetInformationUtf8(item, c.Text) : norvex.SetInfoValue(c.Key, c.Text), 1) << c.Key;
      EXPECT_EQ(norvex.GetInfoValue(c.Key), c.Text);
    }
    ASSERT_EQ(norvex.SaveToFile(out), 1);
  }
  const auto peer = testsupport::InfoStrings(out);
  std::string report;
  // -custom makes pdfinfo list keys outside the standard set as well, so every case key appears in
  // the report.
  testsupport::Run("pdfinfo -custom -enc UTF-8 " + Quote(out), &report);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    ASSERT_EQ(peer.count(c.Key), 1u);
    const testsupport::PeerString& string = peer.at(c.Key);
    EXPECT_EQ(string.Text, c.Text);
    // The stored bytes must equal the narrowest encoding the helper expects for the same text.
    EXPECT_EQ(string.Stored, string.Expected);
    // rfind at position 0 is a starts-with test. LooksLikeAMark begins with thorn and y diaeresis,
    // whose PDFDocEncoding bytes are FE FF, so a narrow form would read as a UTF-16 mark.
    EXPECT_EQ(string.Stored.rfind("\xFE\xFF", 0) == 0, c.Utf16);
    EXPECT_EQ(testsupport::ReportField(report, c.Key), c.Text);
  }
}

TEST(InformationText, RefusalsChangeNothing) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(DataPath("info_unicode.pdf")), 1);
  // A lone \xC3 is a UTF-8 lead byte with no continuation byte, so the text is refused.
  EXPECT_EQ(norvex.SetInformationUtf8(2, "bad \xC3"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeInfoText);
  EXPECT_EQ(norvex.SetInfoValue("", "x"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeInfoKey);
  // Item 7, the creation date, cannot be set through SetInformationUtf8, and item 0, the version,
  // cannot be set at all.
  EXPECT_EQ(norvex.SetInformationUtf8(7, "D:2020"), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeInfoItem);
  EXPECT_EQ(norvex.SetInformationUtf8(0, "1.7"), 0);
  EXPECT_EQ(norvex.GetInformationUtf8(0), "1.4");
  // Item 2 still starts with three CJK characters, 9 UTF-8 bytes, so the refusals changed nothing.
  EXPECT_EQ(norvex.GetInformationUtf8(2).substr(0, 9), "\u65e5\u672c\u8a9e");

  // An encrypted file that denies changes to its user, opened with the user password.
  TNorvex encrypted;
  ASSERT_EQ(encrypted.LoadFromFile(DataPath("aes_r6_denied.pdf")), 1);
  ASSERT_EQ(encrypted.SetPassword("user"), 1);
  const std::string title = encrypted.GetInformationUtf8(2);
  // With changes denied to the user, both setting and removing fail with the same code, and the
  // title stays as it was read.
  EXPECT_EQ(encrypted.SetInformationUtf8(1, "x"), 0);
  EXPECT_EQ(encrypted.LastErrorCode(), TNorvex::kCodeInfoEncrypted);
  EXPECT_EQ(encrypted.RemoveInfoValue("Title"), 0);
  EXPECT_EQ(encrypted.LastErrorCode(), TNorvex::kCodeInfoEncrypted);
  EXPECT_EQ(encrypted.GetInformationUtf8(2), title);
}

TEST(InformationText, RemovedKeysAndChosenDatesOutliveTheSave) {
  const std::string dir = testsupport::TempDir("info_unicode_dates");
  struct Case {
    const char* name;
    bool chooseModDate, removeModDate;
  };
  // Stamped leaves ModDate to the save, chosen sets it, and removed deletes it before the save.
  for (const Case& c : {Case{"stamped", false, false}, Case{"chosen", true, false}, Case{"removed", false, true}}) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/" + c.name + ".pdf";
    {
      TNorvex norvex;
      ASSERT_EQ(norvex.LoadFromFile(DataPath("info_unicode.pdf")), 1);
      EXPECT_EQ(norvex.RemoveInfoValue("Emoji"), 1);
      // Removing a key that is absent still reports success.
      EXPECT_EQ(norvex.RemoveInfoValue("NotThere"), 1);
      EXPECT_EQ(norvex.SetInfoValue("CreationDate", "D:19991231235959Z"), 1);
      if (c.chooseModDate) {
        EXPECT_EQ(norvex.SetInfoValue("ModDate", "D:20010101000000Z"), 1);
      }
      if (c.removeModDate) {
        EXPECT_EQ(norvex.RemoveInfoValue("ModDate"), 1);
      }
      ASSERT_EQ(norvex.SaveToFile(out), 1);
    }
    TNorvex reread;
    ASSERT_EQ(reread.LoadFromFile(out), 1);
    const std::vector<std::string> keys = reread.InfoKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Emoji"), 0);
    EXPECT_EQ(reread.GetInformationUtf8(7), "D:19991231235959Z");
    const std::string modified = reread.GetInformationUtf8(8);
    const std::string expected = c.chooseModDate ? "D:20010101000000Z" : c.removeModDate ? "" : modified;
    EXPECT_EQ(modified, expected);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "ModDate"), c.removeModDate ? 0 : 1);
    if (!c.chooseModDate && !c.removeModDate) {
      // The save writes its own ModDate, which must differ from this fixed date.
      EXPECT_NE(modified, "D:20250607080910Z") << "saving stamps the time";
    }
    // The Unicode title must survive the save unchanged in every case.
    EXPECT_EQ(reread.GetInfoValue("Title"), "\u65e5\u672c\u8a9e\u306e\u984c\u540d \u4e2d\u6587\u6807\u9898");
  }
}

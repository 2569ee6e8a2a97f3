// Text strings and UTF-8 where the peers' reading is no guide (surrogates without partners,
// malformed input) or where the choice of form is the point. The common cases are judged
// against pikepdf in tests/facade/InformationTextTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "pdf/syntax/uPDFText.h"

namespace {

using namespace std::string_literals;

TEST(TextString, DecodesBrokenTextToReplacementCharacters) {
  const struct {
    std::string Stored;
    std::string Text;
  } cases[] = {
      {"\xFE\xFF\xD8\x3D\x00\x41"s, "\xEF\xBF\xBD" "A"},  // high surrogate before a plain unit
      {"\xFE\xFF\xDC\x00"s, "\xEF\xBF\xBD"},              // low surrogate alone
      {"\xFE\xFF\xD8\x3D"s, "\xEF\xBF\xBD"},              // high surrogate at the end
      {"\xFF\xFE\x00\xDC\x41\x00"s, "\xEF\xBF\xBD" "A"},  // the same in little-endian order
      {"\xEF\xBB\xBF" "a\xFF" "b\xC3"s, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"\xFE\xFF"s, ""},
      {"\xFE"s, "\xC3\xBE"},  // one byte is no mark: PDFDocEncoding's thorn
  };
  for (const auto& c : cases) EXPECT_EQ(TextStringToUtf8(c.Stored), c.Text) << c.Stored;
}

TEST(TextString, StoresTheNarrowestFormThatKeepsEveryCharacter) {
  const struct {
    std::string Text;
    std::string Stored;
  } cases[] = {
      {"", ""},
      {"Tab\tand\nlines", "Tab\tand\nlines"},
      {"\xE2\x82\xAC\xE2\x84\xA2 \xEF\xAC\x81", "\xA0\x92 \x93"},                   // euro, trade mark, fi
      {"\xCB\x98", "\x18"},                                                           // breve
      {"\x19", "\xFE\xFF\x00\x19"s},                                                  // its byte means a caron
      {"\xC2\xA0\xC2\xAD", "\xFE\xFF\x00\xA0\x00\xAD"s},                              // no byte in the encoding
      {"\xC3\xBE\xC3\xBF!", "\xFE\xFF\x00\xFE\x00\xFF\x00!"s},                        // would read as a mark
      {"\xC3\xAF\xC2\xBB\xC2\xBFx", "\xFE\xFF\x00\xEF\x00\xBB\x00\xBF\x00x"s},
      {"\xF0\x9F\x98\x80", "\xFE\xFF\xD8\x3D\xDE\x00"s},                             // a surrogate pair
      {"a\0b"s, "a\0b"s},
  };
  for (const auto& c : cases) {
    std::string stored;
    ASSERT_TRUE(Utf8ToTextString(c.Text, stored)) << c.Text;
    EXPECT_EQ(stored, c.Stored) << c.Text;
    EXPECT_EQ(TextStringToUtf8(stored), c.Text);
  }
}

TEST(TextString, RefusesTextThatIsNotUtf8) {
  for (const std::string& bad : {"\xC3"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s, "ok\xFF"s}) {
    std::string stored = "left";
    EXPECT_FALSE(Utf8ToTextString(bad, stored)) << bad;
    EXPECT_TRUE(stored.empty());
  }
}

}  // namespace

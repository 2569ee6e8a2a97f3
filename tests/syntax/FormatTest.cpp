/*
 * Table-driven tests of the number formatting, number parsing and PDF date helpers. Each test
 * walks an array of cases and reports the inputs of any case that fails. The FixedClock fixture
 * puts in a clock with a fixed local time and UTC offset through platform::SetClock, and puts the
 * previous clock back after every case and again in TearDown.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "pdf/platform/uPlatform.h"
#include "pdf/syntax/uPDFExtra.h"

namespace {

// One case: the value, the fraction digits asked for, the minimum width and the text expected.
struct TFormatCase {
  double Value;
  int32_t Decimals;
  int32_t MinWidth;
  const char* Expected;
};

TEST(FormatNumber, CutsPadsAndDropsExponentForms) {
  // The rows show the rules: fraction digits are cut, not rounded; zeros pad on the left up to
  // MinWidth, even ahead of a minus sign; values whose text would need exponent form, NaN and
  // infinity all come out as zero; negative decimals act as zero, so -2.75 gives "-2".
  const TFormatCase cases[] = {
      {12345, 0, 10, "0000012345"},
      {0, 0, 5, "00000"},
      {1.23456, 4, 0, "1.2345"},  // cut, not rounded
      {1.99999, 2, 0, "1.99"},
      {2, 4, 0, "2.0000"},
      {0.00001, 4, 0, "0.0000"},  // exponent form becomes zero
      {1e20, 0, 0, "0"},
      {1e15, 2, 0, "0.00"},
      {999999999999999, 0, 0, "999999999999999"},
      {0.0001, 4, 0, "0.0001"},
      {-1.5, 2, 6, "0-1.50"},  // zeros go in front of the sign
      {-0.0, 3, 0, "0.000"},
      {1.5, 0, 0, "1"},
      {-2.75, -3, 0, "-2"},
      {0.1, 12, 0, "0.10000000000"},  // ten padding zeros, then the cut
      {1.0 / 3, 15, 0, "0.333333333333333"},  // 15 significant digits at most
      {123456.7890123456, 8, 0, "123456.78901234"},
      {4294967252.0, 0, 10, "4294967252"},
      {std::nan(""), 2, 0, "0.00"},
      {INFINITY, 0, 3, "000"},
  };
  for (const TFormatCase& c : cases)
    EXPECT_EQ(FormatNumber(c.Value, c.Decimals, c.MinWidth), c.Expected)
        << c.Value << " decimals " << c.Decimals << " width " << c.MinWidth;
}

TEST(FormatNumber, IgnoresTheProcessLocale) {
  // A locale with a decimal comma, when the system has one; the separator stays '.'.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied to a string because the next setlocale call may overwrite the buffer that previous
  // points into.
  std::string saved = previous ? previous : "C";
  // setlocale leaves the locale unchanged when it fails, so skipping here needs no restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale";
  EXPECT_EQ(FormatNumber(1.5, 2, 0), "1.50");
  EXPECT_DOUBLE_EQ(ParseReal("1.5"), 1.5);
  // Restores the locale for the other tests of the process; a failing EXPECT does not return, so
  // this line still runs.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(ParseReal, ReadsDecimalTextOrZero) {
  // Only optional blanks around digits, at most one point and a leading minus are read; anything
  // else, including exponents and a plus sign, gives 0, and the first row shows digits past nine
  // fraction digits being dropped.
  const struct {
    const char* Text;
    double Expected;
  } cases[] = {
      {"3.14159265358979", 3.141592653},  // nine fraction digits count
      {"-0.5", -0.5},
      {"1.2.3", 0},
      {"1-2", 0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {"12", 12},
      {"-12", -12},
      {"  7.25 ", 7.25},
      {"", 0},
      {"-", 0},
      {"--5", 0},
      {"abc", 0},
      {"1e5", 0},
      {"+5", 0},
      {"0.1234", 0.1234},
      {"612.1234", 612.1234},
      {"4294967252", 4294967252.0},  // wider than 32 bits, kept exactly
      {"-3000000000.25", -3000000000.25},
      {"9007199254740993", 9007199254740992.0},  // beyond 2^53: the nearest double
  };
  for (const auto& c : cases) EXPECT_EQ(ParseReal(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(IsNumberText, AcceptsDigitsPointAndLeadingMinus) {
  const struct {
    const char* Text;
    bool Expected;
  } cases[] = {
      {"", true},   {"12", true},   {"-1.5", true}, {" 1.5\t", true}, {".", true},
      {"1.2.3", false}, {"1-2", false}, {"+1", false}, {"1 2", false}, {"1e3", false},
      {"--1", true},  // only the first '-' has to lead
  };
  for (const auto& c : cases) EXPECT_EQ(IsNumberText(c.Text), c.Expected) << '"' << c.Text << '"';
}

class FixedClock : public ::testing::Test {
 protected:
  // FPrevious keeps the clock that SetClock hands back; calling Use twice without restoring would
  // store the first fixed clock there, so the loops restore after each case.
  void Use(int32_t offsetMinutes, platform::TDateTime now) {
    platform::TClock clock;
    clock.LocalNow = [now] { return now; };
    clock.UtcOffsetMinutes = [offsetMinutes] { return offsetMinutes; };
    FPrevious = platform::SetClock(clock);
  }
  void TearDown() override { platform::SetClock(FPrevious); }
  platform::TClock FPrevious;
};

TEST_F(FixedClock, DateNowCarriesTheLocalOffset) {
  const platform::TDateTime now{2024, 1, 15, 9, 30, 0, 0};
  const struct {
    int32_t Offset;
    const char* Expected;
  } cases[] = {
      {60, "D:20240115093000+01'00'"},
      {-330, "D:20240115093000-05'30'"},
      {0, "D:20240115093000Z"},
      {345, "D:20240115093000+05'45'"},
  };
  for (const auto& c : cases) {
    Use(c.Offset, now);
    EXPECT_EQ(PdfDateNow(), c.Expected) << c.Offset;
    platform::SetClock(FPrevious);
  }
}

TEST_F(FixedClock, DateFromUtcMovesToLocalTimeAcrossDays) {
  const struct {
    int32_t Offset;
    platform::TDateTime Given;
    const char* FromUtc;
    const char* AsGiven;
  } cases[] = {
      {60, {2023, 12, 31, 23, 30, 5, 0}, "D:20240101003005+01'00'", "D:20231231233005+01'00'"},
      {-330, {2024, 3, 1, 2, 0, 0, 0}, "D:20240229203000-05'30'", "D:20240301020000-05'30'"},
      {0, {2024, 3, 1, 2, 0, 0, 0}, "D:20240301020000Z", "D:20240301020000Z"},
  };
  for (const auto& c : cases) {
    // Only the offset matters here, so the fixed local time is left empty.
    Use(c.Offset, {});
    EXPECT_EQ(PdfDateFrom(c.Given, true), c.FromUtc) << c.Offset;
    EXPECT_EQ(PdfDateFrom(c.Given, false), c.AsGiven) << c.Offset;
    platform::SetClock(FPrevious);
  }
}

}  // namespace

TEST(PdfDate, ReadsAsIso8601WithDefaultsAndTheZoneAsWritten) {
  const struct {
    const char* Pdf;
    const char* Iso;
  } cases[] = {
      {"D:20240102030405+01'00'", "2024-01-02T03:04:05+01:00"},
      {"D:20240102030405-05'30", "2024-01-02T03:04:05-05:30"},
      {"D:20240102030405+02", "2024-01-02T03:04:05+02:00"},
      {"D:20250607080910Z", "2025-06-07T08:09:10Z"},
      {"D:20250607080910Z00'00'", "2025-06-07T08:09:10Z"},
      {"20240229", "2024-02-29T00:00:00"},
      {"D:1999", "1999-01-01T00:00:00"},
      {"D:0099123123", "0099-12-31T23:00:00"},
      // Not dates: a month, day or time out of range, trailing text, a stray digit, no year.
      {"D:20241301", ""}, {"D:20230229", ""}, {"D:20240102240000", ""}, {"D:20240102 junk", ""},
      {"D:202401021", ""}, {"D:20", ""}, {"", ""}, {"D:20240102030405Z01'00'", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfDateToIso8601(c.Pdf), c.Iso) << c.Pdf;
}

TEST(PdfDate, WritesIso8601AtItsOwnPrecision) {
  const struct {
    const char* Iso;
    const char* Pdf;
  } cases[] = {
      {"2024-01-02T03:04:05+01:00", "D:20240102030405+01'00'"},
      {"2024-01-02 03:04:05-0530", "D:20240102030405-05'30'"},
      {"2024-01-02T03:04Z", "D:202401020304Z"},
      {"2024-01-02T03:04:05+02", "D:20240102030405+02'00'"},
      {"2024-01-02", "D:20240102"},
      {"2024", "D:2024"},
      {"2024-02-30", ""}, {"2024-01-02T03", ""}, {"2024-01-02Z", ""}, {"2024-1-2", ""},
      {"2024-01-02T03:04:05+1", ""}, {"D:20240102", ""}, {"yesterday", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso8601ToPdfDate(c.Iso), c.Pdf) << c.Iso;
}

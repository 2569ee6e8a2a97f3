/*
 * Formats and reads numbers independently of locale, and builds or converts PDF date strings.
 * Numbers are printed through GeneralForm, then cut or padded to the decimals and width asked for.
 * Reading goes through IsNumberText's check and ParseRealChecked, which joins whole and fraction
 * parts read by ReadPlainInteger. Dates for output come from the platform clock, with minutes
 * shifted through a day count so day, month and year ends roll over. The two date conversions
 * share TDateParts, ReadDigits, ValidParts and DatePartsText.
 */
#include "pdf/syntax/uPDFExtra.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "pdf/syntax/uPDFCharClass.h"

namespace {

using pdfchars::IsDigit;

// The value in the general 15-significant-digit form ("%.15g" in the C locale); exponent
// notation and values that are not finite come out as "0.00". Returns the length.
size_t GeneralForm(double value, char* buf) {
  // Zero returns early so that -0 never prints as "-0".
  if (value == 0) {  // also -0
    buf[0] = '0';
    return 1;
  }
  if (std::isfinite(value)) {
    // Precision 15 in general form: 0.1 prints "0.1", while 1e20 prints "1e+20", which holds an
    // 'e' and falls through to "0.00". The caller's 64-byte buffer leaves room past the 40 bytes
    // used here.
    auto [end, ec] = std::to_chars(buf, buf + 40, value, std::chars_format::general, 15);
    size_t len = static_cast<size_t>(end - buf);
    if (ec == std::errc() && !std::memchr(buf, 'e', len)) return len;
  }
  std::memcpy(buf, "0.00", 4);
  return 4;
}

// Optional '-' then digits only, read exactly into magnitude; false for anything else.
bool ReadPlainInteger(std::string_view text, bool& negative, double& magnitude) {
  // A lone '-' leaves nothing to read and returns false.
  negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  // Up to 18 digits always fit a uint64_t exactly, so the only rounding is the one conversion to
  // double. Longer runs go to from_chars, which rounds to nearest.
  if (text.size() <= 18) {
    uint64_t v = 0;
    for (char c : text) v = v * 10 + static_cast<uint64_t>(c - '0');
    magnitude = static_cast<double>(v);
    return true;
  }
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  return ec == std::errc() || ec == std::errc::result_out_of_range;
}

// Strips every byte up to 0x20 (space and control characters) from both ends.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// The sign goes before the zero padding, and width counts digits only, so -5 at width 2 gives
// "-05".
void AppendDigits(std::string& out, int64_t value, int width) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  (void)ec;
  int len = static_cast<int>(end - buf);
  if (value < 0) out += '-';
  if (len < width) out.append(static_cast<size_t>(width - len), '0');
  out.append(buf, static_cast<size_t>(len));
}

// Days since 1970-01-01 in the Gregorian calendar. Years count from March so that February's leap
// day ends the year, and an era is 400 years, or 146097 days. Trace 1970-01-01: y=1969, era=4,
// yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, so day 0 gives 1970-01-01. The March-based index mp maps back to
// months 3..12, then 1..2, and the last two count toward the next year.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Converts to minutes since 1970, adds, and splits with floor division so negative totals work: a
// total of -1 gives days -1 and rest 1439, that is 1969-12-31 23:59. Seconds are left as they are.
platform::TDateTime AddMinutes(platform::TDateTime dt, int32_t minutes) {
  int64_t total = DaysFromCivil(dt.Year, dt.Month, dt.Day) * 1440 + int64_t{dt.Hour} * 60 + dt.Minute + minutes;
  int64_t days = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
  int64_t rest = total - days * 1440;
  CivilFromDays(days, dt.Year, dt.Month, dt.Day);
  dt.Hour = static_cast<int>(rest / 60);
  dt.Minute = static_cast<int>(rest % 60);
  return dt;
}

int32_t CurrentUtcOffset() {
  const platform::TClock& clock = platform::Clock();
  // A clock without UtcOffsetMinutes counts as UTC.
  return clock.UtcOffsetMinutes ? clock.UtcOffsetMinutes() : 0;
}

std::string DateText(const platform::TDateTime& dt, int32_t offset) {
  std::string out = "D:";
  AppendDigits(out, dt.Year, 4);
  AppendDigits(out, dt.Month, 2);
  AppendDigits(out, dt.Day, 2);
  AppendDigits(out, dt.Hour, 2);
  AppendDigits(out, dt.Minute, 2);
  AppendDigits(out, dt.Second, 2);
  // The offset is in minutes east: -90 gives "-01'30'" and 0 gives "Z".
  if (offset == 0) {
    out += 'Z';
    return out;
  }
  int64_t magnitude = offset < 0 ? -int64_t{offset} : offset;
  out += offset > 0 ? '+' : '-';
  AppendDigits(out, magnitude / 60, 2);
  out += '\'';
  AppendDigits(out, magnitude % 60, 2);
  out += '\'';
  return out;
}

}  // namespace

void AppendFormattedNumber(std::string& out, double value, int32_t decimals, int32_t minWidth) {
  char buf[64];
  size_t len = GeneralForm(value, buf);
  char* dot = static_cast<char*>(std::memchr(buf, '.', len));
  // Decimals are cut, never rounded: 2.7 with 0 decimals gives "2".
  if (dot && decimals <= 0) {
    len = static_cast<size_t>(dot - buf);
  } else if (!dot && decimals > 0) {
    dot = buf + len;
    buf[len++] = '.';
  }
  // Ten zeros are appended, then the text is cut after the point plus decimals digits. So 3.14159
  // with 2 gives "3.14", and 5 with 3 becomes "5." and then "5.000". More than ten decimals stop
  // at the ten zeros.
  if (dot && decimals > 0) {
    std::memset(buf + len, '0', 10);
    len += 10;
    int64_t cut = (dot - buf) + 1 + int64_t{decimals};
    if (cut < static_cast<int64_t>(len)) len = static_cast<size_t>(cut);
  }
  // minWidth counts the point and the decimals too: 3.5 with 1 decimal at width 5 gives "003.5".
  if (static_cast<int64_t>(len) < minWidth) out.append(static_cast<size_t>(minWidth) - len, '0');
  out.append(buf, len);
}

std::string FormatNumber(double value, int32_t decimals, int32_t minWidth) {
  std::string out;
  AppendFormattedNumber(out, value, decimals, minWidth);
  return out;
}

bool IsNumberText(const std::string& text) {
  std::string_view t = Trim(text);
  // The first '-' must be at the front. Empty text passes and later reads as 0.
  size_t minus = t.find('-');
  if (minus != std::string_view::npos && minus != 0) return false;
  int dots = 0;
  for (char c : t) {
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (!IsDigit(c) && c != '-') {
      return false;
    }
  }
  return true;
}

double ReadDecimalInteger(std::string_view text) {
  bool negative = false;
  double magnitude = 0;
  if (!ReadPlainInteger(text, negative, magnitude)) return 0;
  return negative ? -magnitude : magnitude;
}

double ParseRealChecked(std::string_view text) {
  size_t dot = text.find('.');
  // Without a point the text is read as a whole integer, so "-12" gives -12.
  if (dot == std::string_view::npos) return ReadDecimalInteger(text);
  std::string_view whole = text.substr(0, dot);
  // At most nine fraction digits are kept, which keeps kPowers[fraction.size()] in bounds, so
  // "0.1234567891" reads as 0.123456789.
  std::string_view fraction = text.substr(dot + 1, 9);
  bool wholeNegative = false, fractionNegative = false;
  double wholeMagnitude = 0, fractionMagnitude = 0;
  // A part that is empty or only '-' reads as 0. In "-.5" the whole part "-" gives 0, the fraction
  // gives 5 over 10 = 0.5, and the sign is applied at the end.
  if (!ReadPlainInteger(whole, wholeNegative, wholeMagnitude)) wholeMagnitude = 0;
  if (!ReadPlainInteger(fraction, fractionNegative, fractionMagnitude)) fractionMagnitude = 0;
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scale = kPowers[fraction.size()];
  double result;
  // Integers below 2^53 are exact in a double, so "12.345" becomes 12345 / 1000 with one rounding.
  if (!fractionNegative && wholeMagnitude * scale + fractionMagnitude < 9007199254740992.0) {
    // Both parts as one exact integer over a power of ten: a single, correct rounding.
    result = (wholeMagnitude * scale + fractionMagnitude) / scale;
  } else {
    result = wholeMagnitude + (fractionNegative ? -fractionMagnitude : fractionMagnitude) / scale;
  }
  // The sign comes from the text as a whole, which also covers a whole part of "-" or "-0".
  return text.find('-') != std::string_view::npos ? -result : result;
}

double ParseReal(const std::string& text) {
  if (!IsNumberText(text)) return 0;
  return ParseRealChecked(Trim(text));
}

std::string PdfDateFrom(const platform::TDateTime& dateTime, bool fromUtc) {
  int32_t offset = CurrentUtcOffset();
  // With fromUtc the time is shifted by the local offset, so 10:00 UTC at +120 prints as 12:00
  // with "+02'00'". Otherwise the time is taken as already local.
  if (fromUtc && offset != 0) return DateText(AddMinutes(dateTime, offset), offset);
  return DateText(dateTime, offset);
}

std::string PdfDateNow() {
  const platform::TClock& clock = platform::Clock();
  int32_t offset = CurrentUtcOffset();
  // Without LocalNow, a default TDateTime is printed.
  return DateText(clock.LocalNow ? clock.LocalNow() : platform::TDateTime{}, offset);
}

namespace {

// The parts of a date read from text, with what is missing at the defaults of a PDF date.
struct TDateParts {
  int32_t Values[6] = {0, 1, 1, 0, 0, 0};  // year, month, day, hours, minutes, seconds
  int32_t Count = 0;                       // how many of them the text gave
  char Zone = 0;                           // 0 none, 'Z', '+' or '-'
  int32_t ZoneHours = 0, ZoneMinutes = 0;
};

// Reads `digits` decimal digits at text[at]; false (at unchanged) when they are not there.
bool ReadDigits(std::string_view text, size_t& at, size_t digits, int32_t& value) {
  // Failure returns before anything is written, so value keeps its old content as well as at. The
  // date readers rely on this to leave missing parts at their defaults.
  if (at + digits > text.size()) return false;
  int32_t v = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = v;
  at += digits;
  return true;
}

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool ValidParts(const TDateParts& p) {
  // February is given 29 days here, and the next line rejects the 29th outside leap years:
  // 2023-02-29 fails and 2000-02-29 passes. The year is not range-checked.
  static constexpr int32_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int32_t* v = p.Values;
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > kDays[v[1] - 1]) return false;
  if (v[1] == 2 && v[2] == 29 && !IsLeapYear(v[0])) return false;
  if (v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
  return p.ZoneHours <= 23 && p.ZoneMinutes <= 59;
}

void AppendTwo(std::string& out, int32_t value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

// The parts as ISO 8601 ("yyyy-mm-ddThh:mm:ss+hh:mm") or as a PDF date ("D:yyyymmddhhmmss+hh'mm'"),
// up to the part count.
std::string DatePartsText(const TDateParts& p, bool iso) {
  std::string out = iso ? "" : "D:";
  // The year is written as two pairs; it was read from four digits, so it fits.
  AppendTwo(out, p.Values[0] / 100);
  AppendTwo(out, p.Values[0] % 100);
  for (int i = 1; i < p.Count; ++i) {
    // ISO separators are '-' before month and day, 'T' before hours, and ':' before minutes and
    // seconds. The PDF form has none.
    if (iso) out += i < 3 ? '-' : i == 3 ? 'T' : ':';
    AppendTwo(out, p.Values[i]);
  }
  if (p.Zone == 'Z') out += 'Z';
  if (p.Zone == '+' || p.Zone == '-') {
    out += p.Zone;
    AppendTwo(out, p.ZoneHours);
    out += iso ? ":" : "'";
    AppendTwo(out, p.ZoneMinutes);
    if (!iso) out += '\'';
  }
  return out;
}

}  // namespace

std::string PdfDateToIso8601(std::string_view text) {
  TDateParts p;
  // The "D:" prefix is optional.
  size_t at = text.substr(0, 2) == "D:" ? 2 : 0;
  if (!ReadDigits(text, at, 4, p.Values[0])) return std::string();
  p.Count = 1;
  while (p.Count < 6 && ReadDigits(text, at, 2, p.Values[p.Count])) ++p.Count;
  if (at < text.size() && (text[at] == 'Z' || text[at] == '+' || text[at] == '-')) {
    p.Zone = text[at++];
    // "Z" may be followed by "00'00'"; an offset's minutes are optional; each apostrophe too.
    if (ReadDigits(text, at, 2, p.ZoneHours)) {
      if (at < text.size() && text[at] == '\'') ++at;
      if (ReadDigits(text, at, 2, p.ZoneMinutes) && at < text.size() && text[at] == '\'') ++at;
    }
    // A 'Z' followed by a nonzero offset is rejected.
    if (p.Zone == 'Z' && (p.ZoneHours || p.ZoneMinutes)) return std::string();
  }
  if (at != text.size() || !ValidParts(p)) return std::string();
  p.Count = 6;  // every part is written, the missing ones at their defaults
  // "D:2023" gives "2023-01-01T00:00:00", and "D:20230601+05" gives "2023-06-01T00:00:00+05:00".
  return DatePartsText(p, true);
}

std::string Iso8601ToPdfDate(std::string_view text) {
  TDateParts p;
  size_t at = 0;
  if (!ReadDigits(text, at, 4, p.Values[0])) return std::string();
  p.Count = 1;
  // Separators before month, day, hours, minutes and seconds.
  static constexpr char kBefore[6] = {0, '-', '-', 'T', ':', ':'};
  while (p.Count < 6 && at < text.size()) {
    const char separator = text[at];
    // A space is accepted in place of 'T'.
    const bool fits = separator == kBefore[p.Count] || (p.Count == 3 && separator == ' ');
    size_t next = at + 1;
    // Reading through next leaves a separator unconsumed when no two digits follow it.
    if (!fits || !ReadDigits(text, next, 2, p.Values[p.Count])) break;
    at = next;
    ++p.Count;
  }
  if (p.Count == 4) return std::string();  // hours without minutes
  // A zone is read only after a time that has minutes. Trailing text after a bare date fails the
  // full-consumption check.
  if (at < text.size() && p.Count >= 5) {
    p.Zone = text[at++];
    if (p.Zone == '+' || p.Zone == '-') {
      if (!ReadDigits(text, at, 2, p.ZoneHours)) return std::string();
      if (at < text.size() && text[at] == ':') ++at;
      // Zone minutes may be absent at the end of the text, but not malformed: "+05" and "+0530"
      // pass, while "+05x" fails.
      if (at < text.size() && !ReadDigits(text, at, 2, p.ZoneMinutes)) return std::string();
    } else if (p.Zone != 'Z') {
      return std::string();
    }
  }
  if (at != text.size() || !ValidParts(p)) return std::string();
  // Only the parts given are written: "2023-06-01T12:30+02:00" gives "D:202306011230+02'00'".
  return DatePartsText(p, false);
}

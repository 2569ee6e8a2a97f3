#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "pdf/file/uPDFObjectStream.h"
#include "pdf/filters/uPDFDecodeLimit.h"
#include "pdf/filters/uPDFFlate.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Zlib(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(size);
  return out;
}

// ASCII85 with the end marker, for building test data.
std::string Ascii85(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 4) {
    const size_t n = std::min<size_t>(4, data.size() - i);
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) v = v << 8 | (j < n ? static_cast<uint8_t>(data[i + j]) : 0);
    char group[5];
    for (int j = 4; j >= 0; --j, v /= 85) group[j] = static_cast<char>('!' + v % 85);
    out.append(group, n + 1);
  }
  return out + "~>";
}

// A stream in its own structure with the dictionary parsed from text.
struct TStreamCase {
  TPDFStructure Structure;
  TPDFStream* Stream = nullptr;

  TStreamCase(const std::string& dictionaryText, const std::string& data) {
    Stream = Structure.NewStream(data);
    if (auto* dict = As<TPDFDictionary>(Structure.Parse(dictionaryText))) Stream->SetDictionary(dict);
  }
};

// PNG rows with the Up tag for the rows below: (tag 2; 1 0 16 0) (tag 2; 0 0 2 0).
const std::string kUpRows = Bytes({2, 1, 0, 16, 0, 2, 0, 0, 2, 0});
const std::string kUpDecoded = Bytes({1, 0, 16, 0, 1, 0, 18, 0});

}  // namespace

TEST(StreamDecode, FilterChainAndParameters) {
  const std::string upFlate = Zlib(kUpRows);
  const std::string five = Zlib(Bytes({2, 1, 0, 16, 0, 0, 2, 0, 1, 2, 0, 1}));
  const std::string text = "BT /F1 12 Tf (Hi) Tj ET";
  const struct {
    const char* name;
    std::string dictionary, data, expected;
  } cases[] = {
      {"cross-reference rows, PNG Up with Columns 5",
       "<< /Type /XRef /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>", five,
       Bytes({1, 0, 16, 0, 0, 1, 1, 18, 0, 1})},
      {"ASCII85 then Flate, predictor on the Flate step only",
       "<< /Filter [ /ASCII85Decode /FlateDecode ] /DecodeParms [ null << /Predictor 12 /Columns 4 >> ] >>",
       Ascii85(upFlate), kUpDecoded},
      {"a parameter dictionary belongs to the first filter",
       "<< /Filter [ /ASCII85Decode /FlateDecode ] /DecodeParms << /Predictor 12 /Columns 4 >> >>",
       Ascii85(upFlate), kUpRows},
      {"/DP when /DecodeParms is absent", "<< /Filter /FlateDecode /DP << /Predictor 12 /Columns 4 >> >>",
       upFlate, kUpDecoded},
      {"/DecodeParms wins over /DP", "<< /Filter /FlateDecode /DecodeParms << >> /DP << /Predictor 12 /Columns 4 >> >>",
       upFlate, kUpRows},
      {"parameters array shorter than the filters", "<< /Filter [ /ASCII85Decode /FlateDecode ] /DecodeParms [ null ] >>",
       Ascii85(upFlate), kUpRows},
      {"ASCIIHexDecode passes raw", "<< /Filter /ASCIIHexDecode >>", "48 69>", "48 69>"},
      {"RunLengthDecode passes raw", "<< /Filter /RunLengthDecode >>", Bytes({1, 'H', 'i', 128}),
       Bytes({1, 'H', 'i', 128})},
      {"abbreviated name passes raw", "<< /Filter /Fl >>", upFlate, upFlate},
      {"names compare case-sensitively", "<< /Filter /flatedecode >>", upFlate, upFlate},
      {"no filter", "<< /Length 3 >>", "abc", "abc"},
      {"filter that is not a name or array", "<< /Filter 5 >>", upFlate, upFlate},
      {"array items that are not names are skipped", "<< /Filter [ 1 /FlateDecode (x) ] >>", Zlib(text), text},
      {"empty filter array", "<< /Filter [ ] >>", upFlate, upFlate},
      {"LZW parameters are not read", "<< /Filter /LZWDecode /DecodeParms << /Predictor 2 /EarlyChange 0 >> >>",
       Bytes({0x80, 0x10, 0x48, 0x50, 0x28, 0x08}), "ABAB"},
      {"ASCII85 without its end marker", "<< /Filter /ASCII85Decode >>", "87cURDZ", ""},
      {"reference to a filter name", "<< /Filter 7 0 R >>", Zlib(text), text},
      {"references inside a filter array are not resolved", "<< /Filter [ 7 0 R ] >>", upFlate, upFlate},
      {"reference to the parameters", "<< /Filter /FlateDecode /DecodeParms 8 0 R >>", upFlate, kUpDecoded},
      {"references inside a parameter array are not resolved", "<< /Filter /FlateDecode /DecodeParms [ 8 0 R ] >>",
       upFlate, kUpRows},
      {"parameter value through a reference", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 9 0 R >> >>",
       upFlate, kUpDecoded},
      {"unresolvable reference as the filter", "<< /Filter 99 0 R >>", upFlate, upFlate},
  };
  for (const auto& c : cases) {
    TStreamCase sc(c.dictionary, c.data);
    // 7 0 R is the name FlateDecode, 8 0 R a PNG parameter dictionary, 9 0 R the number 4.
    std::map<int32_t, TPDFObject*> targets = {
        {7, sc.Structure.Parse("/FlateDecode")},
        {8, sc.Structure.Parse("<< /Predictor 12 /Columns 4 >>")},
        {9, sc.Structure.Parse("4")},
    };
    sc.Structure.OnLookup = [&](TPDFIndRef*, int32_t objNum, int32_t) -> TPDFObject* {
      auto it = targets.find(objNum);
      return it == targets.end() ? nullptr : it->second;
    };
    EXPECT_EQ(sc.Stream->GetDecoded(), c.expected) << c.name;
    EXPECT_EQ(sc.Stream->GetData(), c.data) << c.name << ": raw data untouched";
  }
}

// Decoding against a budget: output past it fails the operation (EPDFDecodeLimit), output
// within it is whole, and an object-stream member is refused before any decoding only when
// the data could reach it at all.
TEST(StreamDecode, BudgetRefusesOnlyWhatWouldGoPastIt) {
  const std::string zeros(3 << 20, '\0');
  TStreamCase flate("<< /Filter /FlateDecode >>", Zlib(zeros));
  auto budgetLeaving = [](size_t left) {
    TDecodeBudget budget(0);
    budget.Charge(budget.Remaining() - left);
    return budget;
  };
  {
    TDecodeBudget budget = budgetLeaving(zeros.size());
    EXPECT_EQ(flate.Stream->GetDecoded(&budget).size(), zeros.size());
    EXPECT_EQ(budget.Remaining(), 0u);
  }
  for (size_t left : {size_t{1000}, size_t{(2 << 20) + 1}}) {  // within and past the part inflated into memory
    TDecodeBudget budget = budgetLeaving(left);
    EXPECT_THROW(flate.Stream->GetDecoded(&budget), EPDFDecodeLimit) << left;
    EXPECT_EQ(budget.Remaining(), 0u) << left;
  }

  // An object stream of one member whose head places it 2,000,000 bytes in: after that many
  // spaces, or where the few bytes of the data could never reach.
  const std::string head = "7 2000000 ";
  const std::string far = Zlib(head + std::string(2000000, ' ') + "(far)");
  const struct {
    const char* Name;
    std::string Data;
    size_t Left;
    bool Refused;
    std::string Text;
  } members[] = {
      {"data reach it, budget does not", far, 1 << 20, true, ""},
      {"data reach it, budget too", far, 32 << 20, false, "(far)"},
      {"data could never reach it", Zlib(head + "(short)"), 1 << 20, false, ""},
  };
  for (const auto& m : members) {
    TStreamCase objstm("<< /Type /ObjStm /N 1 /First " + std::to_string(head.size()) + " /Filter /FlateDecode >>",
                       m.Data);
    TDecodeBudget budget = budgetLeaving(m.Left);
    TPDFObjectStreamMembers reader(*objstm.Stream, &budget);
    std::string text;
    if (m.Refused) {
      EXPECT_THROW(reader.MemberText(0, 7, text), EPDFDecodeLimit) << m.Name;
    } else {
      EXPECT_EQ(reader.MemberText(0, 7, text), !m.Text.empty()) << m.Name;
      EXPECT_EQ(text, m.Text) << m.Name;
    }
  }
}

// The numbers of an object stream's head, for a copy that keeps the stream whole: read from
// the head alone (the members after it are not decoded), and only when the stream holds the
// count asked for and every pair is two whole numbers.
TEST(StreamDecode, ObjectStreamHeadNumbers) {
  const struct {
    const char* Name;
    std::string Head;
    int64_t Count;  // asked for; /N is 2
    std::vector<int32_t> Numbers;  // empty: refused
  } cases[] = {
      {"two members", "5 0 6 4 ", 2, {5, 6}},
      {"a count other than /N", "5 0 6 4 ", 3, {}},
      {"a pair that is no number", "5 0 x 4 ", 2, {}},
      {"a negative offset", "5 0 6 -4 ", 2, {}},
      {"a head cut short", "5 0 ", 2, {}},
  };
  for (const auto& c : cases) {
    // A megabyte of members after the head, which deciding on the head must not decode.
    const std::string data = Zlib(c.Head + "(a) " + std::string(1 << 20, ' ') + "(b)");
    TStreamCase objstm("<< /Type /ObjStm /N 2 /First " + std::to_string(c.Head.size()) + " /Filter /FlateDecode >>",
                       data);
    TDecodeBudget budget(0);
    const size_t before = budget.Remaining();
    TPDFObjectStreamMembers reader(*objstm.Stream, &budget);
    std::vector<int32_t> numbers;
    EXPECT_EQ(reader.Numbers(c.Count, numbers), !c.Numbers.empty()) << c.Name;
    if (!c.Numbers.empty()) {
      EXPECT_EQ(numbers, c.Numbers) << c.Name;
    }
    EXPECT_LT(before - budget.Remaining(), size_t{64} << 10) << c.Name;
  }
}

// Parsing and printing of object text, beside qpdf's object parser and unparser on the same
// objects when its development files are present. The input is made here: a few MB of objects
// shaped like those of real files (pages, fonts with width arrays, annotations, information
// dictionaries, cross-reference stream dictionaries, number arrays).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "pdf/syntax/uPDFStructure.h"

#ifdef PARVEX_HAVE_QPDF
#define POINTERHOLDER_TRANSITION 4  // the peer's current pointer API, without its transition warning
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#endif

namespace {

// Builds the input once, deterministically. Objects are added in a fixed cycle of six kinds,
// chosen by the count so far modulo 6, until the text reaches kTargetBytes. The fixed seed means
// every run and every benchmark parses the same objects.
class TCorpus {
 public:
  TCorpus() {
    // The size is checked only between whole objects, so Bytes() can exceed the target by up to
    // one object's length.
    while (FBytes < kTargetBytes) {
      switch (FObjects.size() % 6) {
        case 0: Add(Page()); break;
        case 1: Add(Font()); break;
        case 2: Add(Annotation()); break;
        case 3: Add(Info()); break;
        case 4: Add(Numbers()); break;
        default: Add(XRefDictionary()); break;
      }
    }
  }
  const std::vector<std::string>& Objects() const { return FObjects; }
  size_t Bytes() const { return FBytes; }

 private:
  // 4 << 20 is 4,194,304 bytes.
  static constexpr size_t kTargetBytes = 4 << 20;

  void Add(std::string text) {
    FBytes += text.size();
    FObjects.push_back(std::move(text));
  }
  // Both bounds are inclusive: Int(0, 15) can return 0 or 15.
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
  // An indirect reference with generation 0, for example "417 0 R".
  std::string Ref() { return std::to_string(Int(1, 90000)) + " 0 R"; }
  // The fraction is not zero-padded: integer part -3 and fraction 42 give "-3.42", and fraction 7
  // gives "x.7", not "x.0007".
  std::string Real() {
    return std::to_string(Int(-900, 900)) + "." + std::to_string(Int(0, 9999));
  }
  // Produces bytes * 2 random hex digits inside angle brackets, so Hex(16) is 34 characters long.
  std::string Hex(int bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (int i = 0; i < bytes * 2; ++i) out += digits[Int(0, 15)];
    return out + ">";
  }

  std::string Page() {
    return "<< /Type /Page /Parent " + Ref() + " /Resources << /Font << /F1 " + Ref() + " /F2 " + Ref() +
           " >> /ProcSet [/PDF /Text /ImageB /ImageC] /XObject << /Im" + std::to_string(Int(1, 99)) + " " + Ref() +
           " >> >> /MediaBox [0 0 612 792] /CropBox [ " + Real() + " " + Real() + " 595.276 841.89 ] /Contents " +
           Ref() + " /Annots [ " + Ref() + " " + Ref() + " " + Ref() + " ] /Rotate 0 >>";
  }
  // Adds 224 widths, one for each code from 32 to 255, which matches /FirstChar and /LastChar. The
  // base font name carries a #20 escape.
  std::string Font() {
    std::string widths;
    for (int i = 32; i < 256; ++i) widths += std::to_string(Int(200, 1000)) + " ";
    return "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial#20Bold /FirstChar 32 /LastChar 255 "
           "/Widths [ " + widths + "] /FontDescriptor " + Ref() + " /Encoding /WinAnsiEncoding >>";
  }
  // The C++ escapes leave \( and \) in the object text, so the parser meets escaped parentheses
  // inside a literal string.
  std::string Annotation() {
    return "<< /Type /Annot /Subtype /Link /Rect [ " + Real() + " " + Real() + " " + Real() + " " + Real() +
           " ] /Border [0 0 0] /A << /S /URI /URI (http://www.example.com/docs/page" + std::to_string(Int(1, 9999)) +
           ".html?q=\\(a\\)) >> /F 4 /M (D:20240115093000+01'00') /P " + Ref() + " >>";
  }
  // The title holds escaped parentheses plus \r and \n escapes, and the producer holds the octal
  // escape \251. These exercise the string escape paths in both parsing and printing.
  std::string Info() {
    return "<< /Title (Annual report \\(draft " + std::to_string(Int(1, 99)) +
           "\\)\\r\\nsecond line) /Author " + Hex(12) +
           " /CreationDate (D:20230301120000Z) /ModDate (D:20240115093000-05'30') /Producer (Parvex \\251 2024) "
           "/Trapped /False >>";
  }
  // An array of 120 reals, about a kilobyte of numbers to convert.
  std::string Numbers() {
    std::string text = "[";
    for (int i = 0; i < 120; ++i) {
      text += ' ';
      text += Real();
    }
    return text + " ]";
  }
  // /Size, /Index and /Length are drawn separately, so they need not agree; only their syntax is
  // used here.
  std::string XRefDictionary() {
    return "<< /Type /XRef /Size " + std::to_string(Int(100, 90000)) + " /W [1 3 1] /Index [0 " +
           std::to_string(Int(100, 90000)) + "] /Root " + Ref() + " /Info " + Ref() +
           " /Filter /FlateDecode /DecodeParms << /Columns 5 /Predictor 12 >> /Length " +
           std::to_string(Int(100, 90000)) + " /ID [" + Hex(16) + Hex(16) + "] >>";
  }

  std::mt19937 FRandom{20240115};
  std::vector<std::string> FObjects;
  size_t FBytes = 0;
};

// A function-local static, built on first call. Each benchmark calls this before its timed loop,
// so building the corpus is never timed.
const TCorpus& Corpus() {
  static const TCorpus corpus;
  return corpus;
}

// A fresh structure in each iteration keeps objects parsed in earlier iterations from piling up.
// The byte count gives throughput as corpus bytes per second.
void BM_Parse(benchmark::State& state) {
  const TCorpus& corpus = Corpus();
  for (auto _ : state) {
    TPDFStructure structure;
    for (const std::string& text : corpus.Objects()) benchmark::DoNotOptimize(structure.Parse(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.Bytes()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// Parsing happens once before the loop, so only AppendText is timed. Reusing one string after
// clear() keeps its capacity, so after the first pass the output buffer is not grown again.
void BM_ToText(benchmark::State& state) {
  TPDFStructure structure;
  std::vector<TPDFObject*> values;
  for (const std::string& text : Corpus().Objects()) values.push_back(structure.Parse(text));
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    for (const TPDFObject* value : values) value->AppendText(out);
    // Every pass prints the same objects, so the last pass's length is the per-iteration byte
    // count.
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ToText)->Unit(benchmark::kMillisecond);

#ifdef PARVEX_HAVE_QPDF
// The peer's parse takes a QPDF context; a new empty one each iteration matches the fresh
// TPDFStructure in BM_Parse.
void BM_PeerParse(benchmark::State& state) {
  const TCorpus& corpus = Corpus();
  for (auto _ : state) {
    QPDF context;
    context.emptyPDF();
    for (const std::string& text : corpus.Objects())
      benchmark::DoNotOptimize(QPDFObjectHandle::parse(&context, text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.Bytes()));
}
BENCHMARK(BM_PeerParse)->Unit(benchmark::kMillisecond);

// As in BM_ToText, parsing stays outside the loop. Here unparse() returns a new string for each
// object, which is then appended.
void BM_PeerUnparse(benchmark::State& state) {
  QPDF context;
  context.emptyPDF();
  std::vector<QPDFObjectHandle> values;
  for (const std::string& text : Corpus().Objects()) values.push_back(QPDFObjectHandle::parse(&context, text));
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    for (QPDFObjectHandle& value : values) out += value.unparse();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PeerUnparse)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

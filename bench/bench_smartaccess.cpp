// The direct-access reader beside qpdf's library on the same files in the same run:
//   pages/   open, page count, and the media box size of every page (the DA page queries)
//   objects/ open and parse every object, as a copy of the file reads them
// The inputs come from bench/make_load_inputs.sh; PARVEX_BENCH_INPUTS names their folder
// (default build/bench-inputs). bench/bench_smartaccess.sh runs this and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdf/facade/uNorvex.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

#ifdef PARVEX_HAVE_QPDF
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#endif

namespace {

// With PARVEX_BENCH_INPUTS unset, "big_file.pdf" becomes "build/bench-inputs/big_file.pdf"; the
// name is appended after a single slash whatever the folder string ends with.
std::string InputPath(const std::string& name) {
  const char* dir = std::getenv("PARVEX_BENCH_INPUTS");
  return std::string(dir ? dir : "build/bench-inputs") + "/" + name;
}

// Opens the file through the facade's direct-access calls with an empty password and adds each
// page's width and height. The sum has no meaning of its own: it gives DoNotOptimize a value that
// depends on every page query.
double OursPages(const std::string& path) {
  TNorvex norvex;
  int32_t file = norvex.DAOpenFile(path, "");
  double sum = 0;
  const int32_t pages = norvex.DAGetPageCount(file);
  // Page numbers run from 1 to the count. DAFindPage turns each number into the reference that the
  // width and height queries take.
  for (int32_t page = 1; page <= pages; ++page) {
    int32_t ref = norvex.DAFindPage(file, page);
    sum += norvex.DAGetPageWidth(file, ref) + norvex.DAGetPageHeight(file, ref);
  }
  norvex.DACloseFile(file);
  return sum;
}

// Reads objects straight from the file through TSmartPDFReader, trying every object number from 1
// to MaxObjectNumber. It counts those that come back non-null, and returns -1 when the file cannot
// be opened.
int64_t OursObjects(const std::string& path) {
  platform::TFile file;
  if (!file.Open(path, platform::TFileShare::ReadDenyWrite)) return -1;
  TSmartPDFReader reader(file);
  auto pool = std::make_unique<TPDFStructure>();
  int64_t found = 0;
  for (int32_t n = 1; n <= reader.MaxObjectNumber(); ++n) {
    found += reader.FetchObject(n, pool.get()) != nullptr;
    // Once the pool holds more than 100 objects it is replaced by an empty one, so the pool in use
    // stays near that size however many objects the file has.
    if (pool->Count() > 100) pool = std::make_unique<TPDFStructure>();
  }
  return found;
}

#ifdef PARVEX_HAVE_QPDF
// Mirrors OursPages from each page's /MediaBox as (x2 - x1) + (y2 - y1), so [0 0 612 792] adds
// 1404. A box that is not an array of four items adds nothing.
double QpdfPages(const std::string& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  double sum = 0;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle box = page.getAttribute("/MediaBox", false);
    if (box.isArray() && box.getArrayNItems() == 4) {
      sum += box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue() +
             box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue();
    }
  }
  return sum;
}

// The qpdf counterpart of OursObjects: every object qpdf lists whose type is not null counts once.
int64_t QpdfObjects(const std::string& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  int64_t found = 0;
  for (QPDFObjectHandle& object : pdf.getAllObjects()) found += object.getTypeCode() != ::ot_null;
  return found;
}
#endif

// A missing input file registers nothing, so absent inputs drop their benchmarks instead of
// failing them. The qpdf pair exists only in builds with PARVEX_HAVE_QPDF. Names put the measured
// work first, then the tool, then the file.
void Register(const std::string& name) {
  const std::string path = InputPath(name);
  if (!std::filesystem::exists(path)) return;
  benchmark::RegisterBenchmark(("pages/parvex/" + name).c_str(), [path](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OursPages(path));
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark(("objects/parvex/" + name).c_str(), [path](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OursObjects(path));
  })->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef PARVEX_HAVE_QPDF
  benchmark::RegisterBenchmark(("pages/qpdf/" + name).c_str(), [path](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QpdfPages(path));
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark(("objects/qpdf/" + name).c_str(), [path](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QpdfObjects(path));
  })->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
}

// The initializer runs at static initialization, so the benchmarks are registered before main
// hands control to the benchmark library.
[[maybe_unused]] const bool kRegistered = [] {
  for (const char* name : {"many_objects.pdf", "many_objstm.pdf", "big_file.pdf"}) Register(name);
  return true;
}();

}  // namespace

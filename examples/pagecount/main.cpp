// Prints the number of pages of a PDF file: pagecount FILE [PASSWORD]
#include <iostream>
#include <parvex/uNorvex.h>

int main(int argc, char** argv) {
  if (argc < 2) return std::cerr << "usage: pagecount FILE [PASSWORD]\n", 2;
  TNorvex pdf;
  const int32_t file = pdf.DAOpenFile(argv[1], argc > 2 ? argv[2] : "");
  if (file == 0) return std::cerr << argv[1] << ": cannot be opened\n", 1;
  std::cout << pdf.DAGetPageCount(file) << "\n";
  pdf.DACloseFile(file);
}

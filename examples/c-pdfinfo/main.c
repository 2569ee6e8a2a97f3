/* Prints a PDF file's pages and first page size, and whether it is encrypted: the C interface
 * of Parvex (compare `qpdf --show-npages FILE` and `pdfinfo FILE`). */
#include <parvex/parvex.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) return fprintf(stderr, "usage: pdfinfo-c FILE [PASSWORD]\n"), 2;
  const char* password = argc > 2 ? argv[2] : "";
  parvex_context* context = parvex_context_new();
  if (!context) return 1;
  int status = 1;
  parvex_document* document = parvex_document_open(context, argv[1], password);
  double width = 0, height = 0;
  int rotation = 0;
  if (document && parvex_page_view(context, document, 1, &width, &height, &rotation) == PARVEX_OK) {
    printf("pages: %d\nfirst page: %.2f x %.2f pt, turned %d degrees\n", parvex_page_count(context, document), width,
           height, rotation);
    parvex_password_kind kind;
    if (parvex_verify(context, argv[1], password, &kind) == PARVEX_OK)
      printf("encrypted: %s\n", kind == PARVEX_NOT_ENCRYPTED ? "no" : "yes");
    status = 0;
  } else {
    fprintf(stderr, "%s\n", parvex_last_message(context)); /* names the file */
  }
  parvex_document_close(document);
  parvex_context_free(context);
  return status;
}

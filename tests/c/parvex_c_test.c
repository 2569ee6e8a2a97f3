/* The C interface, compiled as C: copies by path and in memory, facts, password checks,
 * information fields, pages, failures with their status, code and message, and two contexts
 * on two threads. Arguments: the test data folder and a folder to write in. */
#include <parvex/parvex.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

/* Records a failure and carries on rather than aborting, so one run lists every failed condition
   with its file, line and source text. The do/while(0) wrapper lets the macro stand as a single
   statement, for example after an if without braces. */
#define CHECK(condition)                                                    \
  do {                                                                      \
    if (!(condition)) {                                                     \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                           \
    }                                                                       \
  } while (0)

/* Both folders are copied from argv in main before any test runs; in_data and in_work join file
   names onto them. */
static char data[1024], work[1024];

/* Alternates between two static buffers, so two results can be passed in the same call; a third
   call overwrites the buffer of the first. */
static const char* in_data(const char* name) {
  static char path[2][2048];
  static int turn = 0;
  turn ^= 1;
  snprintf(path[turn], sizeof path[turn], "%s/%s", data, name);
  return path[turn];
}

static const char* in_work(const char* name) {
  static char path[2][2048];
  static int turn = 0;
  turn ^= 1;
  snprintf(path[turn], sizeof path[turn], "%s/%s", work, name);
  return path[turn];
}

/* Finds the size by seeking to the end and reading the position back, then reads the whole file
   into one malloc'd buffer that the caller releases with free, not parvex_free. NULL comes back
   only when the file cannot be opened. */
static char* read_all(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  fseek(file, 0, SEEK_END);
  long length = ftell(file);
  fseek(file, 0, SEEK_SET);
  /* A zero-length file still gets a one-byte buffer, so the result is non-NULL and size is 0. */
  char* bytes = malloc(length > 0 ? (size_t)length : 1);
  *size = fread(bytes, 1, (size_t)length, file);
  fclose(file);
  return bytes;
}

/* The initializer gives the user and owner passwords, then "aes-256", then the permission list.
   The info JSON read under the user password must echo those choices: a 256-bit key, the sample's
   two pages, copy allowed, and modify denied because it is not in the list. */
static void copies_by_path(parvex_context* c) {
  parvex_protection protection = {"user", "owner", "aes-256", "print, copy"};
  CHECK(parvex_encrypt_file(c, in_data("da_classic.pdf"), in_work("locked.pdf"), &protection) == PARVEX_OK);
  /* After a success the context holds status OK, code 0 and an empty message, in contrast with the
     filled-in failures checked in failures_say_why. */
  CHECK(parvex_last_status(c) == PARVEX_OK && parvex_last_code(c) == 0 && parvex_last_message(c)[0] == 0);
  /* The kind is preset to a value the first check rejects, so a verify that left it unwritten
     would be caught. */
  parvex_password_kind kind = PARVEX_NOT_ENCRYPTED;
  CHECK(parvex_verify(c, in_work("locked.pdf"), "user", &kind) == PARVEX_OK && kind == PARVEX_PASSWORD_USER);
  CHECK(parvex_verify(c, in_work("locked.pdf"), "owner", &kind) == PARVEX_OK && kind == PARVEX_PASSWORD_OWNER);
  /* A wrong password is not an error for verify: the call still returns OK and reports it through
     kind. parvex_decrypt_bytes, by contrast, returns PARVEX_WRONG_PASSWORD. */
  CHECK(parvex_verify(c, in_work("locked.pdf"), "nobody", &kind) == PARVEX_OK && kind == PARVEX_PASSWORD_INCORRECT);
  /* The checks are plain substring matches, so they depend on the library's exact "key": value
     spacing. */
  char* json = parvex_info_json(c, in_work("locked.pdf"), "user");
  CHECK(json != NULL);
  if (json) {
    CHECK(strstr(json, "\"key_bits\": 256") != NULL);
    CHECK(strstr(json, "\"pages\": 2") != NULL);
    CHECK(strstr(json, "\"modify\": false") != NULL);
    CHECK(strstr(json, "\"copy\": true") != NULL);
  }
  parvex_free(json);
  CHECK(parvex_decrypt_file(c, in_work("locked.pdf"), in_work("opened.pdf"), "owner") == PARVEX_OK);
  CHECK(parvex_verify(c, in_work("opened.pdf"), "", &kind) == PARVEX_OK && kind == PARVEX_NOT_ENCRYPTED);
}

/* The buffer is locked under a user password only, with no owner password or permission list.
   Output buffers come from the library and go back through parvex_free, while the source from
   read_all goes back through free. */
static void copies_in_memory(parvex_context* c) {
  size_t size = 0;
  char* source = read_all(in_data("da_classic.pdf"), &size);
  CHECK(source != NULL);
  if (!source) return;
  parvex_protection protection = {"user", NULL, "aes-128", NULL};
  void* locked = NULL;
  size_t locked_size = 0;
  CHECK(parvex_encrypt_bytes(c, source, size, &protection, &locked, &locked_size) == PARVEX_OK);
  CHECK(locked != NULL && locked_size > 8 && memcmp(locked, "%PDF", 4) == 0);
  void* opened = NULL;
  size_t opened_size = 0;
  /* A failed decrypt leaves the output pointer NULL, which the next check confirms, so there is
     nothing to free on that path. */
  CHECK(parvex_decrypt_bytes(c, locked, locked_size, "nobody", &opened, &opened_size) == PARVEX_WRONG_PASSWORD);
  CHECK(opened == NULL);
  CHECK(parvex_decrypt_bytes(c, locked, locked_size, "user", &opened, &opened_size) == PARVEX_OK);
  CHECK(opened != NULL && opened_size > 8 && memcmp(opened, "%PDF", 4) == 0);
  parvex_free(locked);
  parvex_free(opened);
  free(source);
}

/* Each failing call must leave its own status in the context, and some also leave a code and
   message. The test expects code 404 after the wrong password and 406 after encrypting the already
   encrypted aes_r6.pdf. */
static void failures_say_why(parvex_context* c) {
  CHECK(parvex_decrypt_file(c, in_data("aes_r6.pdf"), in_work("no.pdf"), "nobody") == PARVEX_WRONG_PASSWORD);
  CHECK(parvex_last_code(c) == 404 && strlen(parvex_last_message(c)) > 0);
  /* The bytes open with a PDF header but hold no PDF body. Encrypting them, with NULL protection,
     must report PARVEX_DAMAGED. */
  const char garbage[] = "%PDF-1.4\nnot a PDF\n";
  void* out = NULL;
  size_t out_size = 0;
  CHECK(parvex_encrypt_bytes(c, garbage, sizeof garbage - 1, NULL, &out, &out_size) == PARVEX_DAMAGED);
  /* A missing input makes the function that returns a string give NULL, so the cause is read from
     the context's last status. */
  CHECK(parvex_info_json(c, in_work("absent.pdf"), NULL) == NULL && parvex_last_status(c) == PARVEX_IO);
  parvex_protection weak = {"u", "o", "aes-512", NULL};
  CHECK(parvex_encrypt_file(c, in_data("da_classic.pdf"), in_work("no.pdf"), &weak) == PARVEX_INVALID);
  parvex_protection again = {"u", "o", NULL, NULL};
  CHECK(parvex_encrypt_file(c, in_data("aes_r6.pdf"), in_work("no.pdf"), &again) == PARVEX_STATE);
  CHECK(parvex_last_code(c) == 406);
  CHECK(parvex_encrypt_file(c, NULL, in_work("no.pdf"), NULL) == PARVEX_INVALID);
  /* With a NULL context the return value is the only place the status can appear. */
  CHECK(parvex_encrypt_file(NULL, in_data("da_classic.pdf"), in_work("no.pdf"), NULL) == PARVEX_INVALID);
  CHECK(parvex_document_open(c, in_data("aes_r6.pdf"), "nobody") == NULL);
  CHECK(parvex_last_status(c) == PARVEX_WRONG_PASSWORD);
}

/* Keys and values are parallel arrays with an explicit count of 2. The NULL value for Author comes
   back as JSON null, and the keys appear in lower case in the JSON. */
static void information_fields(parvex_context* c) {
  const char* keys[] = {"Title", "Author"};
  const char* values[] = {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", NULL}; /* Привет */
  CHECK(parvex_set_info(c, in_data("da_classic.pdf"), in_work("titled.pdf"), keys, values, 2) == PARVEX_OK);
  char* json = parvex_info_json(c, in_work("titled.pdf"), NULL);
  /* The UTF-8 title must come back in the JSON as the same raw bytes. */
  CHECK(json != NULL && strstr(json, "\"title\": \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"") != NULL);
  CHECK(json != NULL && strstr(json, "\"author\": null") != NULL);
  parvex_free(json);
}

/* Two documents are opened on the same file at once, and both must succeed. */
static void pages(parvex_context* c) {
  parvex_document* first = parvex_document_open(c, in_data("da_classic.pdf"), NULL);
  parvex_document* second = parvex_document_open(c, in_data("da_classic.pdf"), "");
  CHECK(first != NULL && second != NULL); /* readers admit each other */
  CHECK(parvex_page_count(c, first) == 2);
  double width = 0, height = 0;
  /* The rotation is preset to -1, so the check below proves the call wrote 0. */
  int rotation = -1;
  CHECK(parvex_page_view(c, first, 1, &width, &height, &rotation) == PARVEX_OK);
  CHECK(width == 612 && height == 792 && rotation == 0);
  /* Page 3 lies past the sample's two pages, so it is rejected as invalid. */
  CHECK(parvex_page_view(c, second, 3, &width, &height, &rotation) == PARVEX_INVALID);
  /* A NULL document makes the count -1 and sets the context's status. */
  CHECK(parvex_page_count(c, NULL) == -1 && parvex_last_status(c) == PARVEX_INVALID);
  parvex_document_close(first);
  parvex_document_close(second);
  parvex_document_close(NULL);
}

/* Each thread creates and frees its own context, so no context is shared between threads. The
   status is returned through the thread's exit pointer rather than checked here, because only the
   joining thread calls CHECK. */
static void* encrypt_on_a_thread(void* argument) {
  const char* name = argument;
  parvex_context* c = parvex_context_new();
  parvex_protection protection = {"u", "o", NULL, NULL};
  long status = parvex_encrypt_file(c, in_data("da_tree.pdf"), name, &protection);
  parvex_context_free(c);
  return (void*)status;
}

static void two_threads(void) {
  /* Static storage keeps each output path valid for as long as its thread may read it. */
  static char names[2][2048];
  pthread_t threads[2];
  for (int i = 0; i < 2; ++i) {
    snprintf(names[i], sizeof names[i], "%s/thread%d.pdf", work, i);
    CHECK(pthread_create(&threads[i], NULL, encrypt_on_a_thread, names[i]) == 0);
  }
  for (int i = 0; i < 2; ++i) {
    void* status = NULL;
    pthread_join(threads[i], &status);
    CHECK((long)status == PARVEX_OK);
  }
}

/* The tests share one context and run in this order, so each last-status check reads what the call
   just before it left. Paths longer than the buffers are truncated by snprintf. The exit status is
   2 for bad usage, 1 if any check failed, and 0 otherwise. */
int main(int argc, char** argv) {
  if (argc < 3) return fprintf(stderr, "usage: parvex_c_test DATA WORK\n"), 2;
  snprintf(data, sizeof data, "%s", argv[1]);
  snprintf(work, sizeof work, "%s", argv[2]);
  parvex_context* c = parvex_context_new();
  CHECK(strlen(parvex_version()) > 0);
  copies_by_path(c);
  copies_in_memory(c);
  failures_say_why(c);
  information_fields(c);
  pages(c);
  two_threads();
  parvex_context_free(c);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}

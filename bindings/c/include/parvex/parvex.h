/* The C interface of the Parvex PDF library: encrypted and decrypted copies of PDF files,
 * their facts, password checks and information fields, on files or bytes in memory.
 *
 * Conventions: strings are UTF-8 and NUL-terminated; every call takes a context, which keeps
 * the outcome of the last call made with it (parvex_last_status, parvex_last_code,
 * parvex_last_message). Calls return PARVEX_OK (0) or a parvex_status; calls that make
 * something return it, or NULL on failure. Memory the library hands out (bytes, JSON) is freed
 * with parvex_free.
 *
 * Threads: a context, and the documents opened with it, are used by one thread at a time;
 * distinct contexts may be used from distinct threads at once. */
#ifndef PARVEX_PARVEX_H
#define PARVEX_PARVEX_H

#include <stddef.h>

#if defined(__GNUC__)
#define PARVEX_C_API __attribute__((visibility("default")))
#else
#define PARVEX_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum parvex_status {
  PARVEX_OK = 0,
  PARVEX_WRONG_PASSWORD = 1, /* the password opens nothing */
  PARVEX_DAMAGED = 2,        /* not a PDF file, or damaged beyond reading */
  PARVEX_UNSUPPORTED = 3,    /* an encryption that is not handled */
  PARVEX_IO = 4,             /* a file could not be read or written */
  PARVEX_INVALID = 5,        /* an argument the call cannot take */
  PARVEX_STATE = 6,          /* the file is in the wrong state (already encrypted; encrypted) */
  PARVEX_OTHER = 7           /* want of memory, or a fault of the library */
} parvex_status;

typedef struct parvex_context parvex_context;
typedef struct parvex_document parvex_document;

/* NULL only for want of memory. */
PARVEX_C_API parvex_context* parvex_context_new(void);
PARVEX_C_API void parvex_context_free(parvex_context* context);

/* The outcome of the last call made with the context: its status, the library's error code
 * (0 where it has none), and a sentence saying what failed (empty after a success), valid
 * until the next call with the context. */
PARVEX_C_API parvex_status parvex_last_status(const parvex_context* context);
PARVEX_C_API int parvex_last_code(const parvex_context* context);
PARVEX_C_API const char* parvex_last_message(const parvex_context* context);

/* The library's version, such as "2.0.0". */
PARVEX_C_API const char* parvex_version(void);

/* Frees what the library handed out; NULL is allowed. */
PARVEX_C_API void parvex_free(void* memory);

typedef struct parvex_protection {
  const char* user_password;  /* NULL: empty */
  const char* owner_password; /* NULL or empty: the user password's */
  const char* strength;       /* "aes-256" (NULL), "aes-128", "128" (RC4) or "40" (RC4) */
  /* The rights granted, separated by commas: print, print-low, modify, copy, annotate,
   * fill-forms, accessibility, assemble, all, none. NULL: all. */
  const char* allow;
} parvex_protection;

/* Whole-file copies. The output is replaced only once the copy is complete and reads back
 * whole; a copy in memory (the _bytes forms, *output and *output_size set on success) is
 * never written under a name. */
PARVEX_C_API parvex_status parvex_encrypt_file(parvex_context* context, const char* input, const char* output,
                                               const parvex_protection* protection);
PARVEX_C_API parvex_status parvex_encrypt_bytes(parvex_context* context, const void* input, size_t input_size,
                                                const parvex_protection* protection, void** output,
                                                size_t* output_size);
PARVEX_C_API parvex_status parvex_decrypt_file(parvex_context* context, const char* input, const char* output,
                                               const char* password);
PARVEX_C_API parvex_status parvex_decrypt_bytes(parvex_context* context, const void* input, size_t input_size,
                                                const char* password, void** output, size_t* output_size);

/* The facts `parvex-cli info --json` prints, as that JSON text (freed with parvex_free); NULL
 * on failure. password NULL: none given. */
PARVEX_C_API char* parvex_info_json(parvex_context* context, const char* path, const char* password);

typedef enum parvex_password_kind {
  PARVEX_PASSWORD_INCORRECT = 0,
  PARVEX_PASSWORD_USER = 1,
  PARVEX_PASSWORD_OWNER = 2,
  PARVEX_PASSWORD_BOTH = 3,
  PARVEX_NOT_ENCRYPTED = 4
} parvex_password_kind;

/* Which password this is, in *kind; a wrong password is no failure (PARVEX_PASSWORD_INCORRECT). */
PARVEX_C_API parvex_status parvex_verify(parvex_context* context, const char* path, const char* password,
                                         parvex_password_kind* kind);

/* Changes count information entries of an unencrypted file and writes it to output (which may
 * be input): keys as the file spells them ("Title", "Author", "CreationDate", ...), values in
 * UTF-8 (dates also in ISO 8601), a NULL value removing its entry. */
PARVEX_C_API parvex_status parvex_set_info(parvex_context* context, const char* input, const char* output,
                                           const char* const* keys, const char* const* values, size_t count);

/* A file opened to read its pages in place (other readers admitted, writers kept out while it
 * is open); NULL on failure. Closed by parvex_document_close. */
PARVEX_C_API parvex_document* parvex_document_open(parvex_context* context, const char* path, const char* password);
PARVEX_C_API void parvex_document_close(parvex_document* document);
/* The page count; -1 on failure. */
PARVEX_C_API int parvex_page_count(parvex_context* context, parvex_document* document);
/* Page n (from 1) as readers show it: the width and height of its crop box within its media
 * box, in points, and its rotation in degrees (0 to 359). */
PARVEX_C_API parvex_status parvex_page_view(parvex_context* context, parvex_document* document, int page,
                                            double* width, double* height, int* rotation);

#ifdef __cplusplus
}
#endif

#endif

// The C interface (include/parvex/parvex.h) over the bindings' shared operations: each call
// records its outcome in its context; no exception crosses into C.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ParvexOps.h"
#include "parvex/parvex.h"
#include "pdf/facade/uNorvex.h"

using namespace parvexops;

// Holds the outcome of the last call made with this context. Every guarded call overwrites all
// three fields, including on success.
struct parvex_context {
  parvex_status Status = PARVEX_OK;
  int Code = 0;
  std::string Message;
};

// Owns its own TNorvex and the direct-access handle that DAOpenFile returned, where 0 means not
// open. Deleting the document destroys the library instance with it.
struct parvex_document {
  TNorvex Library;
  int32_t Handle = 0;
};

namespace {

// Cancelled and Other both become PARVEX_OTHER. The trailing return covers a value outside the
// listed enumerators.
parvex_status StatusOf(TFailureKind kind) {
  switch (kind) {
    case TFailureKind::None: return PARVEX_OK;
    case TFailureKind::WrongPassword: return PARVEX_WRONG_PASSWORD;
    case TFailureKind::Damaged: return PARVEX_DAMAGED;
    case TFailureKind::Unsupported: return PARVEX_UNSUPPORTED;
    case TFailureKind::Io: return PARVEX_IO;
    case TFailureKind::Invalid: return PARVEX_INVALID;
    case TFailureKind::State: return PARVEX_STATE;
    case TFailureKind::Cancelled:
    case TFailureKind::Other: return PARVEX_OTHER;
  }
  return PARVEX_OTHER;
}

// Also runs on success: an empty TFailure sets PARVEX_OK and replaces any earlier code and
// message.
parvex_status Record(parvex_context* context, const TFailure& failure) {
  context->Status = StatusOf(failure.Kind);
  context->Code = failure.Code;
  context->Message = failure.Message;
  return context->Status;
}

// Runs a call so that no exception leaves it; a want of memory is its failure.
template <typename TBody>
parvex_status Guarded(parvex_context* context, TBody&& body) {
  // Without a context there is nowhere to record an outcome, so nothing runs and PARVEX_INVALID is
  // returned.
  if (!context) return PARVEX_INVALID;
  try {
    return Record(context, body());
  } catch (const std::bad_alloc&) {
    context->Status = PARVEX_OTHER;
    context->Code = TNorvex::kCodeNoMemory;
    context->Message.clear();  // kept short: there is no memory to say more
    return PARVEX_OTHER;
  } catch (...) {
    context->Status = PARVEX_OTHER;
    context->Code = TNorvex::kCodeInternal;
    context->Message = "internal error";
    return PARVEX_OTHER;
  }
}

// Turns a null C string into an empty one, so a missing password is the same as "".
std::string Text(const char* text) { return text ? text : ""; }

// A null protection gives default settings, and a zero strength keeps the default strength. The
// allow list is split on commas and trimmed of spaces only, with empty items dropped: " print,
// copy ,,x" gives "print", "copy" and "x".
TProtection ProtectionOf(const parvex_protection* protection) {
  TProtection result;
  if (!protection) return result;
  result.UserPassword = Text(protection->user_password);
  result.OwnerPassword = Text(protection->owner_password);
  if (protection->strength) result.Strength = protection->strength;
  if (protection->allow) {
    std::vector<std::string> names;
    std::istringstream list(protection->allow);
    for (std::string name; std::getline(list, name, ',');) {
      const size_t first = name.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      names.push_back(name.substr(first, name.find_last_not_of(' ') - first + 1));
    }
    result.Allow = std::move(names);
  }
  return result;
}

// Hands bytes to C in memory from malloc.
TFailure HandOut(const std::string& bytes, void** output, size_t* outputSize) {
  // For empty output one byte is requested, so a null return always means no memory. The reported
  // size stays 0.
  void* memory = std::malloc(bytes.empty() ? 1 : bytes.size());
  // Thrown so that Guarded reports it as kCodeNoMemory.
  if (!memory) throw std::bad_alloc();
  if (!bytes.empty()) std::memcpy(memory, bytes.data(), bytes.size());
  *output = memory;
  *outputSize = bytes.size();
  return {};
}

}  // namespace

extern "C" {

// With nothrow, running out of memory returns null instead of throwing into C.
parvex_context* parvex_context_new(void) { return new (std::nothrow) parvex_context(); }

void parvex_context_free(parvex_context* context) { delete context; }

parvex_status parvex_last_status(const parvex_context* context) { return context ? context->Status : PARVEX_INVALID; }

int parvex_last_code(const parvex_context* context) { return context ? context->Code : 0; }

const char* parvex_last_message(const parvex_context* context) {
  return context ? context->Message.c_str() : "no context was given";
}

const char* parvex_version(void) { return PARVEX_VERSION; }

// Releases memory handed out by the bytes calls and by parvex_info_json, which all come from
// malloc.
void parvex_free(void* memory) { std::free(memory); }

parvex_status parvex_encrypt_file(parvex_context* context, const char* input, const char* output,
                                  const parvex_protection* protection) {
  return Guarded(context, [&]() -> TFailure {
    if (!input || !output || !*output) return {TFailureKind::Invalid, 0, "an input and an output file are needed"};
    // Given a path, the result goes to that file. The bytes calls leave the path empty and read
    // the result from out.Bytes.
    TOutput out{output, {}};
    return Encrypt(TInput::Path(input), out, ProtectionOf(protection));
  });
}

parvex_status parvex_encrypt_bytes(parvex_context* context, const void* input, size_t inputSize,
                                   const parvex_protection* protection, void** output, size_t* outputSize) {
  return Guarded(context, [&]() -> TFailure {
    // A null input is accepted only with size 0, and then encrypts an empty byte string.
    if ((!input && inputSize) || !output || !outputSize) return {TFailureKind::Invalid, 0, "bytes and a place for the copy are needed"};
    TOutput out;
    const TInput in = TInput::Bytes(std::string(static_cast<const char*>(input), input ? inputSize : 0));
    // On failure nothing is written to output or outputSize.
    if (TFailure failure = Encrypt(in, out, ProtectionOf(protection))) return failure;
    return HandOut(out.Bytes, output, outputSize);
  });
}

parvex_status parvex_decrypt_file(parvex_context* context, const char* input, const char* output,
                                  const char* password) {
  return Guarded(context, [&]() -> TFailure {
    if (!input || !output || !*output) return {TFailureKind::Invalid, 0, "an input and an output file are needed"};
    TOutput out{output, {}};
    return Decrypt(TInput::Path(input), out, Text(password));
  });
}

parvex_status parvex_decrypt_bytes(parvex_context* context, const void* input, size_t inputSize,
                                   const char* password, void** output, size_t* outputSize) {
  return Guarded(context, [&]() -> TFailure {
    if ((!input && inputSize) || !output || !outputSize) return {TFailureKind::Invalid, 0, "bytes and a place for the copy are needed"};
    TOutput out;
    const TInput in = TInput::Bytes(std::string(static_cast<const char*>(input), input ? inputSize : 0));
    if (TFailure failure = Decrypt(in, out, Text(password))) return failure;
    return HandOut(out.Bytes, output, outputSize);
  });
}

// Returns null on any failure, with the reason in the context. On success the JSON is
// NUL-terminated and is freed with parvex_free.
char* parvex_info_json(parvex_context* context, const char* path, const char* password) {
  char* result = nullptr;
  Guarded(context, [&]() -> TFailure {
    if (!path) return {TFailureKind::Invalid, 0, "a file is needed"};
    std::string json;
    // Unlike the other calls, a null password here is passed on as no password, while "" is passed
    // as an empty one.
    const std::optional<std::string> given = password ? std::optional<std::string>(password) : std::nullopt;
    if (TFailure failure = InfoJson(TInput::Path(path), given, json)) return failure;
    result = static_cast<char*>(std::malloc(json.size() + 1));
    if (!result) throw std::bad_alloc();
    std::memcpy(result, json.c_str(), json.size() + 1);
    return {};
  });
  return result;
}

parvex_status parvex_verify(parvex_context* context, const char* path, const char* password,
                            parvex_password_kind* kind) {
  return Guarded(context, [&]() -> TFailure {
    if (!path || !kind) return {TFailureKind::Invalid, 0, "a file and a place for the answer are needed"};
    std::string verdict;
    if (TFailure failure = Verify(TInput::Path(path), Text(password), verdict)) return failure;
    *kind = verdict == "user"    ? PARVEX_PASSWORD_USER
            : verdict == "owner" ? PARVEX_PASSWORD_OWNER
            : verdict == "both"  ? PARVEX_PASSWORD_BOTH
            : verdict == "not encrypted" ? PARVEX_NOT_ENCRYPTED
                                         : PARVEX_PASSWORD_INCORRECT;
    return {};
  });
}

// keys and values are parallel arrays of count entries. A null value becomes an empty optional,
// while a null key rejects the whole call before any file is written.
parvex_status parvex_set_info(parvex_context* context, const char* input, const char* output,
                              const char* const* keys, const char* const* values, size_t count) {
  return Guarded(context, [&]() -> TFailure {
    if (!input || !output || !*output || (count && (!keys || !values)))
      return {TFailureKind::Invalid, 0, "an input, an output and the entries are needed"};
    TInfoChanges changes;
    for (size_t i = 0; i < count; ++i) {
      if (!keys[i]) return {TFailureKind::Invalid, 0, "an entry has no key"};
      changes.emplace_back(keys[i], values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
    }
    TOutput out{output, {}};
    return SetInfo(TInput::Path(input), out, changes);
  });
}

// The unique_ptr frees the half-made document on every early return or exception. Ownership passes
// to the caller only after DAOpenFile gives a non-zero handle, so a failed open returns null.
parvex_document* parvex_document_open(parvex_context* context, const char* path, const char* password) {
  parvex_document* document = nullptr;
  Guarded(context, [&]() -> TFailure {
    if (!path) return {TFailureKind::Invalid, 0, "a file is needed"};
    auto made = std::make_unique<parvex_document>();
    made->Handle = made->Library.DAOpenFile(path, Text(password));
    if (made->Handle == 0) return FailureOf(made->Library, path);
    document = made.release();
    return {};
  });
  return document;
}

// Deleting null does nothing, so closing a null document is allowed.
void parvex_document_close(parvex_document* document) { delete document; }

// Returns -1 on any failure. Failure is read from LastErrorCode rather than from the count itself.
int parvex_page_count(parvex_context* context, parvex_document* document) {
  int count = -1;
  Guarded(context, [&]() -> TFailure {
    if (!document) return {TFailureKind::Invalid, 0, "no document was given"};
    const int32_t pages = document->Library.DAGetPageCount(document->Handle);
    if (document->Library.LastErrorCode() != TNorvex::kCodeNone) return FailureOf(document->Library, "page count");
    count = pages;
    return {};
  });
  return count;
}

// The page number goes to DAFindPage as given, and a zero reference means no such page. Sizes come
// from the crop box. The three outputs are written before the final error check, so a failure
// there can leave them filled.
parvex_status parvex_page_view(parvex_context* context, parvex_document* document, int page, double* width,
                               double* height, int* rotation) {
  return Guarded(context, [&]() -> TFailure {
    if (!document || !width || !height || !rotation)
      return {TFailureKind::Invalid, 0, "a document and places for the answers are needed"};
    TNorvex& library = document->Library;
    const int32_t ref = library.DAFindPage(document->Handle, page);
    if (ref == 0) return FailureOf(library, "page " + std::to_string(page));
    *width = library.DAGetPageCropWidth(document->Handle, ref);
    *height = library.DAGetPageCropHeight(document->Handle, ref);
    *rotation = library.DAGetPageRotation(document->Handle, ref);
    if (library.LastErrorCode() != TNorvex::kCodeNone) return FailureOf(library, "page " + std::to_string(page));
    return {};
  });
}

}  // extern "C"

#pragma once
// The facade boundary: the one place where any exception from below is caught and turned
// into the operation's failure result and, for the operations that keep one, its error code.
#include <exception>
#include <new>
#include <string>

#include "pdf/facade/uNorvex.h"
#include "pdf/platform/uPDFError.h"
#include "pdf/security/uPDFCipher.h"

template <typename TResult, typename TBody>
TResult TNorvex::Guard(TResult failed, TCodeUse codeUse, TBody&& body) {
  auto fail = [&](int32_t code, const std::string& warning) {
    if (!warning.empty()) AddWarning(warning);
    if (codeUse == TCodeUse::Sets) SetError(code);
    return failed;
  };
  // The AES key schedule this thread keeps for the operation's next string goes with it.
  struct TForgetKey {
    ~TForgetKey() { ForgetCipherKey(); }
  } forgetKey;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return fail(kCodeNoMemory, std::string());
  } catch (const EPDFError& e) {
    if (e.Kind == TPDFErrorKind::Damaged) return fail(kCodeDamaged, e.what());
    return fail(kCodeInternal, std::string("internal error: ") + e.what());
  } catch (const std::exception& e) {
    return fail(kCodeInternal, std::string("internal error: ") + e.what());
  } catch (...) {
    return fail(kCodeInternal, "internal error");
  }
}

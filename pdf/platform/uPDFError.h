#pragma once
// The one exception the library throws inside itself. It carries the kind of failure, which
// the facade turns into its error code: a file that cannot be read to the end is refused as
// damaged; anything else is a fault of the library itself. Nothing throws it across the facade.
#include <stdexcept>
#include <string>

enum class TPDFErrorKind { Damaged, Internal };

class EPDFError : public std::runtime_error {
 public:
  EPDFError(TPDFErrorKind kind, const std::string& what) : std::runtime_error(what), Kind(kind) {}
  TPDFErrorKind Kind;
};

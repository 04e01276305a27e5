// Diagnostics: a message at a location, built by streaming and reported to the
// context's handler when the in-flight object goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "orvan/logical_result.h"
#include "vexil/ir/attributes.h"
#include "vexil/ir/location.h"
#include "vexil/ir/types.h"

namespace vexil {

using orvan::failure;
using orvan::FailureOr;
using orvan::LogicalResult;
using orvan::success;

enum class DiagnosticSeverity : uint8_t { Error, Warning, Note, Remark };

struct Diagnostic {
  Location location;
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string message;
};

using DiagnosticHandler = std::function<void(const Diagnostic &)>;

// "error", "warning", "note" or "remark".
StringRef getSeverityName(DiagnosticSeverity severity);

// Writes "file:line:col: error: message" (no source excerpt).
void printDiagnostic(raw_ostream &os, const Diagnostic &diag);

// text with its control characters (those below 0x20, and 0x7f) shown as
// '?', as the tool shows them in a quoted source line: file names, quoted
// names and strings in a diagnostic come from the input, and an escape
// sequence written raw to a terminal would act on it.
std::string printableText(StringRef text);

class InFlightDiagnostic {
 public:
  InFlightDiagnostic(Context *context, Location loc, DiagnosticSeverity severity);
  InFlightDiagnostic(InFlightDiagnostic &&other) noexcept;
  InFlightDiagnostic(const InFlightDiagnostic &) = delete;
  InFlightDiagnostic &operator=(const InFlightDiagnostic &) = delete;
  ~InFlightDiagnostic() { report(); }

  InFlightDiagnostic &operator<<(StringRef s);
  InFlightDiagnostic &operator<<(const char *s) { return *this << StringRef(s); }
  InFlightDiagnostic &operator<<(const std::string &s) { return *this << StringRef(s); }
  InFlightDiagnostic &operator<<(char c);
  InFlightDiagnostic &operator<<(int64_t n);
  InFlightDiagnostic &operator<<(uint64_t n);
  InFlightDiagnostic &operator<<(int n) { return *this << static_cast<int64_t>(n); }
  InFlightDiagnostic &operator<<(unsigned n) { return *this << static_cast<uint64_t>(n); }
  InFlightDiagnostic &operator<<(long long n) { return *this << static_cast<int64_t>(n); }
  InFlightDiagnostic &operator<<(unsigned long long n) { return *this << static_cast<uint64_t>(n); }
  InFlightDiagnostic &operator<<(Type t);
  InFlightDiagnostic &operator<<(Attribute a);

  // Hands the diagnostic to the context's handler now; later calls do nothing.
  void report();
  // Drops the diagnostic without reporting it.
  void abandon() { active_ = false; }

  operator LogicalResult() const { return failure(); }
  template <typename T>
  operator FailureOr<T>() const {
    return failure();
  }

 private:
  Context *context_;
  Diagnostic diag_;
  bool active_ = true;
};

// An error at a location; the location must belong to a context.
InFlightDiagnostic emitError(Location loc, StringRef message = {});
InFlightDiagnostic emitWarning(Location loc, StringRef message = {});
InFlightDiagnostic emitRemark(Location loc, StringRef message = {});

// Installs a handler for its lifetime and restores the previous one after.
class ScopedDiagnosticHandler {
 public:
  ScopedDiagnosticHandler(Context *context, DiagnosticHandler handler);
  ~ScopedDiagnosticHandler();
  ScopedDiagnosticHandler(const ScopedDiagnosticHandler &) = delete;
  ScopedDiagnosticHandler &operator=(const ScopedDiagnosticHandler &) = delete;

 private:
  Context *context_;
  DiagnosticHandler previous_;
};

}  // namespace vexil

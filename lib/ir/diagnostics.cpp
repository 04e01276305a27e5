// In-flight diagnostics and their text.
#include "vexil/ir/diagnostics.h"

#include "vexil/ir/context.h"

namespace vexil {

StringRef getSeverityName(DiagnosticSeverity s) {
  switch (s) {
    case DiagnosticSeverity::Error:
      return "error";
    case DiagnosticSeverity::Warning:
      return "warning";
    case DiagnosticSeverity::Note:
      return "note";
    case DiagnosticSeverity::Remark:
      return "remark";
  }
  // Reached only by a value outside the enumerators.
  return "error";
}

std::string printableText(StringRef text) {
  std::string shown(text);
  for (char &c : shown) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be replaced too; as
    // unsigned they pass, which keeps UTF-8 text intact.
    auto byte = static_cast<unsigned char>(c);
    // One byte for one, so the length stays the same: a newline in a message becomes '?' and the
    // diagnostic stays on one line.
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return shown;
}

// Gives text such as "a.txt:3:7: error: message", with no line end; Context::emitDiagnostic adds
// that when it writes to the error stream.
void printDiagnostic(raw_ostream &os, const Diagnostic &diag) {
  const Location &loc = diag.location;
  os << printableText(loc.getFilename()) << ":" << loc.getLine() << ":" << loc.getColumn() << ": "
     << getSeverityName(diag.severity) << ": " << printableText(diag.message);
}

InFlightDiagnostic::InFlightDiagnostic(Context *context, Location loc, DiagnosticSeverity severity)
    : context_(context) {
  diag_.location = loc;
  diag_.severity = severity;
}

InFlightDiagnostic::InFlightDiagnostic(InFlightDiagnostic &&other) noexcept
    : context_(other.context_), diag_(std::move(other.diag_)), active_(other.active_) {
  // Only the new object may still report, or one diagnostic would be delivered twice.
  other.active_ = false;
}

InFlightDiagnostic &InFlightDiagnostic::operator<<(StringRef s) {
  diag_.message.append(s);
  return *this;
}
InFlightDiagnostic &InFlightDiagnostic::operator<<(char c) {
  diag_.message.push_back(c);
  return *this;
}
InFlightDiagnostic &InFlightDiagnostic::operator<<(int64_t n) {
  diag_.message.append(std::to_string(n));
  return *this;
}
InFlightDiagnostic &InFlightDiagnostic::operator<<(uint64_t n) {
  diag_.message.append(std::to_string(n));
  return *this;
}
InFlightDiagnostic &InFlightDiagnostic::operator<<(Type t) {
  // A null type gets a placeholder, so a message about broken IR can still be built.
  if (t)
    diag_.message.append(t.str());
  else
    diag_.message.append("<<null type>>");
  return *this;
}
InFlightDiagnostic &InFlightDiagnostic::operator<<(Attribute a) {
  if (a)
    diag_.message.append(a.str());
  else
    diag_.message.append("<<null attribute>>");
  return *this;
}

void InFlightDiagnostic::report() {
  if (!active_) return;
  // Cleared before the handler runs, so that a later or nested call does nothing.
  active_ = false;
  // With no context there is no handler to ask, and the message is dropped.
  if (context_) context_->emitDiagnostic(diag_);
}

// The result is still open: callers may append to it with << until it is reported, as
// Operation::emitOpError does.
InFlightDiagnostic emitError(Location loc, StringRef message) {
  InFlightDiagnostic d(loc.getContext(), loc, DiagnosticSeverity::Error);
  d << message;
  return d;
}
InFlightDiagnostic emitWarning(Location loc, StringRef message) {
  InFlightDiagnostic d(loc.getContext(), loc, DiagnosticSeverity::Warning);
  d << message;
  return d;
}
InFlightDiagnostic emitRemark(Location loc, StringRef message) {
  InFlightDiagnostic d(loc.getContext(), loc, DiagnosticSeverity::Remark);
  d << message;
  return d;
}

// Scopes on one context must end in the reverse order of their start, as each puts back the
// handler it replaced.
ScopedDiagnosticHandler::ScopedDiagnosticHandler(Context *context, DiagnosticHandler handler)
    : context_(context), previous_(context->setDiagnosticHandler(std::move(handler))) {}

ScopedDiagnosticHandler::~ScopedDiagnosticHandler() {
  context_->setDiagnosticHandler(std::move(previous_));
}

}  // namespace vexil

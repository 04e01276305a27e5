// In-flight diagnostics and their text.
#include "vexil/ir/diagnostics.h"

#include <algorithm>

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
  return "error";
}

std::string escapeControlCharacters(StringRef text) {
  auto isControl = [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  };
  if (std::none_of(text.begin(), text.end(), isControl)) return std::string(text);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (!isControl(c)) {
      out.push_back(c);
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

void printDiagnostic(raw_ostream &os, const Diagnostic &diag) {
  const Location &loc = diag.location;
  os << escapeControlCharacters(loc.getFilename()) << ":" << loc.getLine() << ":" << loc.getColumn()
     << ": " << getSeverityName(diag.severity) << ": " << escapeControlCharacters(diag.message);
}

InFlightDiagnostic::InFlightDiagnostic(Context *context, Location loc, DiagnosticSeverity severity)
    : context_(context) {
  diag_.location = loc;
  diag_.severity = severity;
}

InFlightDiagnostic::InFlightDiagnostic(InFlightDiagnostic &&other) noexcept
    : context_(other.context_), diag_(std::move(other.diag_)), active_(other.active_) {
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
  active_ = false;
  if (context_) context_->emitDiagnostic(diag_);
}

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

ScopedDiagnosticHandler::ScopedDiagnosticHandler(Context *context, DiagnosticHandler handler)
    : context_(context), previous_(context->setDiagnosticHandler(std::move(handler))) {}

ScopedDiagnosticHandler::~ScopedDiagnosticHandler() {
  context_->setDiagnosticHandler(std::move(previous_));
}

}  // namespace vexil

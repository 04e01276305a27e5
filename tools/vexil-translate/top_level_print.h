// Printing a file back in the textual form one top-level operation at a
// time, as the C++ translation does in top_level.h.
#pragma once

#include <optional>
#include <string>

#include "top_level.h"
#include "vexil/text/printer.h"

namespace vexil::tool {

// Parses, verifies and prints text (whose first line is firstLine) in ir's
// context, whose dialects and options the caller has set. Returns the text
// that parsing the file whole, verifying it and printOperation write, or
// nothing, with nothing reported, when a diagnostic arose or the file is
// one that TopLevelParser or TopLevelPrinter leaves to the whole-file path:
// the caller then prints the file whole, which reports what it reports.
std::optional<std::string> printByTopLevelOperation(TopLevelIR &ir, StringRef text,
                                                    StringRef filename, unsigned firstLine,
                                                    const PrintOptions &options);

}  // namespace vexil::tool

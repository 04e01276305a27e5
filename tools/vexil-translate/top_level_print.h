// Printing a file back in the textual form one top-level operation at a
// time, as the C++ translation does in top_level.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Puts the type aliases in place in the text written from start on: header
// goes before it, and edits are made to it (OutputSink::rewrite).
using PutTypeAliases =
    std::function<void(uint64_t start, StringRef header, const std::vector<TextEdit> &edits)>;

// The same, the text written into os from where it stands as it is made,
// and, where the text has type aliases, putAliases called at the end. False,
// with nothing reported, where the caller must print the file whole: os may
// then hold part of the text, which the caller cuts off.
bool printByTopLevelOperation(TopLevelIR &ir, StringRef text, StringRef filename,
                              unsigned firstLine, const PrintOptions &options, raw_ostream &os,
                              const PutTypeAliases &putAliases);

}  // namespace vexil::tool

// Translating a file to C++ one top-level operation at a time, as the tool
// does when it can: each operation is parsed, verified and written before
// the next is read, and a function's body is freed once its text is made.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvan/raw_ostream.h"
#include "vexil/ir/context.h"
#include "vexil/text/parser.h"

namespace vexil::tool {

// The IR of such a translation: the parser holds the module, and goes
// before the context.
struct TopLevelIR {
  std::unique_ptr<Context> context = std::make_unique<Context>();
  std::unique_ptr<TopLevelParser> parser;
  // Whether the context was handed a diagnostic of any kind.
  bool diagnosed = false;
  // Told, after each top-level operation, where the text not yet read
  // starts (if set).
  std::function<void(const char *)> consumed;
};

// Frees what a function holds, keeping what symbol references to it read:
// the operation, its attributes and the arguments of its entry block (a
// declaration of the function lists them). Other operations stay whole.
void dropFunctionBody(Operation &op);

// Starts reading text one top-level operation at a time into ir: any
// diagnostic sets ir.diagnosed. Returns the parser, which ir owns.
TopLevelParser &startTopLevelParse(TopLevelIR &ir, StringRef text, StringRef filename,
                                   unsigned firstLine);

// Parses, verifies and translates text (whose first line is firstLine) in
// ir's context, whose dialects and options the caller has set, calling
// eachOperation (if any) on every top-level operation before its body is
// freed. Returns the text that parsing the file whole, verifying it and
// translateVerifiedToCpp write, or nothing, with nothing reported, when a
// diagnostic arose or the file is one that TopLevelParser leaves to the
// whole-file parse: the caller then translates the file whole, which
// reports what it reports.
std::optional<std::string> translateByTopLevelOperation(
    TopLevelIR &ir, StringRef text, StringRef filename, unsigned firstLine,
    bool declareVariablesAtTop, StringRef fileId,
    const std::function<void(Operation &)> &eachOperation);

// The same, writing the text to os as each operation's is made. Returns
// false where the above returns nothing; os then holds part of the text,
// which the caller drops.
bool translateByTopLevelOperation(TopLevelIR &ir, StringRef text, StringRef filename,
                                  unsigned firstLine, bool declareVariablesAtTop, StringRef fileId,
                                  const std::function<void(Operation &)> &eachOperation,
                                  orvan::raw_ostream &os);

}  // namespace vexil::tool

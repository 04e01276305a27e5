// The parser of the textual form (docs/textual-form.md): text to
// operations, with one diagnostic on the first error.
//
// Two points the format leaves to the parser:
// - After `module`, a `{` opens the body (the shorthand `module { ... }`)
//   unless it is followed by `name =`, which can only start the attribute
//   dictionary; the body may then follow as `{ ... }` or `({ ... })`. The
//   printer writes a module's first attribute with `=` (`{a = unit}`).
// - A forward reference is resolved by a later definition in the region
//   where it was used or in a region around it; a name still undefined at
//   the end of the file is reported at its first use.
#pragma once

#include <memory>

#include "vexil/dialects/builtin.h"
#include "vexil/ir/attributes.h"
#include "vexil/ir/context.h"
#include "vexil/ir/types.h"

namespace vexil {

// How deeply regions, types and attributes may nest, all counted together.
// Deeper input gets the diagnostic "nesting exceeds 512 levels" instead of
// exhausting the stack.
constexpr unsigned kMaxNestingDepth = 512;

// Parses a whole file. firstLine is the line number of the text's first line,
// so that a chunk of a larger file keeps that file's line numbers. If the
// file holds exactly one `module` that module is returned, otherwise every
// operation is wrapped in an implicit module located at (firstLine, 1).
// Returns null after reporting one error through the context's handler.
OwningOpRef<ModuleOp> parseSourceString(StringRef text, StringRef filename, Context *ctx,
                                        unsigned firstLine = 1);

// Parse one type or attribute that must make up all of text; null after
// reporting an error (at file "<string>").
namespace text {
class Parser;
}

// Parses a file one top-level operation at a time, into the module that
// parseSourceString makes of it, for a driver that verifies and translates
// each operation before it reads the next: memory then holds one top-level
// operation at a time instead of the whole program. It reads the files
// whose operations stand at the top level; any other file it leaves, with
// nothing reported, to parseSourceString.
class TopLevelParser {
 public:
  enum class Step {
    Operation,    // the next operation is now the last of getModule()'s body
    End,          // the file ended, and its end was checked as parseSourceString checks it
    Unsupported,  // the file needs parseSourceString: a module at the top level, a
                  // value, operand or successor there, an operation of an unknown
                  // dialect or a terminator there, or a name not yet defined
    Failed,       // an error was reported
  };

  TopLevelParser(StringRef text, StringRef filename, Context *ctx, unsigned firstLine = 1);
  ~TopLevelParser();
  TopLevelParser(const TopLevelParser &) = delete;
  TopLevelParser &operator=(const TopLevelParser &) = delete;

  // The module, without a location of its own beyond the file's first line,
  // as parseSourceString makes it for such a file.
  ModuleOp getModule() const { return module_.get(); }
  // After Unsupported or Failed, every later call returns Failed.
  Step parseNext();
  // Where in the text the next operation starts: the text before it is
  // read, and the parser will not read it again.
  const char *position() const;

 private:
  std::unique_ptr<text::Parser> parser_;
  OwningOpRef<ModuleOp> module_;
  int done_ = 0;  // 1 after End, 2 after Unsupported or Failed
};

Type parseType(StringRef text, Context *ctx);
Attribute parseAttribute(StringRef text, Context *ctx);

}  // namespace vexil

// Parses IR from a string and translates it with both options of the
// translation: variables declared at the top, and one emitc.file selected.
#include <iostream>
#include <string>

#include "orvan/raw_ostream.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

constexpr const char *kSource = R"(
emitc.file {id = "api"} ({
  emitc.func {sym_name = "gcd", function_type = (ui32, ui32) -> ui32} ({
  ^entry(%a: ui32, %b: ui32):
    %zero = emitc.constant {value = 0 : ui32} : ui32
    %done = emitc.cmp(%b, %zero) {predicate = "eq"} : i1
    cf.cond_br(%done) [^exit(%a), ^step]
  ^step:
    %rest = emitc.rem(%a, %b) : ui32
    %next = emitc.call(%b, %rest) {callee = @gcd} : ui32
    cf.br [^exit(%next)]
  ^exit(%result: ui32):
    emitc.return(%result)
  })
})
emitc.file {id = "tests"} ({
  emitc.verbatim {value = "// not selected, so not written"}
})
)";

int main() {
  Context ctx;
  // The parser accepts the operations of loaded dialects only.
  ctx.loadAllDialects();
  OwningOpRef<ModuleOp> module = parseSourceString(kSource, "gcd.vx", &ctx);
  if (!module || failed(verify(*module))) return 1;

  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(*module, os, /*declareVariablesAtTop=*/true,
                                   /*fileId=*/"api")))
    return 1;
  std::cout << text;
  return 0;
}

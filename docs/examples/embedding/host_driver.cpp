// A host driver: offers the registered translations by name, as
// vexil-translate does, and sets the translation's options from a command
// line.
#include <iostream>
#include <string>
#include <vector>

#include "orvan/command_line.h"
#include "orvan/raw_ostream.h"
#include "vexil/ir/dialect.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"
#include "vexil/translation.h"
#include "vexil/verifier.h"

using namespace vexil;

constexpr const char *kSource = R"(
emitc.file {id = "main"} ({
  emitc.func {sym_name = "main", function_type = () -> i32} ({
    %zero = emitc.literal {value = "0"} : i32
    emitc.return(%zero)
  })
})
emitc.file {id = "other"} ({
  emitc.verbatim {value = "// skipped"}
})
)";

int main() {
  // Adds "vexil-to-cpp" to the registry and the options
  // --declare-variables-at-top and --file-id to the command line.
  registerToCppTranslation();
  for (const Translation *translation : getRegisteredTranslations())
    std::cout << translation->name << ": " << translation->description << "\n";

  const char *argv[] = {"driver", "--file-id=main"};
  std::string error;
  if (!orvan::cl::ParseCommandLineOptions(2, argv, nullptr, &error)) {
    std::cerr << error << "\n";
    return 2;
  }

  // The translation names the dialects it reads; the driver loads them
  // before parsing.
  const Translation *toCpp = lookupTranslation("vexil-to-cpp");
  DialectRegistry registry;
  toCpp->registerDialects(registry);
  Context ctx;
  ctx.loadDialects(registry);

  OwningOpRef<ModuleOp> module = parseSourceString(kSource, "driver.vx", &ctx);
  if (!module || failed(verify(*module))) return 1;
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(toCpp->function(*module, os))) return 1;
  std::cout << text;
  return 0;
}

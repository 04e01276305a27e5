// The "vexil-to-cpp" translation and its two command-line options.
#include <string>

#include "cpp_emitter.h"
#include "orvan/command_line.h"
#include "vexil/ir/dialect.h"
#include "vexil/to_cpp.h"
#include "vexil/translation.h"

namespace vexil {

void registerToCppTranslation() {
  namespace cl = orvan::cl;
  // Function-local statics: made once, on the first call, even when several
  // threads make that call together.
  static cl::opt<bool> declareVariablesAtTop(
      "declare-variables-at-top", cl::desc("Declare variables at top when emitting C/C++"),
      cl::init(false));
  static cl::opt<std::string> fileId("file-id", cl::desc("Emit emitc.file ops with matching id"),
                                     cl::init(""));

  TranslateFromVEXILRegistration registration(
      "vexil-to-cpp", "translate from vexil to cpp",
      // The options are read when the translation runs, after the command
      // line has set them. A driver runs a translation on IR it has
      // verified, so it is not verified a second time.
      [](Operation *op, raw_ostream &output) {
        return emitc::translateVerifiedToCpp(op, output, declareVariablesAtTop.getValue(),
                                             fileId.getValue());
      },
      [](DialectRegistry &registry) {
        registry.insert<cf::ControlFlowDialect>();
        registry.insert<emitc::EmitCDialect>();
        registry.insert<func::FuncDialect>();
      });
}

}  // namespace vexil

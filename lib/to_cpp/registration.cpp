// The "vexil-to-cpp" translation and its command-line options.
#include <string>

#include "cpp_emitter.h"
#include "orvan/command_line.h"
#include "vexil/ir/dialect.h"
#include "vexil/to_cpp.h"
#include "vexil/translation.h"

namespace vexil {

namespace {
namespace cl = orvan::cl;

// The options, made on the first call of registerToCppTranslation.
struct ToCppOptions {
  cl::opt<bool> *declareVariablesAtTop = nullptr;
  cl::opt<std::string> *fileId = nullptr;
  cl::opt<bool> *emitLineDirectives = nullptr;
  cl::opt<bool> *namesFromSource = nullptr;
  cl::opt<bool> *emitHeaderComment = nullptr;
};
ToCppOptions registeredOptions;
}  // namespace

void registerToCppTranslation() {
  // Function-local statics: made once, on the first call, even when several
  // threads make that call together.
  static cl::opt<bool> declareVariablesAtTop(
      "declare-variables-at-top", cl::desc("Declare variables at top when emitting C/C++"),
      cl::init(false));
  static cl::opt<std::string> fileId("file-id", cl::desc("Emit emitc.file ops with matching id"),
                                     cl::init(""));
  // Opt-in: C text that maps back to its input.
  static cl::opt<bool> emitLineDirectives(
      "emit-line-directives",
      cl::desc("Write '#line N \"file\"' before each statement, naming its place in the input"),
      cl::init(false));
  static cl::opt<bool> namesFromSource(
      "names-from-source",
      cl::desc("Keep the input's value and block names where they are usable C names"),
      cl::init(false));
  static cl::opt<bool> emitHeaderComment(
      "emit-header-comment",
      cl::desc("Begin with a comment naming the tool, its version and the input file"),
      cl::init(false));

  registeredOptions = {&declareVariablesAtTop, &fileId, &emitLineDirectives, &namesFromSource,
                       &emitHeaderComment};

  TranslateFromVEXILRegistration registration(
      "vexil-to-cpp", "translate from vexil to cpp",
      // The options are read when the translation runs, after the command
      // line has set them. A driver runs a translation on IR it has
      // verified, so it is not verified a second time.
      [](Operation *op, raw_ostream &output) {
        emitc::TranslateToCppOptions options;
        options.declareVariablesAtTop = declareVariablesAtTop.getValue();
        options.fileId = fileId.getValue();
        options.emitLineDirectives = emitLineDirectives.getValue();
        options.namesFromSource = namesFromSource.getValue();
        options.emitHeaderComment = emitHeaderComment.getValue();
        return emitc::translateVerifiedToCpp(op, output, options);
      },
      [](DialectRegistry &registry) {
        registry.insert<cf::ControlFlowDialect>();
        registry.insert<emitc::EmitCDialect>();
        registry.insert<func::FuncDialect>();
      });
}

bool emitc::getTopLevelCppWriterOptions(bool &declareVariablesAtTop, std::string &fileId) {
  const ToCppOptions &o = registeredOptions;
  if (!o.declareVariablesAtTop || o.emitLineDirectives->getValue() ||
      o.namesFromSource->getValue() || o.emitHeaderComment->getValue())
    return false;
  declareVariablesAtTop = o.declareVariablesAtTop->getValue();
  fileId = o.fileId->getValue();
  return true;
}

}  // namespace vexil

// vexil-translate: reads a program in the vexil IR, parses, verifies and
// translates it with one registered translation, and writes the result.
//
// Exit status: 0 success, 1 a diagnostic was reported on the input, 2 a usage
// or I/O error. A failed run writes no output at all.
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "diagnostic_printer.h"
#include "file_io.h"
#include "orvan/command_line.h"
#include "orvan/raw_ostream.h"
#include "source_buffer.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/func.h"
#include "vexil/ir/context.h"
#include "vexil/ir/dialect.h"
#include "vexil/text/parser.h"
#include "vexil/text/printer.h"
#include "vexil/to_cpp.h"
#include "vexil/translation.h"
#include "vexil/verifier.h"

using namespace vexil;
using namespace vexil::tool;
namespace cl = orvan::cl;
using orvan::errs;
using orvan::outs;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitDiagnostics = 1;
constexpr int kExitUsage = 2;

cl::opt<std::string> outputFilename("o",
                                    cl::desc("Output file ('-' for standard output, the default)"),
                                    cl::value_desc("file"), cl::init("-"));
cl::opt<bool> splitInputFile("split-input-file",
                             cl::desc("Translate each chunk between lines '// -----' on its own"),
                             cl::init(false));
cl::opt<bool> allowUnregisteredOps(
    "allow-unregistered-ops", cl::desc("Keep operations of unknown dialects as generic operations"),
    cl::init(false));
cl::opt<bool> showHelp("help", cl::desc("Show this help and exit"), cl::init(false));
cl::opt<bool> showVersion("version", cl::desc("Show the version and exit"), cl::init(false));

constexpr const char *kUsage = "usage: vexil-translate [options] [input]";

void registerVexilToVexilTranslation() {
  static TranslateFromVEXILRegistration registration(
      "vexil-to-vexil", "print the IR back in the textual form",
      [](Operation *op, raw_ostream &os) {
        printOperation(op, os);
        return success();
      },
      [](DialectRegistry &registry) {
        registry.insert<BuiltinDialect>();
        registry.insert<func::FuncDialect>();
        registry.insert<cf::ControlFlowDialect>();
        registry.insert<emitc::EmitCDialect>();
      });
}

int reportIoError(const std::string &message) {
  errs() << "vexil-translate: error: " << message << "\n";
  return kExitUsage;
}

int reportUsageError(const std::string &message) {
  errs() << "vexil-translate: error: " << message << "\n"
         << kUsage << "  (--help lists the options)\n";
  return kExitUsage;
}

void printHelp(const std::vector<const Translation *> &translations) {
  raw_ostream &os = outs();
  os << kUsage << "\n\n"
     << "Translates a program in the vexil IR (dialects builtin, func, cf and emitc)\n"
     << "read from input, or from standard input when input is absent or '-'.\n\n"
     << "TRANSLATIONS (give exactly one):\n";
  size_t width = 0;
  for (const Translation *t : translations) width = std::max(width, t->name.size());
  for (const Translation *t : translations)
    os << "  --" << t->name << std::string(width - t->name.size() + 2, ' ') << t->description
       << "\n";
  os << "\n";
  std::vector<std::string> listedAbove;
  for (const Translation *t : translations) listedAbove.push_back(t->name);
  cl::printHelp(os, "", listedAbove);
  os << "\nEXIT STATUS:\n"
     << "  0  success\n"
     << "  1  an error was reported on the input (parse, verify or translate); nothing is written\n"
     << "  2  a usage error, or the input or output could not be read or written\n"
     << "\nDIAGNOSTICS:\n"
     << "  Written to standard error as 'file:line:col: error: message', followed by the\n"
     << "  source line and a caret under the column. Coloured when standard error is a\n"
     << "  terminal and NO_COLOR is not set. An output file is replaced only on success.\n";
  os.flush();
}

// Exactly one translation flag must be set; returns it, or reports why not.
const Translation *chooseTranslation(const std::vector<const Translation *> &translations,
                                     const std::vector<std::unique_ptr<cl::opt<bool>>> &flags,
                                     std::string &error) {
  const Translation *chosen = nullptr;
  for (size_t i = 0; i < translations.size(); ++i) {
    if (!flags[i]->getValue()) continue;
    if (chosen) {
      error =
          "choose one translation, not both --" + chosen->name + " and --" + translations[i]->name;
      return nullptr;
    }
    chosen = translations[i];
  }
  if (!chosen) {
    error = "no translation chosen: give one of";
    for (size_t i = 0; i < translations.size(); ++i)
      error += (i ? ", --" : " --") + translations[i]->name;
  }
  return chosen;
}

// The IR of one chunk. The tool ends soon after translating it, and freeing
// a large module operation by operation would cost a tenth of the run for
// memory that exit hands back at once: so it is kept, reachable, until the
// process ends (leak checkers see it as reachable, not lost).
struct ChunkIR {
  std::unique_ptr<Context> context = std::make_unique<Context>();
  OwningOpRef<ModuleOp> module;
};

ChunkIR &keepUntilExit() {
  // Never destroyed, on purpose.
  static auto *kept = new std::vector<std::unique_ptr<ChunkIR>>();
  kept->push_back(std::make_unique<ChunkIR>());
  return *kept->back();
}

// Parses, verifies and translates one chunk in a context of its own, so that
// no chunk sees another's symbols. Returns the text, or nothing once an
// error has been reported.
std::optional<std::string> translateChunk(const SourceChunk &chunk, const SourceBuffer &source,
                                          const Translation &translation,
                                          DiagnosticPrinter &printer) {
  ChunkIR &ir = keepUntilExit();
  Context &context = *ir.context;
  context.setDiagnosticHandler([&](const Diagnostic &diag) { printer.print(diag); });
  context.allowUnregisteredOps(allowUnregisteredOps);
  DialectRegistry registry;
  if (translation.registerDialects) translation.registerDialects(registry);
  context.loadDialects(registry);

  OwningOpRef<ModuleOp> &module = ir.module;
  module = parseSourceString(chunk.text, source.getName(), &context, chunk.firstLine);
  if (!module || context.getNumErrors()) return std::nullopt;
  if (failed(verify(module.get())) || context.getNumErrors()) return std::nullopt;

  // Into a string, because a failing translation may have written part of
  // its text: that part is dropped with the string.
  std::string text;
  // Room for as much text as the input holds, which is about what the
  // translations write: the string then never moves while it grows, and
  // the part never written costs nothing.
  text.reserve(chunk.text.size());
  orvan::raw_string_ostream os(text);
  // Buffered: the emitter writes pieces of a few bytes, and appending each
  // to the string on its own costs more than emitting it.
  os.SetBuffered();
  bool translated = succeeded(translation.function(module.get(), os));
  os.flush();
  if (translated && !context.getNumErrors()) return text;
  // A translation that fails must say why; one that does not still must not
  // leave the user with a bare exit status.
  if (!context.getNumErrors())
    emitError(module->getLoc(),
              "translation '" + translation.name + "' failed without a diagnostic");
  return std::nullopt;
}

// What the command line asks for once it has been checked.
struct Invocation {
  const Translation *translation = nullptr;
  std::string inputPath;
};

// Reads argv into the options. Returns an exit status when the run ends
// here: after --help or --version, or with a usage error.
std::optional<int> parseCommandLine(int argc, char **argv, Invocation &invocation) {
  // The translations and their options must all be registered before argv
  // is read, so that their flags are known.
  registerToCppTranslation();
  registerVexilToVexilTranslation();
  std::vector<const Translation *> translations = getRegisteredTranslations();
  std::vector<std::unique_ptr<cl::opt<bool>>> translationFlags;
  for (const Translation *t : translations)
    translationFlags.push_back(
        std::make_unique<cl::opt<bool>>(t->name, cl::desc(t->description), cl::init(false)));

  std::vector<std::string> positionals;
  std::string error;
  if (!cl::ParseCommandLineOptions(argc, argv, &positionals, &error))
    return reportUsageError(error);
  if (showHelp) {
    printHelp(translations);
    return kExitSuccess;
  }
  if (showVersion) {
    outs() << "vexil-translate version " << VEXIL_VERSION << "\n";
    outs().flush();
    return kExitSuccess;
  }
  invocation.translation = chooseTranslation(translations, translationFlags, error);
  if (!invocation.translation) return reportUsageError(error);
  if (positionals.size() > 1)
    return reportUsageError("expected at most one input file, got " +
                            std::to_string(positionals.size()));
  invocation.inputPath = positionals.empty() ? "-" : positionals.front();
  return std::nullopt;
}

int runTool(int argc, char **argv) {
  Invocation invocation;
  if (std::optional<int> status = parseCommandLine(argc, argv, invocation)) return *status;

  InputText text;
  std::string error;
  if (!readInput(invocation.inputPath, text, error)) return reportIoError(error);
  SourceBuffer source(invocation.inputPath == "-" ? "<stdin>" : invocation.inputPath,
                      std::move(text));
  DiagnosticPrinter printer(errs(), source, shouldUseColour(STDERR_FILENO));

  std::vector<SourceChunk> chunks =
      splitInputFile ? source.splitAtSeparators() : std::vector<SourceChunk>{{source.getText(), 1}};
  // Every chunk runs, so that one run reports all failing chunks.
  std::string output;
  bool allSucceeded = true;
  for (size_t i = 0; i < chunks.size(); ++i) {
    std::optional<std::string> chunkOutput =
        translateChunk(chunks[i], source, *invocation.translation, printer);
    if (!chunkOutput) {
      allSucceeded = false;
      continue;
    }
    if (i > 0) output += "// -----\n";
    if (output.empty())
      output = std::move(*chunkOutput);
    else
      output += *chunkOutput;
    if (!output.empty() && output.back() != '\n') output += '\n';
  }
  if (!allSucceeded) return kExitDiagnostics;

  if (!writeOutput(outputFilename, output, error)) return reportIoError(error);
  return kExitSuccess;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return runTool(argc, argv);
  } catch (const std::bad_alloc &) {
    errs() << "vexil-translate: error: out of memory\n";
  } catch (const std::exception &e) {
    errs() << "vexil-translate: error: internal error: " << e.what() << "\n";
  }
  return kExitUsage;
}

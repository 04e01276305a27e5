// vexil-translate: reads a program in the vexil IR, parses, verifies and
// translates it with one registered translation, and writes the result.
//
// Exit status: 0 success, 1 a diagnostic was reported on the input, 2 a usage
// or I/O error. A failed run writes no output at all.
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diagnostic_printer.h"
#include "file_io.h"
#include "orvan/command_line.h"
#include "orvan/raw_ostream.h"
#include "output_sink.h"
#include "source_buffer.h"
#include "top_level.h"
#include "top_level_print.h"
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
cl::opt<bool> printGeneric("print-generic",
                           cl::desc("With --vexil-to-vexil, write the generic form"),
                           cl::init(false));
cl::opt<bool> printLocations("print-locations",
                             cl::desc("With --vexil-to-vexil, write each operation's location"),
                             cl::init(false));
cl::opt<bool> showWarnings(
    "warnings", cl::desc("Warn about options without effect and a --file-id matching no file"),
    cl::init(false));
cl::opt<bool> showHelp("help", cl::alias_name("h"), cl::desc("Show this help and exit"),
                       cl::init(false));
cl::opt<bool> showVersion("version", cl::desc("Show the version and exit"), cl::init(false));

constexpr const char *kUsage = "usage: vexil-translate [options] [input]";

PrintOptions printOptions() {
  PrintOptions options;
  options.printGeneric = printGeneric;
  options.printLocations = printLocations;
  return options;
}

void registerVexilToVexilTranslation() {
  static TranslateFromVEXILRegistration registration(
      "vexil-to-vexil", "print the IR back in the textual form",
      [](Operation *op, raw_ostream &os) {
        printOperation(op, os, printOptions());
        return success();
      },
      [](DialectRegistry &registry) {
        registry.insert<BuiltinDialect>();
        registry.insert<func::FuncDialect>();
        registry.insert<cf::ControlFlowDialect>();
        registry.insert<emitc::EmitCDialect>();
      });
}

// A message of the driver's own is one line whatever names it quotes: a
// control byte of an argument or a path shows as '?', as in source excerpts,
// and cannot break the line or reach the terminal.
std::string withoutControlBytes(std::string text) {
  for (char &c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return text;
}

int reportIoError(const std::string &message) {
  errs() << "vexil-translate: error: " << withoutControlBytes(message) << "\n";
  return kExitUsage;
}

// A refusal is one line, as a compiler driver writes it.
int reportUsageError(const std::string &message) { return reportIoError(message); }

void reportWarning(const std::string &message) {
  errs() << "vexil-translate: warning: " << withoutControlBytes(message) << "\n";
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

// The IR of one chunk.
struct ChunkIR {
  std::unique_ptr<Context> context = std::make_unique<Context>();
  OwningOpRef<ModuleOp> module;
};

// The tool ends soon after translating its last chunk, and freeing a large
// module operation by operation would cost a tenth of the run for memory
// that exit hands back at once: so the last chunk's IR is kept, reachable,
// until the process ends (leak checkers see it as reachable, not lost).
// Every earlier chunk's IR is freed as soon as its text is made, so that a
// split input needs memory for its largest chunk, not for all of them.
void keepUntilExit(std::unique_ptr<ChunkIR> ir) {
  // Never destroyed, on purpose.
  static auto *kept = new std::vector<std::unique_ptr<ChunkIR>>();
  kept->push_back(std::move(ir));
}

// The ids of the emitc.file operations of a module, each once, in the order
// they first appear; whether one of them is `wanted`.
struct FileIds {
  std::vector<std::string> present;
  std::unordered_set<std::string> seen;
  bool matched = false;

  void collect(Operation *root, StringRef wanted) {
    root->walk([&](Operation *op) {
      auto file = dyn_cast<emitc::FileOp>(op);
      if (!file) return;
      std::string id(file.getId());
      if (id == wanted) matched = true;
      if (seen.insert(id).second) present.push_back(std::move(id));
    });
  }

  // Those of a later chunk.
  void add(const FileIds &later) {
    matched = matched || later.matched;
    for (const std::string &id : later.present)
      if (seen.insert(id).second) present.push_back(id);
  }
};

void keepUntilExit(std::unique_ptr<TopLevelIR> ir) {
  // Never destroyed, on purpose, as the IR of keepUntilExit above.
  static auto *kept = new std::vector<std::unique_ptr<TopLevelIR>>();
  kept->push_back(std::move(ir));
}

// Whether the chunk may be translated one top-level operation at a time:
// by the C++ translation, with options that need no look at the whole
// module first.
bool canTranslateByTopLevelOperation(const Translation &translation, bool &declareVariablesAtTop,
                                     std::string &fileId) {
  return translation.name == "vexil-to-cpp" &&
         emitc::getTopLevelCppWriterOptions(declareVariablesAtTop, fileId);
}

// Translates a chunk one top-level operation at a time where the
// translation and its options allow it (top_level.h): memory then holds
// about one function instead of the whole program's IR (and the output only
// where it cannot go to a file as it is made), and the memory freed is what
// the next function takes, still in cache. Returns
// false, having reported nothing, where the chunk must be translated whole:
// sink may then hold part of its text, which the caller cuts off.
bool translateChunkByTopLevelOperation(const SourceChunk &chunk, const SourceBuffer &source,
                                       const Translation &translation,
                                       const std::string *wantedFileId, FileIds &fileIds,
                                       std::unique_ptr<TopLevelIR> &ir, OutputSink &sink) {
  bool declareVariablesAtTop = false;
  std::string fileIdOption;
  bool print = translation.name == "vexil-to-vexil";
  if (!print && !canTranslateByTopLevelOperation(translation, declareVariablesAtTop, fileIdOption))
    return false;
  ir = std::make_unique<TopLevelIR>();
  ir->consumed = [&source](const char *p) { source.releaseBefore(p); };
  ir->context->allowUnregisteredOps(allowUnregisteredOps);
  DialectRegistry registry;
  if (translation.registerDialects) translation.registerDialects(registry);
  ir->context->loadDialects(registry);
  // The type aliases that head printed text are known only at its end: the
  // sink puts them in place then.
  if (print)
    return printByTopLevelOperation(
        *ir, chunk.text, source.getName(), chunk.firstLine, printOptions(), sink.stream(),
        [&](uint64_t start, StringRef header, const std::vector<TextEdit> &edits) {
          sink.rewrite(start, header, edits);
        });
  std::function<void(Operation &)> collect;
  if (wantedFileId) collect = [&](Operation &op) { fileIds.collect(&op, *wantedFileId); };
  return translateByTopLevelOperation(*ir, chunk.text, source.getName(), chunk.firstLine,
                                      declareVariablesAtTop, fileIdOption, collect, sink.stream());
}

// Parses, verifies and translates one chunk in a context of its own, so that
// no chunk sees another's symbols, writing the text to os. Returns false once
// an error has been reported: os may then hold part of the text, and the
// run writes no output.
bool translateChunk(const SourceChunk &chunk, const SourceBuffer &source,
                    const Translation &translation, DiagnosticPrinter &printer, ChunkIR &ir,
                    raw_ostream &os) {
  Context &context = *ir.context;
  context.setDiagnosticHandler([&](const Diagnostic &diag) { printer.print(diag); });
  context.allowUnregisteredOps(allowUnregisteredOps);
  DialectRegistry registry;
  if (translation.registerDialects) translation.registerDialects(registry);
  context.loadDialects(registry);

  OwningOpRef<ModuleOp> &module = ir.module;
  module = parseSourceString(chunk.text, source.getName(), &context, chunk.firstLine);
  if (!module || context.getNumErrors()) return false;
  if (failed(verify(module.get())) || context.getNumErrors()) return false;

  bool translated = succeeded(translation.function(module.get(), os));
  os.flush();
  if (translated && !context.getNumErrors()) return true;
  // A translation that fails must say why; one that does not still must not
  // leave the user with a bare exit status.
  if (!context.getNumErrors())
    emitError(module->getLoc(),
              "translation '" + translation.name + "' failed without a diagnostic");
  return false;
}

// Chunks after the first follow a separator line.
void beginChunkOutput(OutputSink &sink, size_t i) {
  if (i > 0) sink.stream() << "// -----\n";
}

// The output so far ends with a line end unless it is empty.
void endChunkOutput(OutputSink &sink) {
  std::optional<char> last = sink.lastByte();
  if (last && *last != '\n') sink.stream() << '\n';
}

// What the command line asks for once it has been checked.
struct Invocation {
  const Translation *translation = nullptr;
  std::string inputPath;
  // The options each translation registered, which the others ignore.
  std::vector<std::pair<const Translation *, std::vector<cl::Option *>>> translationOptions;
};

// Registers a translation and notes the options it brought with it.
void registerNoting(void (*registerTranslation)(), Invocation &invocation) {
  std::vector<cl::Option *> before = cl::getRegisteredOptions();
  size_t translationsBefore = getRegisteredTranslations().size();
  registerTranslation();
  std::vector<cl::Option *> added;
  for (cl::Option *o : cl::getRegisteredOptions())
    if (std::find(before.begin(), before.end(), o) == before.end()) added.push_back(o);
  std::vector<const Translation *> translations = getRegisteredTranslations();
  for (size_t i = translationsBefore; i < translations.size(); ++i)
    invocation.translationOptions.emplace_back(translations[i], added);
}

// Reads argv into the options. Returns an exit status when the run ends
// here: after --help or --version, or with a usage error.
std::optional<int> parseCommandLine(int argc, char **argv, Invocation &invocation) {
  // The translations and their options must all be registered before argv
  // is read, so that their flags are known.
  registerNoting(registerToCppTranslation, invocation);
  registerNoting(registerVexilToVexilTranslation, invocation);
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

// Options given for a translation other than the chosen one change nothing.
void warnAboutIgnoredOptions(const Invocation &invocation) {
  std::vector<cl::Option *> reported;
  for (const auto &[translation, options] : invocation.translationOptions) {
    if (translation == invocation.translation) continue;
    for (cl::Option *o : options) {
      bool ownedByChosen = false;
      for (const auto &[other, otherOptions] : invocation.translationOptions)
        if (other == invocation.translation &&
            std::find(otherOptions.begin(), otherOptions.end(), o) != otherOptions.end())
          ownedByChosen = true;
      if (ownedByChosen || !o->getNumOccurrences() ||
          std::find(reported.begin(), reported.end(), o) != reported.end())
        continue;
      reported.push_back(o);
      reportWarning("option '--" + std::string(o->getName()) + "' has no effect with --" +
                    invocation.translation->name);
    }
  }
}

// The --file-id the chosen translation reads, when the user gave one that
// selects something: an empty id selects no file, as when it is absent.
const cl::opt<std::string> *findGivenFileId(const Invocation &invocation) {
  for (const auto &[translation, options] : invocation.translationOptions) {
    if (translation != invocation.translation) continue;
    for (cl::Option *o : options) {
      auto *text = dynamic_cast<cl::opt<std::string> *>(o);
      if (text && o->getName() == "file-id" && o->getNumOccurrences() && !text->getValue().empty())
        return text;
    }
  }
  return nullptr;
}

void warnAboutUnmatchedFileId(const std::string &wanted, const FileIds &ids) {
  if (ids.matched) return;
  std::string message = "--file-id '" + wanted + "' matches no emitc.file of the input; ";
  if (ids.present.empty()) {
    message += "it has none";
  } else {
    message += "ids present:";
    for (size_t i = 0; i < ids.present.size(); ++i)
      message += (i ? ", '" : " '") + ids.present[i] + "'";
  }
  reportWarning(message);
}

int runTool(int argc, char **argv) {
  Invocation invocation;
  if (std::optional<int> status = parseCommandLine(argc, argv, invocation)) return *status;

  std::string error;
  // Writing over the input would destroy the program with its own
  // translation: refuse, as a C compiler does, whatever path names it.
  if (!checkOutputIsNotInput(invocation.inputPath, outputFilename, error))
    return reportIoError(error);
  if (showWarnings) warnAboutIgnoredOptions(invocation);
  const cl::opt<std::string> *fileId = showWarnings ? findGivenFileId(invocation) : nullptr;
  FileIds fileIds;

  InputText text;
  if (!readInput(invocation.inputPath, text, error)) return reportIoError(error);
  SourceBuffer source(invocation.inputPath == "-" ? "<stdin>" : invocation.inputPath,
                      std::move(text));
  DiagnosticPrinter printer(errs(), source, shouldUseColour(STDERR_FILENO));

  std::vector<SourceChunk> chunks =
      splitInputFile ? source.splitAtSeparators() : std::vector<SourceChunk>{{source.getText(), 1}};
  // The text goes out as it is made: a regular output file is written
  // through a temporary file that only success renames over it, and the
  // sink removes that file on every other way out of this function. An
  // output that cannot be opened or written says so once every chunk has
  // run, as a write at the end would.
  std::unique_ptr<OutputSink> sink = openOutputSink(outputFilename, source.getText().size());
  // Every chunk runs, so that one run reports all failing chunks; after the
  // first failure there is no output to make.
  bool allSucceeded = true;
  for (size_t i = 0; i < chunks.size(); ++i) {
    bool last = i + 1 == chunks.size();
    beginChunkOutput(*sink, i);
    uint64_t chunkStart = sink->tell();
    std::unique_ptr<TopLevelIR> topLevelIR;
    FileIds chunkFileIds;
    if (translateChunkByTopLevelOperation(chunks[i], source, *invocation.translation,
                                          fileId ? &fileId->getValue() : nullptr, chunkFileIds,
                                          topLevelIR, *sink)) {
      if (last) keepUntilExit(std::move(topLevelIR));
      topLevelIR.reset();
      fileIds.add(chunkFileIds);
      endChunkOutput(*sink);
      continue;
    }
    topLevelIR.reset();
    // What the declined translation wrote goes before the chunk is
    // translated whole.
    sink->cutBack(chunkStart);
    auto ir = std::make_unique<ChunkIR>();
    bool translated =
        translateChunk(chunks[i], source, *invocation.translation, printer, *ir, sink->stream());
    if (fileId && ir->module) fileIds.collect(ir->module.get(), fileId->getValue());
    if (last) keepUntilExit(std::move(ir));
    ir.reset();
    if (!translated) {
      allSucceeded = false;
      sink = makeDiscardingSink();
      continue;
    }
    endChunkOutput(*sink);
  }
  if (!allSucceeded) return kExitDiagnostics;
  if (fileId) warnAboutUnmatchedFileId(fileId->getValue(), fileIds);

  if (!sink->commit(error)) return reportIoError(error);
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

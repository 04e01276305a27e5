// The option registry, the argv parser and the help listing.
#include "orvan/command_line.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace orvan::cl {

namespace {

// Created by the first option to register, so it outlives every option, even
// those in other translation units or made as function-local statics.
struct Registry {
  std::mutex mutex;
  std::vector<Option *> options;
};

Registry &registry() {
  static Registry r;
  return r;
}

std::vector<Option *> findOptions(const Registry &r, StringRef name) {
  std::vector<Option *> found;
  for (Option *o : r.options)
    if (o->getName() == name) found.push_back(o);
  return found;
}

bool fail(std::string *errorMessage, std::string message) {
  if (errorMessage) *errorMessage = std::move(message);
  return false;
}

}  // namespace

bool detail::parseFlagValue(StringRef name, StringRef text, bool hasValue, bool &value,
                            std::string &error) {
  if (!hasValue || text == "true" || text == "1") {
    value = true;
    return true;
  }
  if (text == "false" || text == "0") {
    value = false;
    return true;
  }
  error =
      "option '--" + std::string(name) + "' expects true or false, got '" + std::string(text) + "'";
  return false;
}

Option::~Option() = default;

void Option::addToRegistry() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.options.push_back(this);
}

void Option::removeFromRegistry() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.options.erase(std::remove(r.options.begin(), r.options.end(), this), r.options.end());
}

bool ParseCommandLineOptions(int argc, const char *const *argv,
                             std::vector<std::string> *positionals, std::string *errorMessage) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    StringRef arg = argv[i] ? argv[i] : "";
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "-" names standard input, so it is an operand like a file name.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (!positionals)
        return fail(errorMessage, "unexpected positional argument '" + std::string(arg) + "'");
      positionals->emplace_back(arg);
      continue;
    }
    StringRef body = arg.substr(arg[1] == '-' ? 2 : 1);
    size_t equals = body.find('=');
    StringRef name = body.substr(0, equals);
    bool hasValue = equals != StringRef::npos;
    StringRef value = hasValue ? body.substr(equals + 1) : StringRef();
    std::vector<Option *> options = findOptions(r, name);
    if (options.empty()) return fail(errorMessage, "unknown option '--" + std::string(name) + "'");
    if (options.front()->takesValue() && !hasValue) {
      // The next argument is the value even when it starts with a dash, as
      // in "-o -" for standard output.
      if (i + 1 >= argc || !argv[i + 1])
        return fail(errorMessage, "option '--" + std::string(name) + "' requires a value");
      value = argv[++i];
      hasValue = true;
    }
    for (Option *o : options) {
      std::string error;
      if (!o->addOccurrence(value, hasValue, error)) return fail(errorMessage, std::move(error));
    }
  }
  return true;
}

void printHelp(raw_ostream &os, StringRef overview, const std::vector<std::string> &omit) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<Option *> options = r.options;
  std::stable_sort(options.begin(), options.end(),
                   [](const Option *a, const Option *b) { return a->getName() < b->getName(); });
  options.erase(
      std::unique(options.begin(), options.end(),
                  [](const Option *a, const Option *b) { return a->getName() == b->getName(); }),
      options.end());
  options.erase(std::remove_if(options.begin(), options.end(),
                               [&](const Option *o) {
                                 return std::find(omit.begin(), omit.end(), o->getName()) !=
                                        omit.end();
                               }),
                options.end());

  std::vector<std::string> heads;
  size_t headWidth = 0;
  for (const Option *o : options) {
    // One-letter options read like a compiler's: "-o <file>".
    bool shortName = o->getName().size() == 1;
    std::string head = (shortName ? "-" : "--") + std::string(o->getName());
    if (o->takesValue()) head += (shortName ? " <" : "=<") + std::string(o->getValueName()) + ">";
    headWidth = std::max(headWidth, head.size());
    heads.push_back(std::move(head));
  }

  if (!overview.empty()) os << "OVERVIEW: " << overview << "\n\n";
  os << "OPTIONS:\n";
  for (size_t i = 0; i < options.size(); ++i) {
    os << "  " << heads[i];
    if (!options[i]->getDescription().empty())
      os.indent(static_cast<unsigned>(headWidth - heads[i].size() + 2))
          << options[i]->getDescription();
    os << "\n";
  }
}

void resetAllOptionsForTesting() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (Option *o : r.options) o->reset();
}

}  // namespace orvan::cl

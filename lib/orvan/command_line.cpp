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
    if (o->getName() == name || (!o->getAlias().empty() && o->getAlias() == name))
      found.push_back(o);
  return found;
}

// How an option is typed: "-o" for one letter, "--name" otherwise.
std::string spell(StringRef name) { return (name.size() == 1 ? "-" : "--") + std::string(name); }

// The edit distance of a and b, counting a swap of two neighbours as one
// edit, as typing slips make them. Names are short, so two rows suffice.
size_t editDistance(StringRef a, StringRef b) {
  std::vector<size_t> beforeLast(b.size() + 1), last(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({last[j] + 1, current[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], beforeLast[j - 2] + 1);
    }
    std::swap(beforeLast, last);
    std::swap(last, current);
  }
  return last[b.size()];
}

// The registered name closest to an unknown one, when it is close enough to
// be a slip (a third of the name may be wrong, at most three edits, none for
// one or two letters), or else the only name it begins; empty otherwise.
std::string suggestName(const Registry &r, StringRef unknown) {
  size_t limit = std::min<size_t>(unknown.size() / 3, 3);
  std::string best;
  size_t bestDistance = limit + 1;
  for (const Option *o : r.options)
    for (StringRef candidate : {o->getName(), o->getAlias()}) {
      if (candidate.empty()) continue;
      size_t distance = editDistance(unknown, candidate);
      if (distance < bestDistance || (distance == bestDistance && spell(candidate) < best)) {
        bestDistance = distance;
        best = spell(candidate);
      }
    }
  if (!best.empty() || unknown.size() < 3) return best;
  // Else the one name that starts with it, as "--split-input" does.
  for (const Option *o : r.options)
    if (o->getName().starts_with(unknown)) {
      if (!best.empty() && best != spell(o->getName())) return "";
      best = spell(o->getName());
    }
  return best;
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
    // "-ofile": a one-letter string option with its value attached.
    if (options.empty() && arg[1] != '-' && body.size() > 1) {
      std::vector<Option *> shortOptions = findOptions(r, body.substr(0, 1));
      if (!shortOptions.empty() && shortOptions.front()->takesValue()) {
        options = std::move(shortOptions);
        name = body.substr(0, 1);
        value = body.substr(1);
        hasValue = true;
      }
    }
    if (options.empty()) {
      std::string message = "unknown option '" + std::string(arg) + "'";
      std::string suggestion = suggestName(r, name);
      if (!suggestion.empty()) message += "; did you mean '" + suggestion + "'?";
      return fail(errorMessage, std::move(message));
    }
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
    std::string head = o->getAlias().empty() ? "" : spell(o->getAlias()) + ", ";
    head += spell(o->getName());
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

std::vector<Option *> getRegisteredOptions() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.options;
}

void resetAllOptionsForTesting() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (Option *o : r.options) o->reset();
}

}  // namespace orvan::cl

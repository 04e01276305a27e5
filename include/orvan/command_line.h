// Command-line options: each cl::opt joins one process-wide registry while it
// lives, so a tool and the libraries it links declare their flags where they
// use them, and one call fills them all from argv.
//
//   static cl::opt<bool> top("declare-variables-at-top", cl::desc("..."), cl::init(false));
//   static cl::opt<std::string> output("o", cl::desc("Output file"), cl::value_desc("file"));
//
// The parser knows no built-in flags: a tool that wants --help declares its
// own cl::opt<bool> named "help" and tests it after parsing.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "orvan/raw_ostream.h"
#include "orvan/string_ref.h"

namespace orvan::cl {

// The help text of an option.
struct desc {
  StringRef text;
  explicit desc(StringRef helpText) : text(helpText) {}
};

// The placeholder help shows for a string option's value: "--o=<file>".
struct value_desc {
  StringRef text;
  explicit value_desc(StringRef helpText) : text(helpText) {}
};

// Another name the option answers to, such as "h" beside "help". Help lists
// it before the name ("-h, --help"); messages use the name.
struct alias_name {
  StringRef text;
  explicit alias_name(StringRef name) : text(name) {}
};

// The value an option holds until the command line sets it.
template <typename T>
struct initializer {
  T value;
};
template <typename T>
initializer<T> init(const T &value) {
  return initializer<T>{value};
}
inline initializer<std::string> init(const char *value) {
  return initializer<std::string>{std::string(value)};
}

namespace detail {
// Reads a flag's text: alone it means true, else true/false/1/0.
bool parseFlagValue(StringRef name, StringRef text, bool hasValue, bool &value, std::string &error);
}  // namespace detail

// What the registry sees of an option.
class Option {
 public:
  Option(const Option &) = delete;
  Option &operator=(const Option &) = delete;

  StringRef getName() const { return name_; }
  // The cl::alias_name, or empty.
  StringRef getAlias() const { return alias_; }
  StringRef getDescription() const { return description_; }
  // "value" unless a cl::value_desc named it.
  StringRef getValueName() const { return valueName_; }
  // How many times the command line has given the option.
  unsigned getNumOccurrences() const { return occurrences_; }
  // True when the option needs a value ("--o=x" or "--o x"); false for flags.
  virtual bool takesValue() const = 0;
  // Takes one occurrence: hasValue is false when a flag stood alone. Returns
  // false with a message when the text does not fit the option.
  bool addOccurrence(StringRef text, bool hasValue, std::string &error) {
    if (!setValueFromText(text, hasValue, error)) return false;
    ++occurrences_;
    return true;
  }
  // Back to the initial value, with no occurrences.
  virtual void reset() = 0;

 protected:
  explicit Option(StringRef name) : name_(name), valueName_("value") {}
  virtual ~Option();
  // Derived classes register once fully built and leave before they are torn
  // down, so a parse never sees a half-made option.
  void addToRegistry();
  void removeFromRegistry();
  void apply(const desc &d) { description_ = std::string(d.text); }
  void apply(const value_desc &d) { valueName_ = std::string(d.text); }
  void apply(const alias_name &a) { alias_ = std::string(a.text); }
  virtual bool setValueFromText(StringRef text, bool hasValue, std::string &error) = 0;

  unsigned occurrences_ = 0;

 private:
  std::string name_;
  std::string description_;
  std::string valueName_;
  std::string alias_;
};

// An option of type bool (a flag: "--x", "--x=true", "--x=0") or std::string
// ("--x=v", "--x v"). One or two dashes work alike. Safe to create as a
// function-local static. Options sharing a name all receive its value.
template <typename T>
class opt final : public Option {
  static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::string>,
                "options are bool or std::string");

 public:
  template <typename... Modifiers>
  explicit opt(StringRef name, const Modifiers &...modifiers) : Option(name) {
    (applyModifier(modifiers), ...);
    initial_ = value_;
    addToRegistry();
  }
  ~opt() override { removeFromRegistry(); }

  const T &getValue() const { return value_; }
  operator const T &() const { return value_; }
  opt &operator=(const T &value) {
    value_ = value;
    return *this;
  }

  bool takesValue() const override { return !std::is_same_v<T, bool>; }
  void reset() override {
    value_ = initial_;
    occurrences_ = 0;
  }

 private:
  bool setValueFromText(StringRef text, bool hasValue, std::string &error) override {
    if constexpr (std::is_same_v<T, bool>) {
      return detail::parseFlagValue(getName(), text, hasValue, value_, error);
    } else {
      (void)hasValue;
      (void)error;
      value_ = std::string(text);
      return true;
    }
  }
  void applyModifier(const desc &d) { apply(d); }
  void applyModifier(const value_desc &d) { apply(d); }
  void applyModifier(const alias_name &a) { apply(a); }
  template <typename U>
  void applyModifier(const initializer<U> &i) {
    value_ = T(i.value);
  }

  T value_{};
  T initial_{};
};

// Fills the registered options from argv[1..argc). Accepts "--name" and
// "-name", "--name=value", and for string options "--name value"; a
// string option with a one-letter name also takes its value attached, as in
// "-ofile" (a longer option of that spelling wins). "-" alone is a
// positional (standard input); "--" makes every later argument a positional.
// Positionals go to positionals in order; when it is null they are an
// error. On failure returns false and sets errorMessage (when given), e.g.
// "unknown option '-foo=1'" (the argument as typed, with "; did you mean
// '--name'?" when a registered name is a near miss) or "option '--o'
// requires a value" (options named by their name with two dashes).
bool ParseCommandLineOptions(int argc, const char *const *argv,
                             std::vector<std::string> *positionals, std::string *errorMessage);

// "OVERVIEW: <overview>" (when not empty), then every registered option
// sorted by name, one a line, descriptions aligned:
//   --name=<value>  description
//   --flag          description
//   -o <file>       description (one-letter names)
//   -h, --help      description (an option with a cl::alias_name)
// Options named in `omit` are left out (a caller lists them elsewhere).
void printHelp(raw_ostream &os, StringRef overview, const std::vector<std::string> &omit = {});

// The registered options in the order they registered. The pointers stay
// valid while the options live.
std::vector<Option *> getRegisteredOptions();

// Every registered option back to its initial value, no occurrences.
void resetAllOptionsForTesting();

}  // namespace orvan::cl

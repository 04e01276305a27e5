// The names an output gives values, blocks and loop induction variables, and
// the scopes that make them restart per function and vanish after a loop.
// Shared by the outputs; what a name may look like in the output language is
// the output's to say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emit/indented_ostream.h"
#include "emit/value_name_map.h"
#include "orvan/dense_map.h"
#include "orvan/scoped_hash_table.h"
#include "vexil/ir/block.h"
#include "vexil/ir/value.h"

namespace vexil::emit {

// A name made here: a short prefix ("v", a loop letter, "label") and a
// number. The tables keep only the number (and the letter), eight bytes a
// value; a name is spelled where it is written, straight into the output.
class EmittedName {
 public:
  EmittedName(StringRef prefix, uint64_t number) : prefix_(prefix), number_(number) {}
  // A one-letter prefix, from a table of static letters.
  static EmittedName withLetter(char letter, uint64_t number);
  // A name taken from the input (names-from-source): the text alone.
  static EmittedName fromSource(StringRef text) { return EmittedName(text, kNoNumber); }
  StringRef prefix() const { return prefix_; }
  uint64_t number() const { return number_; }
  bool hasNumber() const { return number_ != kNoNumber; }
  std::string str() const;

  static constexpr uint64_t kNoNumber = ~uint64_t(0);

 private:
  StringRef prefix_;  // static text
  uint64_t number_;
};

inline raw_indented_ostream &operator<<(raw_indented_ostream &os, const EmittedName &name) {
  if (!name.hasNumber()) return os << name.prefix();
  return os.writeNumbered(name.prefix(), name.number());
}
// The name followed by suffix (no line end in either), as one piece when
// the name has a number.
inline raw_indented_ostream &writeNameThen(raw_indented_ostream &os, const EmittedName &name,
                                           StringRef suffix) {
  if (!name.hasNumber()) return os.writeInLine(name.prefix()).writeInLine(suffix);
  return os.writeNumberedInLine(name.prefix(), name.number(), suffix);
}
inline raw_ostream &operator<<(raw_ostream &os, const EmittedName &name) {
  if (!name.hasNumber()) return os << name.prefix();
  return os.writeNumbered(name.prefix(), name.number());
}

// A set of names (names-from-source). Our own table rather than the
// standard library's: the library's instantiations would be exported.
using NameSet = orvan::DenseMap<std::string_view, bool>;

// Whether a name from the input may stand in the output as written (a
// usable identifier, no keyword, not of the form of the table's own names).
using SourceNamePredicate = bool (*)(StringRef name);

// The names of one translation. Values are named v1, v2, ... and blocks
// label1, label2, ... in the innermost open scope; induction variables take
// a letter by loop depth (i, j, k, ...) and share the value count.
class NameTable {
 public:
  NameTable();
  NameTable(const NameTable &) = delete;
  NameTable &operator=(const NameTable &) = delete;

  // Names from the input: a value or block whose input name `isUsable`
  // accepts, that hides nothing of knownNames() and is not taken in the
  // function yet, keeps it. Off until called.
  void keepSourceNames(SourceNamePredicate isUsable) { sourceNamePredicate = isUsable; }
  // The output's own names that a kept name must not hide.
  NameSet &knownNames() { return knownNameSet; }

  // A name made before, the case of nearly every operand, is answered
  // here, inline.
  EmittedName getOrCreateName(Value value) {
    if (const uint64_t *code = valueNames.find(value)) return decodeValueName(*code);
    return createNameOnFirstUse(value);
  }
  // A fresh name for a value that has none yet; nothing if it has one.
  std::optional<EmittedName> createName(Value value) {
    if (!keepsSourceNames()) {
      uint64_t number = createOwnName(value);
      if (number == 0) return std::nullopt;
      return EmittedName(StringRef("v", 1), number);
    }
    return createNameKeepingSourceNames(value);
  }
  // Whether every name made is the table's own (no names from the input).
  bool makesOwnNamesOnly() const { return !keepsSourceNames(); }
  // createName where makesOwnNamesOnly(): the number of the fresh "v" name,
  // or 0 if the value has a name.
  uint64_t createOwnName(Value value) {
    uint64_t code = encodeName('v', valueCounter + 1);
    if (!valueNames.insertNew(value, code)) return 0;
    ++valueCounter;
    noteNameMade();
    return valueCounter;
  }
  // The number of value's "v" name, or 0 when it has no name or one of
  // another form: the lookup of nearly every operand, with nothing to
  // decode.
  uint64_t findOwnNumber(Value value) const {
    const uint64_t *code = valueNames.find(value);
    if (!code || static_cast<char>(*code >> kLetterShift) != 'v') return 0;
    return *code & ((uint64_t(1) << kLetterShift) - 1);
  }
  EmittedName getOrCreateName(Block &block);
  EmittedName getOrCreateInductionVarName(Value value);
  bool hasValueName(Value value) const { return valueNames.contains(value); }
  // The name made before for value, if any: hasValueName and
  // getOrCreateName with one lookup.
  std::optional<EmittedName> findName(Value value) const {
    if (const uint64_t *code = valueNames.find(value)) return decodeValueName(*code);
    return std::nullopt;
  }
  bool hasBlockName(Block &block) const { return blockNames.contains(&block); }

  // The bindings made inside a scope, dropped when it closes.
  class Scope {
   public:
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

   protected:
    explicit Scope(NameTable &table)
        : valueMark(table.valueNames.openScope()), blockScope(table.blockNames), table(table) {}
    ~Scope() { table.valueNames.closeScope(valueMark); }
    size_t valueMark;
    orvan::ScopedHashTableScope<Block *, int64_t> blockScope;
    NameTable &table;
  };

  // The name scope of a counting loop's body.
  class LoopScope : public Scope {
   public:
    explicit LoopScope(NameTable &table);
    ~LoopScope();
  };

  // The name scope of a function: names restart at v1 and label1.
  class FunctionScope : public Scope {
   public:
    explicit FunctionScope(NameTable &table);
    ~FunctionScope();
  };

 private:
  bool keepsSourceNames() const { return sourceNamePredicate != nullptr; }
  EmittedName createNameOnFirstUse(Value value);
  std::optional<EmittedName> createNameKeepingSourceNames(Value value);
  // A name's code: its letter in the top byte, its number below.
  static constexpr unsigned kLetterShift = 56;
  static uint64_t encodeName(char letter, int64_t number) {
    return static_cast<uint64_t>(static_cast<unsigned char>(letter)) << kLetterShift |
           static_cast<uint64_t>(number);
  }
  // A name taken from the input carries this in its letter byte.
  static constexpr char kSourceNameTag = 1;
  // Records a name just made outside any function.
  void noteNameMade() {
    if (functionDepth == 0) outerNameCount = valueCounter;
  }
  // The table code of the value's own name when it may be used here (and
  // reserves it in the function); nothing otherwise.
  std::optional<uint64_t> takeSourceName(Value value);
  // The same for a block's label: the label-table number (negative) of its
  // name, or nothing.
  std::optional<int64_t> takeSourceLabel(Block &block);
  EmittedName decodeValueName(uint64_t code) const {
    char letter = static_cast<char>(code >> kLetterShift);
    uint64_t number = code & ((uint64_t(1) << kLetterShift) - 1);
    if (letter == 'v') return EmittedName(StringRef("v", 1), number);
    if (letter == kSourceNameTag) return EmittedName::fromSource(sourceNameTexts[number]);
    return EmittedName::withLetter(letter, number);
  }
  EmittedName decodeLabel(int64_t number) const;
  // The index in sourceNameTexts of `name`, reserved in the innermost
  // function, if it is a usable name that clashes with nothing there.
  std::optional<size_t> reserveSourceName(StringRef name, bool label);
  void openSourceNameScope();
  void closeSourceNameScope();

  // A value's name: its letter in the top byte, its number below.
  ValueNameMap valueNames;
  // A block's label number.
  orvan::ScopedHashTable<Block *, int64_t> blockNames;
  orvan::ScopedHashTableScope<Block *, int64_t> outermostBlockScope;
  std::vector<int64_t> labelCounters;
  uint64_t loopDepth = 0;
  uint32_t valueCounter = 0;
  // Function scopes open, innermost last: a prototype or a method met inside
  // a function body opens one within the enclosing function's.
  uint32_t functionDepth = 0;
  // The highest number given to a name made outside any function (a
  // constant at module level, a data member of a class). Such names stay
  // visible in every later function, which numbers its own above them.
  uint32_t outerNameCount = 0;

  // Names from the input. Text that the tables refer to by index, the names
  // nothing kept may hide, and per open function the value names and the
  // labels taken in it (never released before the function ends, so that a
  // name stays unique in its function).
  SourceNamePredicate sourceNamePredicate = nullptr;
  std::vector<StringRef> sourceNameTexts;
  NameSet knownNameSet;
  std::vector<NameSet> sourceValueNameSets;
  std::vector<NameSet> sourceLabelSets;
};

}  // namespace vexil::emit

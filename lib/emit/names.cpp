// The names of values, blocks and loop induction variables, and the scopes
// that make them restart per function and vanish after a loop.
#include "emit/names.h"

namespace vexil::emit {

EmittedName EmittedName::withLetter(char letter, uint64_t number) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  if (letter < 'a' || letter > 'z') letter = 'v';
  return EmittedName(StringRef(&kLetters[letter - 'a'], 1), number);
}

std::string EmittedName::str() const {
  std::string text;
  orvan::raw_string_ostream os(text);
  os << *this;
  return text;
}

NameTable::NameTable() : outermostBlockScope(blockNames), labelCounters{0} {}

namespace {
EmittedName decodeName(uint64_t code) {
  return EmittedName::withLetter(static_cast<char>(code >> 56), code & ((uint64_t(1) << 56) - 1));
}
}  // namespace

// The value has no name yet (getOrCreateName looked).
EmittedName NameTable::createNameOnFirstUse(Value value) {
  if (keepsSourceNames())
    if (std::optional<uint64_t> code = takeSourceName(value)) {
      valueNames.insertNew(value, *code);
      return decodeValueName(*code);
    }
  uint64_t code = encodeName('v', ++valueCounter);
  valueNames.insertNew(value, code);
  noteNameMade();
  return decodeName(code);
}

std::optional<EmittedName> NameTable::createNameKeepingSourceNames(Value value) {
  if (!valueNames.contains(value))
    if (std::optional<uint64_t> code = takeSourceName(value)) {
      valueNames.insertNew(value, *code);
      return decodeValueName(*code);
    }
  uint64_t code = encodeName('v', valueCounter + 1);
  if (!valueNames.insertNew(value, code)) return std::nullopt;
  ++valueCounter;
  noteNameMade();
  return decodeName(code);
}

EmittedName NameTable::getOrCreateName(Block &block) {
  if (const int64_t *number = blockNames.lookupPtr(&block)) return decodeLabel(*number);
  if (keepsSourceNames())
    if (std::optional<int64_t> number = takeSourceLabel(block))
      return decodeLabel(blockNames.insert(&block, *number));
  int64_t &counter = labelCounters.back();
  ++counter;
  return EmittedName("label", static_cast<uint64_t>(blockNames.insert(&block, counter)));
}

EmittedName NameTable::getOrCreateInductionVarName(Value value) {
  if (const uint64_t *code = valueNames.find(value)) return decodeValueName(*code);
  if (keepsSourceNames())
    if (std::optional<uint64_t> code = takeSourceName(value)) {
      valueNames.insertNew(value, *code);
      return decodeValueName(*code);
    }
  ++valueCounter;
  // Loop variables read as i, j, k, ... by depth. Loops deeper than 't' all
  // take 'u': the next letter, 'v', would look like a value name.
  char letter = loopDepth <= 11 ? static_cast<char>('i' + loopDepth) : 'u';
  uint64_t code = encodeName(letter, valueCounter);
  valueNames.insertNew(value, code);
  noteNameMade();
  return decodeName(code);
}

// Labels continue the enclosing count inside the scope, and the enclosing
// count resumes untouched after it: the pushed copy absorbs the increments.
NameTable::LoopScope::LoopScope(NameTable &table) : Scope(table) {
  table.labelCounters.push_back(table.labelCounters.back());
  ++table.loopDepth;
}

NameTable::LoopScope::~LoopScope() {
  --table.loopDepth;
  table.labelCounters.pop_back();
}

NameTable::FunctionScope::FunctionScope(NameTable &table) : Scope(table) {
  table.labelCounters.push_back(table.labelCounters.back());
  // Value numbers restart per top-level function, from v1 unless names were
  // made outside functions before it: those stay visible in the function,
  // which numbers above them so as not to hide them. The counter is not
  // restored on exit, since names made after the function continue from
  // wherever it stopped. A function scope inside another function (a
  // prototype or a local class's method in its body) continues the enclosing
  // count instead: restarting would hand out the enclosing function's names
  // again, and the C text would declare them a second time.
  if (table.functionDepth++ == 0) table.valueCounter = table.outerNameCount;
  table.openSourceNameScope();
}

NameTable::FunctionScope::~FunctionScope() {
  table.closeSourceNameScope();
  --table.functionDepth;
  table.labelCounters.pop_back();
}

// Names from the input sit in the same tables as the table's own: a value's
// code carries kSourceNameTag in its letter byte and the name's index below;
// a block's number is the index, negated, less one.

std::optional<uint64_t> NameTable::takeSourceName(Value value) {
  if (!value.hasName()) return std::nullopt;
  std::optional<size_t> index = reserveSourceName(value.getName(), /*label=*/false);
  if (!index) return std::nullopt;
  return encodeName(kSourceNameTag, static_cast<int64_t>(*index));
}

std::optional<int64_t> NameTable::takeSourceLabel(Block &block) {
  std::optional<size_t> index = reserveSourceName(block.getName(), /*label=*/true);
  if (!index) return std::nullopt;
  return -static_cast<int64_t>(*index) - 1;
}

EmittedName NameTable::decodeLabel(int64_t number) const {
  if (number < 0)
    return EmittedName::fromSource(sourceNameTexts[static_cast<size_t>(-(number + 1))]);
  return EmittedName("label", static_cast<uint64_t>(number));
}

void NameTable::openSourceNameScope() {
  if (!keepsSourceNames()) return;
  sourceValueNameSets.emplace_back();
  sourceLabelSets.emplace_back();
}

void NameTable::closeSourceNameScope() {
  if (!keepsSourceNames()) return;
  sourceValueNameSets.pop_back();
  sourceLabelSets.pop_back();
}

std::optional<size_t> NameTable::reserveSourceName(StringRef nameRef, bool label) {
  // Outside a function a name would be a global of the output: only the
  // table's own names go there.
  auto &sets = label ? sourceLabelSets : sourceValueNameSets;
  if (sets.empty() || nameRef.empty() || !sourceNamePredicate(nameRef)) return std::nullopt;
  std::string_view name(nameRef.data(), nameRef.size());
  if (knownNameSet.count(name)) return std::nullopt;
  // Taken in this function, or in a function around it (a declaration
  // inside a body).
  for (const auto &taken : sets)
    if (taken.count(name)) return std::nullopt;
  sets.back().tryEmplace(name);
  sourceNameTexts.push_back(nameRef);
  return sourceNameTexts.size() - 1;
}

}  // namespace vexil::emit

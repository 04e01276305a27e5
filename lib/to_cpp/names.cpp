// The C names of values, blocks and loop induction variables, and the scopes
// that make them restart per function and vanish after a loop.
#include <charconv>

#include "cpp_emitter.h"

namespace vexil::emitc {

EmittedName::EmittedName(StringRef prefix, int64_t number) {
  size_t n = prefix.size() < kCapacity ? prefix.size() : kCapacity;
  for (size_t k = 0; k < n; ++k) text_[k] = prefix[k];
  char *end = std::to_chars(text_ + n, text_ + kCapacity, number).ptr;
  size_ = static_cast<uint8_t>(end - text_);
}

namespace {
constexpr unsigned kLetterShift = 56;
uint64_t encodeName(char letter, int64_t number) {
  return static_cast<uint64_t>(static_cast<unsigned char>(letter)) << kLetterShift |
         static_cast<uint64_t>(number);
}
EmittedName decodeName(uint64_t code) {
  char letter = static_cast<char>(code >> kLetterShift);
  return EmittedName(StringRef(&letter, 1),
                     static_cast<int64_t>(code & ((uint64_t(1) << kLetterShift) - 1)));
}
}  // namespace

EmittedName CppEmitter::getOrCreateName(Value value) {
  if (const uint64_t *code = valueNames.lookupPtr(value)) return decodeName(*code);
  return decodeName(valueNames.insert(value, encodeName('v', ++valueCounter)));
}

std::optional<EmittedName> CppEmitter::createName(Value value) {
  uint64_t code = encodeName('v', valueCounter + 1);
  if (!valueNames.insertNew(value, code)) return std::nullopt;
  ++valueCounter;
  return decodeName(code);
}

EmittedName CppEmitter::getOrCreateName(Block &block) {
  if (const int64_t *number = blockNames.lookupPtr(&block)) return EmittedName("label", *number);
  int64_t &counter = labelCounters.back();
  ++counter;
  return EmittedName("label", blockNames.insert(&block, counter));
}

EmittedName CppEmitter::getOrCreateInductionVarName(Value value) {
  if (const uint64_t *code = valueNames.lookupPtr(value)) return decodeName(*code);
  ++valueCounter;
  // Loop variables read as i, j, k, ... by depth. Loops deeper than 't' all
  // take 'u': the next letter, 'v', would look like a value name.
  char letter = loopDepth <= 11 ? static_cast<char>('i' + loopDepth) : 'u';
  return decodeName(valueNames.insert(value, encodeName(letter, valueCounter)));
}

// Labels continue the enclosing count inside the scope, and the enclosing
// count resumes untouched after it: the pushed copy absorbs the increments.
CppEmitter::LoopScope::LoopScope(CppEmitter &emitter)
    : valueScope(emitter.valueNames), blockScope(emitter.blockNames), emitter(emitter) {
  emitter.labelCounters.push_back(emitter.labelCounters.back());
  ++emitter.loopDepth;
}

CppEmitter::LoopScope::~LoopScope() {
  --emitter.loopDepth;
  emitter.labelCounters.pop_back();
}

FunctionNameScope::FunctionNameScope(CppEmitter &emitter)
    : valueScope(emitter.valueNames), blockScope(emitter.blockNames), emitter(emitter) {
  emitter.labelCounters.push_back(emitter.labelCounters.back());
  // Value numbers restart per function; the counter is not restored on exit,
  // since names made after the function continue from wherever it stopped.
  emitter.valueCounter = 0;
}

FunctionNameScope::~FunctionNameScope() { emitter.labelCounters.pop_back(); }

}  // namespace vexil::emitc

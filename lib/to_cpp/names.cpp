// The C names of values, blocks and loop induction variables, and the scopes
// that make them restart per function and vanish after a loop.
#include <charconv>

#include "cpp_emitter.h"

namespace vexil::emitc {

EmittedName::EmittedName(StringRef prefix, int64_t number) {
  size_t n = prefix.size() < kCapacity ? prefix.size() : kCapacity;
  for (size_t i = 0; i < n; ++i) text_[i] = prefix[i];
  char *end = std::to_chars(text_ + n, text_ + kCapacity, number).ptr;
  size_ = static_cast<uint8_t>(end - text_);
}

StringRef CppEmitter::getOrCreateName(Value value) {
  if (const EmittedName *name = valueNames.lookupPtr(value)) return name->str();
  return valueNames.insert(value, EmittedName("v", ++valueCounter)).str();
}

std::optional<StringRef> CppEmitter::createName(Value value) {
  EmittedName *name = valueNames.insertNew(value, EmittedName());
  if (!name) return std::nullopt;
  *name = EmittedName("v", ++valueCounter);
  return name->str();
}

StringRef CppEmitter::getOrCreateName(Block &block) {
  if (const EmittedName *name = blockNames.lookupPtr(&block)) return name->str();
  int64_t &counter = labelCounters.back();
  ++counter;
  return blockNames.insert(&block, EmittedName("label", counter)).str();
}

StringRef CppEmitter::getOrCreateInductionVarName(Value value) {
  if (const EmittedName *name = valueNames.lookupPtr(value)) return name->str();
  ++valueCounter;
  // Loop variables read as i, j, k, ... by depth. Loops deeper than 't' all
  // take 'u': the next letter, 'v', would look like a value name.
  char letter = loopDepth <= 11 ? static_cast<char>('i' + loopDepth) : 'u';
  return valueNames.insert(value, EmittedName(StringRef(&letter, 1), valueCounter)).str();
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

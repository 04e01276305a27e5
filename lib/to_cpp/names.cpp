// The C names of values, blocks and loop induction variables, and the scopes
// that make them restart per function and vanish after a loop.
#include <charconv>

#include "cpp_emitter.h"
#include "orvan/format.h"

namespace vexil::emitc {

namespace {
// "v" and the number: made for every value, so built in place rather than
// through format().
std::string makeValueName(int64_t number) {
  char text[24] = {'v'};
  char *end = std::to_chars(text + 1, text + sizeof text, number).ptr;
  return std::string(text, end);
}
}  // namespace

StringRef CppEmitter::getOrCreateName(Value value) {
  if (const std::string *name = valueNames.lookupPtr(value)) return *name;
  return valueNames.insert(value, makeValueName(++valueCounter));
}

std::optional<StringRef> CppEmitter::createName(Value value) {
  std::string *name = valueNames.insertNew(value, std::string());
  if (!name) return std::nullopt;
  *name = makeValueName(++valueCounter);
  return StringRef(*name);
}

StringRef CppEmitter::getOrCreateName(Block &block) {
  if (const std::string *name = blockNames.lookupPtr(&block)) return *name;
  int64_t &counter = labelCounters.back();
  ++counter;
  blockNames.insert(&block, orvan::format("label{0}", counter));
  return *blockNames.lookupPtr(&block);
}

StringRef CppEmitter::getOrCreateInductionVarName(Value value) {
  if (const std::string *name = valueNames.lookupPtr(value)) return *name;
  ++valueCounter;
  // Loop variables read as i, j, k, ... by depth. Loops deeper than 't' all
  // take 'u': the next letter, 'v', would look like a value name.
  std::string name = loopDepth <= 11
                         ? orvan::format("{0}{1}", static_cast<char>('i' + loopDepth), valueCounter)
                         : orvan::format("u{0}", valueCounter);
  valueNames.insert(value, std::move(name));
  return *valueNames.lookupPtr(value);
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

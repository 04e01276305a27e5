// The translation registry: named translations from IR to text that a driver
// offers on its command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vexil/ir/dialect.h"
#include "vexil/ir/operation.h"

namespace vexil {

using TranslateFromVEXILFunction = std::function<LogicalResult(Operation *, raw_ostream &)>;
using DialectRegistrationFunction = std::function<void(DialectRegistry &)>;

struct Translation {
  std::string name;
  std::string description;
  TranslateFromVEXILFunction function;
  DialectRegistrationFunction registerDialects;
};

// Registers a translation when constructed. A second translation under a
// name already taken is ignored.
struct TranslateFromVEXILRegistration {
  TranslateFromVEXILRegistration(StringRef name, StringRef description,
                                 TranslateFromVEXILFunction function,
                                 DialectRegistrationFunction registerDialects = {});
};

// The registered translations, sorted by name.
std::vector<const Translation *> getRegisteredTranslations();
const Translation *lookupTranslation(StringRef name);

}  // namespace vexil

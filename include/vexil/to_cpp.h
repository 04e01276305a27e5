// Translation of IR in the emitc, func and cf dialects to C and C++ text.
#pragma once

#include "orvan/logical_result.h"
#include "orvan/raw_ostream.h"
#include "orvan/string_ref.h"

#define VEXIL_TO_CPP_EXPORT __attribute__((visibility("default")))

namespace vexil {

class Operation;

// Registers the "vexil-to-cpp" translation and its command-line options
// "declare-variables-at-top" and "file-id".
VEXIL_TO_CPP_EXPORT void registerToCppTranslation();

namespace emitc {

// Writes the C/C++ text of `op` (as a rule a module) to `os`. With
// declareVariablesAtTop every function declares all its variables first;
// only the bodies of emitc.file operations whose id equals fileId are
// written. On failure a diagnostic has been reported and `os` holds the text
// written up to the failing point.
VEXIL_TO_CPP_EXPORT orvan::LogicalResult translateToCpp(Operation *op, orvan::raw_ostream &os,
                                                        bool declareVariablesAtTop = false,
                                                        orvan::StringRef fileId = {});

}  // namespace emitc
}  // namespace vexil

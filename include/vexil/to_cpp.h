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
// written. `op` is verified first, so any IR may be passed. On failure a
// diagnostic has been reported (except for a null `op`, which has no
// context to report through) and `os` holds the text written up to the
// failing point.
VEXIL_TO_CPP_EXPORT orvan::LogicalResult translateToCpp(Operation *op, orvan::raw_ostream &os,
                                                        bool declareVariablesAtTop = false,
                                                        orvan::StringRef fileId = {});

// translateToCpp without verifying first, for a caller that has just
// verified `op` (vexil::verify succeeded and the IR has not changed since):
// on IR that fails to verify its behaviour is undefined. The registered
// "vexil-to-cpp" translation uses it, as drivers verify before they
// translate.
VEXIL_TO_CPP_EXPORT orvan::LogicalResult translateVerifiedToCpp(Operation *op,
                                                                orvan::raw_ostream &os,
                                                                bool declareVariablesAtTop = false,
                                                                orvan::StringRef fileId = {});

}  // namespace emitc
}  // namespace vexil

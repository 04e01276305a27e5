// Reading the input and writing the output so that a failed run never
// destroys an earlier output file.
#pragma once

#include <string>

#include "orvan/string_ref.h"

namespace vexil::tool {

using orvan::StringRef;

// Reads a whole file, or standard input for "-", byte for byte. On failure
// returns false with a message such as "cannot read 'x.vx': No such file or
// directory".
bool readInput(const std::string &path, std::string &text, std::string &error);

// Writes text to standard output for "-". A regular file (or a new one) is
// written to a temporary file beside it and renamed over it, so it is
// replaced whole or not at all; devices and pipes are written in place.
bool writeOutput(const std::string &path, StringRef text, std::string &error);

}  // namespace vexil::tool

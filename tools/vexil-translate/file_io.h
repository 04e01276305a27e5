// Reading the input and writing the output so that a failed run never
// destroys an earlier output file.
#pragma once

#include <string>

#include "orvan/string_ref.h"

namespace vexil::tool {

using orvan::StringRef;

// The bytes of the input: a read-only mapping of a large regular file, which
// costs neither a copy nor fresh memory, or else a copy in memory (standard
// input, pipes, small files).
class InputText {
 public:
  InputText() = default;
  InputText(InputText &&other) noexcept;
  InputText &operator=(InputText &&other) noexcept;
  InputText(const InputText &) = delete;
  InputText &operator=(const InputText &) = delete;
  ~InputText();

  StringRef str() const { return mapped_ ? StringRef(mapped_, mappedSize_) : StringRef(copy_); }
  // Lets the system take back the pages of a mapped input that lie wholly
  // before p, text the caller has read: a long file then does not stay in
  // memory whole while it is translated piece by piece. The text stays
  // readable; a later read of those bytes (a diagnostic quoting an earlier
  // line, a whole-file parse after a declined piecewise one) reads them from
  // the file again. Does nothing for a copy, or for less than a step of text.
  void releaseBefore(const char *p) const;

 private:
  friend bool readInput(const std::string &path, InputText &text, std::string &error);
  void unmap();

  std::string copy_;
  const char *mapped_ = nullptr;
  size_t mappedSize_ = 0;
  mutable size_t released_ = 0;  // bytes from the start already given back
};

// Reads a whole file, or standard input for "-", byte for byte. On failure
// returns false with a message such as "cannot read 'x.vx': No such file or
// directory".
bool readInput(const std::string &path, InputText &text, std::string &error);

// Writes text to standard output for "-". A regular file (or a new one) is
// written to a temporary file beside it and renamed over it, so it is
// replaced whole or not at all; devices and pipes are written in place. A
// symbolic link is written through: the file it leads to is replaced, or
// created when the link dangles. SIGINT, SIGTERM or SIGHUP while the
// temporary file exists removes it before the process ends as the signal
// would end it; SIGKILL cannot be caught, and leaves it behind.
bool writeOutput(const std::string &path, StringRef text, std::string &error);

// False, with a message, when the output path names the input file: the
// same path, a hard link or a symbolic link to it. Standard input and
// output ("-") are never the same file in this sense.
bool checkOutputIsNotInput(const std::string &inputPath, const std::string &outputPath,
                           std::string &error);

}  // namespace vexil::tool

// Source locations: a file name, a line and a column, all counted from 1.
#pragma once

#include <cstdint>
#include <string>

#include "orvan/string_ref.h"

namespace vexil {

using orvan::StringRef;
class Context;

// One per distinct file name, owned by the context.
struct FileInfo {
  Context *context;
  std::string name;
};

class Location {
 public:
  Location() = default;
  Location(const FileInfo *file, uint32_t line, uint32_t column)
      : file_(file), line_(line), column_(column) {}

  // A location with an empty file name and line and column 0.
  static Location unknown(Context *context);

  bool isUnknown() const { return line_ == 0; }
  StringRef getFilename() const { return file_ ? StringRef(file_->name) : StringRef(); }
  uint32_t getLine() const { return line_; }
  uint32_t getColumn() const { return column_; }
  Context *getContext() const { return file_ ? file_->context : nullptr; }
  bool operator==(const Location &o) const {
    return file_ == o.file_ && line_ == o.line_ && column_ == o.column_;
  }

 private:
  const FileInfo *file_ = nullptr;
  uint32_t line_ = 0;
  uint32_t column_ = 0;
};

}  // namespace vexil

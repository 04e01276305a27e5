// Dialects and the registry through which translations name the dialects
// they need.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vexil/ir/context.h"

namespace vexil {

class DialectRegistry {
 public:
  using Loader = std::function<void(Context &)>;
  // Records a dialect under its name; a name given twice keeps its first
  // loader.
  void insert(StringRef name, Loader loader);
  template <typename DialectT>
  void insert() {
    insert(DialectT::getDialectNamespace(),
           [](Context &ctx) { ctx.loadDialect(DialectT::getDialectNamespace()); });
  }
  std::vector<std::string> getDialectNames() const;
  void loadInto(Context &ctx) const;

 private:
  std::vector<std::pair<std::string, Loader>> entries_;
};

}  // namespace vexil

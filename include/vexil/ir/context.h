// The context owns the uniqued types, the attributes, interned names, file
// names, the loaded dialects and the diagnostic handler.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexil/ir/diagnostics.h"
#include "vexil/ir/location.h"

namespace vexil {

class DialectRegistry;

namespace detail {
struct ContextImpl;
// Reaches the context's storage, for the IR core's own sources only
// (lib/ir/storage.h).
struct ContextAccess;
}  // namespace detail

class Context {
 public:
  Context();
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  // Dialects. "builtin" is always loaded.
  void loadDialect(StringRef name);
  bool isDialectLoaded(StringRef name) const;
  // Loads every dialect of the operation table: builtin, func, cf and emitc
  // (defined with the table, lib/dialects/op_table.cpp).
  void loadAllDialects();
  // Loads every dialect of the registry.
  void loadDialects(const DialectRegistry &registry);
  std::vector<std::string> getLoadedDialects() const;

  // Whether the parser keeps operations of unknown dialects as generic ones.
  void allowUnregisteredOps(bool allow) { allowUnregistered_ = allow; }
  bool allowsUnregisteredOps() const { return allowUnregistered_; }

  // A stable copy of s, the same view for equal strings.
  StringRef intern(StringRef s);
  // A copy of s ended by a NUL that lives as long as the context, without
  // looking for an equal one (names of values: many, short, rarely shared).
  const char *saveName(StringRef s);
  const FileInfo *getFile(StringRef name);
  Location getLocation(StringRef file, uint32_t line, uint32_t column) {
    return Location(getFile(file), line, column);
  }

  // Diagnostics. The default handler prints to stderr, one whole
  // diagnostic at a time even when contexts on several threads report at
  // once. The count of errors may be read and raised from several threads;
  // a handler set here is called on the thread that reports.
  DiagnosticHandler setDiagnosticHandler(DiagnosticHandler handler);
  void emitDiagnostic(const Diagnostic &diag);
  // How many errors have been reported since the context was made.
  uint64_t getNumErrors() const { return numErrors_.load(std::memory_order_relaxed); }

 private:
  friend struct detail::ContextAccess;
  std::unique_ptr<detail::ContextImpl> impl_;
  DiagnosticHandler handler_;
  std::atomic<uint64_t> numErrors_ = 0;
  bool allowUnregistered_ = false;
};

}  // namespace vexil

// The context: interning, file names, dialect loading and the diagnostic
// handler.
#include "vexil/ir/context.h"

#include <cstring>
#include <mutex>
#include <string>

#include "orvan/raw_ostream.h"
#include "storage.h"
#include "vexil/ir/dialect.h"

namespace vexil {

Context::Context() : impl_(std::make_unique<detail::ContextImpl>()) {
  impl_->loadedDialects.insert("builtin");
}

Context::~Context() = default;

void Context::loadDialect(StringRef name) { impl_->loadedDialects.emplace(name); }

bool Context::isDialectLoaded(StringRef name) const {
  return impl_->loadedDialects.count(std::string(name)) != 0;
}

void Context::loadDialects(const DialectRegistry &registry) { registry.loadInto(*this); }

std::vector<std::string> Context::getLoadedDialects() const {
  return {impl_->loadedDialects.begin(), impl_->loadedDialects.end()};
}

// Looked up before inserting: most names asked for are already there, and
// emplace would make (and free) a node for each of them.
StringRef Context::intern(StringRef s) {
  detail::ContextImpl &impl = *impl_;
  StringRef &byAddress = impl.internedByAddress[impl.internedByAddressSlot(s.data())];
  if (byAddress.data() == s.data() && byAddress.size() == s.size() && s.data()) return byAddress;
  StringRef stable;
  if (const StringRef *found = impl.interned.find(s)) {
    stable = *found;
  } else {
    stable = impl.internedText.emplace_back(s);
    impl.interned[stable] = stable;
  }
  impl.internedByAddress[impl.internedByAddressSlot(stable.data())] = stable;
  return stable;
}

namespace {
constexpr size_t kNameChunk = 64 * 1024;

// Chunks are not zeroed: every byte handed out is written first.

[[gnu::noinline]] const char *saveLongName(detail::ContextImpl &impl, StringRef s) {
  size_t size = s.size() + 1;
  char *copy;
  if (size > kNameChunk / 8) {
    // A long name gets storage of its own, so that it wastes no chunk.
    impl.nameChunks.push_back(std::make_unique_for_overwrite<char[]>(size));
    copy = impl.nameChunks.back().get();
  } else {
    if (size > impl.nameRoom) {
      impl.nameChunks.push_back(std::make_unique_for_overwrite<char[]>(kNameChunk));
      impl.nameCursor = impl.nameChunks.back().get();
      impl.nameRoom = kNameChunk;
    }
    copy = impl.nameCursor;
    impl.nameCursor += size;
    impl.nameRoom -= size;
  }
  std::memcpy(copy, s.data(), s.size());
  copy[s.size()] = '\0';
  return copy;
}
}  // namespace

// Nearly every name is short and fits the current chunk: it is copied by a
// few moves rather than a call.
const char *Context::saveName(StringRef s) {
  detail::ContextImpl &impl = *impl_;
  size_t size = s.size();
  if (size >= 16 || size >= impl.nameRoom) [[unlikely]]
    return saveLongName(impl, s);
  char *copy = impl.nameCursor;
  detail::copyShortName(s.data(), size, copy);
  copy[size] = '\0';
  impl.nameCursor += size + 1;
  impl.nameRoom -= size + 1;
  return copy;
}

const FileInfo *Context::getFile(StringRef name) {
  auto it = impl_->files.find(name);
  if (it != impl_->files.end()) return it->second.get();
  auto file = std::make_unique<FileInfo>(FileInfo{this, std::string(name)});
  return impl_->files.emplace(std::string(name), std::move(file)).first->second.get();
}

Location Location::unknown(Context *context) { return Location(context->getFile(""), 0, 0); }

DiagnosticHandler Context::setDiagnosticHandler(DiagnosticHandler handler) {
  DiagnosticHandler old = std::move(handler_);
  handler_ = std::move(handler);
  return old;
}

void Context::emitDiagnostic(const Diagnostic &diag) {
  if (diag.severity == DiagnosticSeverity::Error)
    numErrors_.fetch_add(1, std::memory_order_relaxed);
  if (handler_) {
    handler_(diag);
    return;
  }
  // The error stream is the process's: the text is made first and written
  // whole under a lock, so that threads reporting at once neither race on
  // the stream nor interleave their lines.
  std::string text;
  orvan::raw_string_ostream os(text);
  printDiagnostic(os, diag);
  os << "\n";
  os.flush();
  static std::mutex errorStreamLock;
  std::lock_guard<std::mutex> lock(errorStreamLock);
  orvan::errs() << text;
}

void DialectRegistry::insert(StringRef name, Loader loader) {
  for (auto &entry : entries_)
    if (entry.first == name) return;
  entries_.emplace_back(std::string(name), std::move(loader));
}

std::vector<std::string> DialectRegistry::getDialectNames() const {
  std::vector<std::string> names;
  for (auto &entry : entries_) names.push_back(entry.first);
  return names;
}

void DialectRegistry::loadInto(Context &ctx) const {
  for (auto &entry : entries_) entry.second(ctx);
}

}  // namespace vexil

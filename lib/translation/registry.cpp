// The process-wide table of named translations that drivers offer as flags.
#include <map>
#include <mutex>

#include "vexil/translation.h"

namespace vexil {

namespace {

// Made on first use, so registrations from static objects of any library
// find it built. A map keeps the names sorted and the entries at stable
// addresses, as the pointers handed out must stay valid.
struct Registry {
  std::mutex mutex;
  std::map<std::string, Translation, std::less<>> translations;
};

Registry &registry() {
  static Registry r;
  return r;
}

}  // namespace

TranslateFromVEXILRegistration::TranslateFromVEXILRegistration(
    StringRef name, StringRef description, TranslateFromVEXILFunction function,
    DialectRegistrationFunction registerDialects) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The first registration wins so that a library registered twice (once
  // from a static, once by an explicit call) keeps one consistent entry.
  if (r.translations.find(name) != r.translations.end()) return;
  Translation t{std::string(name), std::string(description), std::move(function),
                std::move(registerDialects)};
  r.translations.emplace(t.name, std::move(t));
}

std::vector<const Translation *> getRegisteredTranslations() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<const Translation *> result;
  result.reserve(r.translations.size());
  for (const auto &entry : r.translations) result.push_back(&entry.second);
  return result;
}

const Translation *lookupTranslation(StringRef name) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.translations.find(name);
  return it == r.translations.end() ? nullptr : &it->second;
}

}  // namespace vexil

// Fuzzes the parser alone: any bytes give a module or one diagnostic, under
// both settings of unregistered operations.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  for (bool allowUnregistered : {false, true}) {
    vexil::fuzz::FuzzSession session(allowUnregistered);
    session.parse(text);
  }
  return 0;
}

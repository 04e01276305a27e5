// Contexts on separate threads: each thread parses, verifies and translates
// a module of its own, and reports errors through the default handler, at
// the same time as the others. Built and run under ThreadSanitizer by
// scripts/tsan-test.sh; any race it sees fails the run.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvan/raw_ostream.h"
#include "vexil/ir/ir.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

namespace {

const char *kProgram = R"(
emitc.include {include = "stdint.h", is_standard_include}
emitc.global {sym_name = "table", type = !emitc.array<3xi32>, initial_value = dense<[1, 2, 3]> : tensor<3xi32>}
emitc.func {sym_name = "sum", function_type = (i32, i32) -> i32} ({
^entry(%a: i32, %b: i32):
  %c = emitc.add(%a, %b) : i32
  %t = emitc.get_global {name = @table} : !emitc.array<3xi32>
  emitc.return(%c)
})
)";

const char *kBroken = R"(
emitc.func {sym_name = "f", function_type = () -> i32} ({
  emitc.return(%missing)
})
)";

std::string translate(bool broken, bool atTop) {
  Context ctx;
  ctx.loadAllDialects();
  OwningOpRef<ModuleOp> module = parseSourceString(broken ? kBroken : kProgram, "threads.vx", &ctx);
  if (!module) return "<parse failed>";
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(module->getOperation(), os, atTop))) return "<failed>";
  os.flush();
  return text;
}

}  // namespace

int main() {
  constexpr int kThreads = 4, kRounds = 50;
  const std::string expected[2] = {translate(false, false), translate(false, true)};
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        bool atTop = (round + t) % 2 == 1;
        if (translate(false, atTop) != expected[atTop]) ++mismatches;
        // The default handler writes to the shared error stream.
        if (round % 10 == 0 && translate(true, atTop) != "<parse failed>") ++mismatches;
      }
    });
  for (std::thread &thread : threads) thread.join();

  // One context shared by threads that only report: the count of errors
  // stays exact.
  Context shared;
  Location loc = shared.getLocation("shared.vx", 1, 1);
  std::mutex lock;
  size_t handled = 0;
  shared.setDiagnosticHandler([&](const Diagnostic &) {
    std::lock_guard<std::mutex> guard(lock);
    ++handled;
  });
  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) emitError(loc, "reported");
    });
  for (std::thread &thread : threads) thread.join();

  bool ok =
      mismatches == 0 && shared.getNumErrors() == kThreads * 1000u && handled == kThreads * 1000u;
  std::printf("%s: %d mismatching translations, %llu errors counted of %d\n", ok ? "ok" : "FAILED",
              mismatches.load(), static_cast<unsigned long long>(shared.getNumErrors()),
              kThreads * 1000);
  return ok ? 0 : 1;
}

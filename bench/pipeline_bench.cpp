// Benchmarks of the translation pipeline: parse, verify and emit, each alone
// and all together, on generated modules of 10^3 to 10^6 operations of every
// shape gen_vexil.py knows; and the floor that emitting is measured against.
//
//   vexil-bench [google benchmark flags]    the benchmarks
//   vexil-bench --floor FILE [--runs N]     one JSON line for FILE: median
//       seconds of emitting it to /dev/null, and of writing the same bytes in
//       the same pieces through a buffered raw_fd_ostream to /dev/null
//   vexil-bench --names N [--runs R]        one JSON line per table: seconds
//       to parse N value names, strings or symbols made to share one hash
//       under an unkeyed hash, against N ordinary names
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../tests/unit/colliding_names.h"
#include "orvan/raw_ostream.h"
#include "vexil/ir/context.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

namespace {

// Where the generator lives; set by the build, overridable for an installed
// binary run from elsewhere.
std::string getGeneratorPath() {
  if (const char *path = std::getenv("VEXIL_GEN_VEXIL")) return path;
  return VEXIL_GEN_VEXIL_PATH;
}

// The text of one workload, generated once per process: the generator is
// the one description of each shape, shared with the side-by-side script.
const std::string &getWorkload(const std::string &shape, int64_t ops) {
  static std::map<std::pair<std::string, int64_t>, std::string> cache;
  auto key = std::make_pair(shape, ops);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string command = "python3 '" + getGeneratorPath() + "' --shape " + shape + " --ops " +
                        std::to_string(ops) + " 2>/dev/null";
  std::string text;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (::pclose(pipe) != 0) text.clear();
  }
  if (text.empty()) {
    std::fprintf(stderr, "vexil-bench: cannot generate %s/%lld with %s\n", shape.c_str(),
                 static_cast<long long>(ops), command.c_str());
    std::exit(2);
  }
  return cache.emplace(key, std::move(text)).first->second;
}

// A context ready for the translation's dialects, failing loudly: a
// benchmark that measures an error path measures nothing useful.
struct Session {
  Context context;
  OwningOpRef<ModuleOp> module;

  Session() {
    context.loadAllDialects();
    context.setDiagnosticHandler([](const Diagnostic &diag) {
      printDiagnostic(orvan::errs(), diag);
      orvan::errs().flush();
      std::abort();
    });
  }
  void parse(const std::string &text) { module = parseSourceString(text, "bench.vx", &context); }
};

int64_t countOperations(ModuleOp module) {
  int64_t n = 0;
  module->walk([&](Operation *) { ++n; });
  return n;
}

// /dev/null through our own buffered descriptor stream, so that emitting and
// its floor pay for the same sink.
struct NullFile {
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ~NullFile() { ::close(fd); }
};

// Records every piece a writer hands its stream, in order and whole.
class PieceRecorder : public orvan::raw_ostream {
 public:
  PieceRecorder() : raw_ostream(/*unbuffered=*/true) {}
  std::string text;
  std::vector<uint32_t> sizes;

 private:
  void write_impl(const char *data, size_t size) override {
    text.append(data, size);
    sizes.push_back(static_cast<uint32_t>(size));
  }
  uint64_t current_pos() const override { return text.size(); }
};

void writePieces(const PieceRecorder &pieces, orvan::raw_ostream &os) {
  const char *p = pieces.text.data();
  for (uint32_t size : pieces.sizes) {
    os.write(p, size);
    p += size;
  }
}

void setCounters(benchmark::State &state, int64_t ops, int64_t bytes) {
  state.counters["ops"] = static_cast<double>(ops);
  state.counters["ops/s"] =
      benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// Functions of several blocks can only be written with their variables
// declared first.
bool needsVariablesAtTop(const std::string &shape) { return shape == "blocks"; }

void BM_Parse(benchmark::State &state, const std::string &shape) {
  const std::string &text = getWorkload(shape, state.range(0));
  int64_t ops = 0;
  for (auto _ : state) {
    Session s;
    s.parse(text);
    benchmark::DoNotOptimize(s.module.get());
    state.PauseTiming();
    ops = countOperations(s.module.get());
    s.module.reset();
    state.ResumeTiming();
  }
  setCounters(state, ops, static_cast<int64_t>(text.size()));
}

void BM_Verify(benchmark::State &state, const std::string &shape) {
  Session s;
  s.parse(getWorkload(shape, state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(succeeded(verify(s.module.get())));
  setCounters(state, countOperations(s.module.get()), 0);
}

void BM_Emit(benchmark::State &state, const std::string &shape) {
  Session s;
  s.parse(getWorkload(shape, state.range(0)));
  NullFile null;
  orvan::raw_null_ostream counter;
  bool atTop = needsVariablesAtTop(shape);
  (void)emitc::translateVerifiedToCpp(s.module.get(), counter, atTop);
  for (auto _ : state) {
    orvan::raw_fd_ostream os(null.fd, /*shouldClose=*/false);
    benchmark::DoNotOptimize(succeeded(emitc::translateVerifiedToCpp(s.module.get(), os, atTop)));
  }
  setCounters(state, countOperations(s.module.get()), static_cast<int64_t>(counter.tell()));
}

// Emitting's floor: the emitter's own output, in its own pieces, written
// through the same buffered stream with nothing computed in between.
void BM_WriteFloor(benchmark::State &state, const std::string &shape) {
  PieceRecorder pieces;
  int64_t ops;
  {
    Session s;
    s.parse(getWorkload(shape, state.range(0)));
    (void)emitc::translateVerifiedToCpp(s.module.get(), pieces, needsVariablesAtTop(shape));
    ops = countOperations(s.module.get());
  }
  NullFile null;
  for (auto _ : state) {
    orvan::raw_fd_ostream os(null.fd, /*shouldClose=*/false);
    writePieces(pieces, os);
  }
  setCounters(state, ops, static_cast<int64_t>(pieces.text.size()));
  state.counters["pieces"] = static_cast<double>(pieces.sizes.size());
}

// What the tool does between reading its input and writing its output.
void BM_Pipeline(benchmark::State &state, const std::string &shape) {
  const std::string &text = getWorkload(shape, state.range(0));
  int64_t ops = 0, bytes = 0;
  for (auto _ : state) {
    Session s;
    s.parse(text);
    bool ok = succeeded(verify(s.module.get()));
    std::string out;
    orvan::raw_string_ostream os(out);
    ok = ok &&
         succeeded(emitc::translateVerifiedToCpp(s.module.get(), os, needsVariablesAtTop(shape)));
    benchmark::DoNotOptimize(ok);
    state.PauseTiming();
    ops = countOperations(s.module.get());
    bytes = static_cast<int64_t>(out.size());
    s.module.reset();
    state.ResumeTiming();
  }
  setCounters(state, ops, bytes);
}

void registerBenchmarks() {
  const char *shapes[] = {"functions",    "one_function", "globals",
                          "declare_func", "blocks",       "expression"};
  using Fn = void (*)(benchmark::State &, const std::string &);
  std::pair<const char *, Fn> stages[] = {{"parse", BM_Parse},
                                          {"verify", BM_Verify},
                                          {"emit", BM_Emit},
                                          {"write_floor", BM_WriteFloor},
                                          {"pipeline", BM_Pipeline}};
  for (const char *shape : shapes)
    for (auto [stage, fn] : stages)
      benchmark::RegisterBenchmark((std::string(stage) + "/" + shape).c_str(), fn,
                                   std::string(shape))
          ->RangeMultiplier(10)
          ->Range(1000, 1000000)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename Fn>
double timeOnce(Fn &&fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --floor FILE: emitting versus writing its bytes, for bench/compare.py.
int runFloor(const char *path, int runs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vexil-bench: cannot read %s\n", path);
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  Session s;
  s.parse(buffer.str());
  if (failed(verify(s.module.get()))) return 1;
  PieceRecorder pieces;
  if (failed(emitc::translateVerifiedToCpp(s.module.get(), pieces))) return 1;
  NullFile null;
  std::vector<double> emit, floor;
  for (int i = 0; i < runs; ++i) {
    emit.push_back(timeOnce([&] {
      orvan::raw_fd_ostream os(null.fd, false);
      (void)emitc::translateVerifiedToCpp(s.module.get(), os);
    }));
    floor.push_back(timeOnce([&] {
      orvan::raw_fd_ostream os(null.fd, false);
      writePieces(pieces, os);
    }));
  }
  std::printf(
      "{\"emit_seconds\": %.6f, \"floor_seconds\": %.6f, \"bytes\": %zu, \"pieces\": %zu}\n",
      median(emit), median(floor), pieces.text.size(), pieces.sizes.size());
  return 0;
}

// --names N: names that collide under an unkeyed hash against ordinary
// ones, as value names, string attributes and symbols.
int runNames(size_t count, int repeats) {
  std::vector<std::string> colliding = vexil_test::collidingNames(count);
  std::vector<std::string> ordinary;
  for (size_t i = 0; i < count; ++i) {
    // As long as the colliding names, so that only the hashes differ.
    std::string name = "n" + std::to_string(i);
    name.resize(colliding[i].size(), '_');
    ordinary.push_back(name);
  }
  auto input = [](const char *table, const std::vector<std::string> &names) {
    std::string text;
    if (std::strcmp(table, "values") == 0) {
      text += "emitc.func {sym_name = \"f\", function_type = () -> ()} ({\n";
      for (const std::string &n : names)
        text += "  %" + n + " = emitc.constant {value = 1 : i32} : i32\n";
      text += "  emitc.return\n})\n";
    } else if (std::strcmp(table, "strings") == 0) {
      for (const std::string &n : names) text += "emitc.verbatim {value = \"" + n + "\"}\n";
    } else {
      for (const std::string &n : names)
        text += "emitc.global {sym_name = \"" + n + "\", type = i32}\n";
    }
    return text;
  };
  for (const char *table : {"values", "strings", "symbols"}) {
    // Alternating, so that neither kind alone pays for the first run.
    std::string texts[2] = {input(table, ordinary), input(table, colliding)};
    std::vector<double> runs[2];
    for (int i = 0; i < repeats; ++i)
      for (int crafted = 0; crafted < 2; ++crafted)
        runs[crafted].push_back(timeOnce([&] {
          Session s;
          s.parse(texts[crafted]);
          if (failed(verify(s.module.get()))) std::abort();
        }));
    double seconds[2] = {median(runs[0]), median(runs[1])};
    std::printf(
        "{\"table\": \"%s\", \"names\": %zu, \"colliding_seconds\": %.4f, "
        "\"ordinary_seconds\": %.4f, \"ratio\": %.2f}\n",
        table, count, seconds[1], seconds[0], seconds[1] / seconds[0]);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--names") == 0)
    return runNames(
        static_cast<size_t>(std::max(1, std::atoi(argv[2]))),
        argc >= 5 && std::strcmp(argv[3], "--runs") == 0 ? std::max(1, std::atoi(argv[4])) : 5);
  if (argc >= 3 && std::strcmp(argv[1], "--floor") == 0) {
    int runs =
        argc >= 5 && std::strcmp(argv[3], "--runs") == 0 ? std::max(1, std::atoi(argv[4])) : 5;
    return runFloor(argv[2], runs);
  }
  registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

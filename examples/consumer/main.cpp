// Uses the installed vexil: builds a module with the builder API, parses a
// file, and translates both to C++ into strings that it prints.
//   vexil-consumer FILE   prints the C++ of the built module, a line
//                         "// -----", then the C++ of FILE
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vexil/dialects/builtin.h"
#include "vexil/dialects/emitc.h"
#include "vexil/text/parser.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

// static int32_t twice(int32_t x) { return x + x; }
static OwningOpRef<ModuleOp> buildModule(Context &ctx) {
  OpBuilder b(&ctx);
  Location loc = ctx.getLocation("built", 1, 1);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(module->getBody());
  Type i32 = b.getI32Type();
  auto func = b.create<emitc::FuncOp>(loc, "twice", b.getFunctionType({i32}, {i32}),
                                      b.getArrayAttr({b.getStringAttr("static")}));
  b.setInsertionPointToEnd(func.addEntryBlock());
  Value x = func.getBody().front().getArgument(0);
  auto sum = b.create<emitc::AddOp>(loc, i32, std::vector<Value>{x, x});
  b.create<emitc::ReturnOp>(loc, sum.getResult());
  return module;
}

static bool translate(Operation *op, std::string &text) {
  orvan::raw_string_ostream os(text);
  return succeeded(emitc::translateToCpp(op, os));
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: vexil-consumer FILE\n";
    return 2;
  }
  Context ctx;
  ctx.loadAllDialects();

  OwningOpRef<ModuleOp> built = buildModule(ctx);
  std::string builtText;
  if (failed(verify(built.get())) || !translate(built.get(), builtText)) return 1;

  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  std::stringstream source;
  source << in.rdbuf();
  std::string sourceText = source.str();
  OwningOpRef<ModuleOp> parsed = parseSourceString(sourceText, argv[1], &ctx);
  std::string parsedText;
  if (!parsed || failed(verify(parsed.get())) || !translate(parsed.get(), parsedText)) return 1;

  std::cout << builtText << "// -----\n" << parsedText;
  return 0;
}

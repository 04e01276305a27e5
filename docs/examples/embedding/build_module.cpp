// Builds a module with the builder API, verifies it and translates it to C++.
#include <iostream>
#include <string>
#include <vector>

#include "orvan/raw_ostream.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/emitc.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

int main() {
  Context ctx;
  OpBuilder b(&ctx);
  Location loc = ctx.getLocation("build_module.cpp", 1, 1);

  // The module owns everything built into it; OwningOpRef destroys it.
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(module->getBody());
  b.create<emitc::IncludeOp>(loc, "stdio.h", /*isStandard=*/true);

  // void count(size_t n): prints 0 to n - 1.
  Type index = b.getIndexType();
  auto count = b.create<emitc::FuncOp>(loc, "count", b.getFunctionType({index}, {}));
  Block *entry = count.addEntryBlock();
  b.setInsertionPointToEnd(entry);
  Value n = entry->getArgument(0);
  Value zero = b.create<emitc::ConstantOp>(loc, index, b.getIndexAttr(0)).getResult();
  Value one = b.create<emitc::ConstantOp>(loc, index, b.getIndexAttr(1)).getResult();
  auto loop = b.create<emitc::ForOp>(loc, zero, n, one);
  {
    // Fill the loop body, then come back to the function body.
    OpBuilder::InsertionGuard guard(b);
    b.setInsertionPointToEnd(loop.getBody());
    // printf("%zu\n", i): the index 0 in args stands for the first operand.
    ArrayAttr args =
        b.getArrayAttr({emitc::OpaqueAttr::get(&ctx, "\"%zu\\n\""), b.getIndexAttr(0)});
    b.create<emitc::CallOpaqueOp>(loc, "printf", ArrayRef<Type>(),
                                  std::vector<Value>{loop.getInductionVar()}, args);
    b.create<emitc::YieldOp>(loc);
  }
  b.create<emitc::ReturnOp>(loc);

  // Diagnostics go to stderr (the context's default handler).
  if (failed(verify(*module))) return 1;
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(*module, os))) return 1;
  std::cout << text;
  return 0;
}

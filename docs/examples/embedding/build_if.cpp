// Builds an if statement with an else branch: the condition is an i1 value,
// and each branch is a block that ends with emitc.yield.
#include <iostream>
#include <string>
#include <vector>

#include "orvan/raw_ostream.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/emitc.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

// puts("text") at the builder's insertion point.
static void buildPuts(OpBuilder &b, Location loc, const char *text) {
  ArrayAttr args = b.getArrayAttr({emitc::OpaqueAttr::get(b.getContext(), text)});
  b.create<emitc::CallOpaqueOp>(loc, "puts", ArrayRef<Type>(), std::vector<Value>{}, args);
  b.create<emitc::YieldOp>(loc);
}

int main() {
  Context ctx;
  OpBuilder b(&ctx);
  Location loc = ctx.getLocation("build_if.cpp", 1, 1);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(module->getBody());

  // void report(int32_t x): says whether x is negative.
  Type i32 = b.getI32Type();
  auto report = b.create<emitc::FuncOp>(loc, "report", b.getFunctionType({i32}, {}));
  Block *entry = report.addEntryBlock();
  b.setInsertionPointToEnd(entry);
  Value zero = b.create<emitc::ConstantOp>(loc, i32, b.getI32IntegerAttr(0)).getResult();
  Value negative = b.create<emitc::CmpOp>(loc, b.getI1Type(), emitc::CmpPredicate::lt,
                                          entry->getArgument(0), zero)
                       .getResult();
  // withElse makes both blocks; without it the else region stays empty.
  auto ifOp = b.create<emitc::IfOp>(loc, negative, /*withElse=*/true);
  {
    OpBuilder::InsertionGuard guard(b);
    b.setInsertionPointToEnd(&ifOp.getThenRegion().front());
    buildPuts(b, loc, "\"negative\"");
    b.setInsertionPointToEnd(&ifOp.getElseRegion().front());
    buildPuts(b, loc, "\"not negative\"");
  }
  b.create<emitc::ReturnOp>(loc);

  if (failed(verify(*module))) return 1;
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(*module, os))) return 1;
  std::cout << text;
  return 0;
}

// Builds an emitc.expression: the operations of its body become one C
// expression at the place where its result is used, with the parentheses
// that C's precedence needs.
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
  Location loc = ctx.getLocation("build_expression.cpp", 1, 1);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(module->getBody());

  // int32_t poly(int32_t a, int32_t b, int32_t c) { return (a + b) * c; }
  Type i32 = b.getI32Type();
  auto poly = b.create<emitc::FuncOp>(loc, "poly", b.getFunctionType({i32, i32, i32}, {i32}));
  Block *entry = poly.addEntryBlock();
  b.setInsertionPointToEnd(entry);
  std::vector<Value> inputs{entry->getArgument(0), entry->getArgument(1), entry->getArgument(2)};
  // The body block gets one argument per operand; the body uses those.
  auto expr = b.create<emitc::ExpressionOp>(loc, i32, inputs);
  {
    OpBuilder::InsertionGuard guard(b);
    Block *body = expr.getBodyBlock();
    b.setInsertionPointToEnd(body);
    Value sum =
        b.create<emitc::AddOp>(loc, i32, body->getArgument(0), body->getArgument(1)).getResult();
    Value product = b.create<emitc::MulOp>(loc, i32, sum, body->getArgument(2)).getResult();
    b.create<emitc::YieldOp>(loc, product);
  }
  b.create<emitc::ReturnOp>(loc, expr.getResult());

  if (failed(verify(*module))) return 1;
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(*module, os))) return 1;
  std::cout << text;
  return 0;
}

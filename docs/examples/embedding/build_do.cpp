// Builds a do-while loop. The body region holds the statements; the
// condition region computes the condition in one emitc.expression and
// yields it. The counter is a variable (an lvalue) that both regions read.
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
  Location loc = ctx.getLocation("build_do.cpp", 1, 1);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(module->getBody());

  // void countdown(int32_t start): calls tick(n) for n = start down to 1.
  Type i32 = b.getI32Type();
  Type counterType = emitc::LValueType::get(i32);
  auto countdown = b.create<emitc::FuncOp>(loc, "countdown", b.getFunctionType({i32}, {}));
  Block *entry = countdown.addEntryBlock();
  b.setInsertionPointToEnd(entry);
  Value n =
      b.create<emitc::VariableOp>(loc, counterType, emitc::OpaqueAttr::get(&ctx, "")).getResult();
  b.create<emitc::AssignOp>(loc, n, entry->getArgument(0));

  // DoOp::build makes the two empty blocks: body, then condition.
  auto loop = b.create<emitc::DoOp>(loc);
  {
    OpBuilder::InsertionGuard guard(b);
    b.setInsertionPointToEnd(&loop.getBodyRegion().front());
    Value now = b.create<emitc::LoadOp>(loc, i32, n).getResult();
    b.create<emitc::CallOpaqueOp>(loc, "tick", ArrayRef<Type>(), std::vector<Value>{now});
    Value one = b.create<emitc::ConstantOp>(loc, i32, b.getI32IntegerAttr(1)).getResult();
    b.create<emitc::AssignOp>(loc, n, b.create<emitc::SubOp>(loc, i32, now, one).getResult());

    // while (n > 0): the expression's block has one argument per operand.
    b.setInsertionPointToEnd(&loop.getConditionRegion().front());
    auto more = b.create<emitc::ExpressionOp>(loc, b.getI1Type(), std::vector<Value>{n});
    b.setInsertionPointToEnd(more.getBodyBlock());
    Value value =
        b.create<emitc::LoadOp>(loc, i32, more.getBodyBlock()->getArgument(0)).getResult();
    Value zero = b.create<emitc::LiteralOp>(loc, i32, "0").getResult();
    b.create<emitc::YieldOp>(
        loc, b.create<emitc::CmpOp>(loc, b.getI1Type(), emitc::CmpPredicate::gt, value, zero)
                 .getResult());
    b.setInsertionPointToEnd(&loop.getConditionRegion().front());
    b.create<emitc::YieldOp>(loc, more.getResult());
  }
  b.create<emitc::ReturnOp>(loc);

  if (failed(verify(*module))) return 1;
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(*module, os))) return 1;
  std::cout << text;
  return 0;
}

// Translates with the options that make C point back at its input: line
// directives, the input's names and the header comment.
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
  // The IR says where it came from: here a made-up kernel.vx.
  auto at = [&](uint32_t line) { return ctx.getLocation("kernel.vx", line, 3); };

  OwningOpRef<ModuleOp> module = ModuleOp::create(at(1));
  b.setInsertionPointToEnd(module->getBody());
  b.create<emitc::IncludeOp>(at(2), "stdio.h", /*isStandard=*/true);

  // size_t sum(size_t n): 0 + 1 + ... + (n - 1), twice over.
  Type index = b.getIndexType();
  auto sum = b.create<emitc::FuncOp>(at(3), "sum", b.getFunctionType({index}, {index}));
  Block *entry = sum.addEntryBlock();
  entry->getArgument(0).setName("n");
  b.setInsertionPointToEnd(entry);
  Value n = entry->getArgument(0);
  Value zero = b.create<emitc::ConstantOp>(at(4), index, b.getIndexAttr(0)).getResult();
  zero.setName("zero");
  Value one = b.create<emitc::ConstantOp>(at(5), index, b.getIndexAttr(1)).getResult();
  // "int" is a keyword: this value keeps the emitter's own name.
  one.setName("int");
  Type lvalue = emitc::LValueType::get(index);
  Value total =
      b.create<emitc::VariableOp>(at(6), lvalue, emitc::OpaqueAttr::get(&ctx, "0")).getResult();
  total.setName("total");
  auto outer = b.create<emitc::ForOp>(at(7), zero, n, one);
  outer.getInductionVar().setName("i");
  {
    OpBuilder::InsertionGuard guard(b);
    b.setInsertionPointToEnd(outer.getBody());
    // Names may repeat in IR built in C++; in C each stays unique in its
    // function, so the inner "i" becomes a loop variable of its own.
    auto inner = b.create<emitc::ForOp>(at(8), zero, one, one);
    inner.getInductionVar().setName("i");
    b.setInsertionPointToEnd(inner.getBody());
    Value old = b.create<emitc::LoadOp>(at(9), index, total).getResult();
    old.setName("old");
    Value next = b.create<emitc::AddOp>(at(10), index, old, outer.getInductionVar()).getResult();
    next.setName("old");
    b.create<emitc::AssignOp>(at(11), total, next);
    b.create<emitc::YieldOp>(at(12));
    b.setInsertionPointToEnd(outer.getBody());
    b.create<emitc::YieldOp>(at(13));
  }
  Value result = b.create<emitc::LoadOp>(at(14), index, total).getResult();
  b.create<emitc::ReturnOp>(at(15), result);

  if (failed(verify(*module))) return 1;
  emitc::TranslateToCppOptions options;
  options.emitLineDirectives = true;
  options.namesFromSource = true;
  options.emitHeaderComment = true;
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(*module, os, options))) return 1;
  std::cout << text;
  return 0;
}

// Builds a class with two fields and a method that reads and writes them
// (emitc.get_field names a field of the enclosing class).
#include <iostream>
#include <string>

#include "orvan/raw_ostream.h"
#include "vexil/dialects/builtin.h"
#include "vexil/dialects/emitc.h"
#include "vexil/to_cpp.h"
#include "vexil/verifier.h"

using namespace vexil;

int main() {
  Context ctx;
  OpBuilder b(&ctx);
  Location loc = ctx.getLocation("build_class.cpp", 1, 1);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(module->getBody());

  // class Counter final { int32_t count = 0; int32_t step; int32_t advance(); };
  Type i32 = b.getI32Type();
  auto counter =
      b.create<emitc::ClassOp>(loc, "Counter", emitc::ClassType::Class, /*isFinal=*/true);
  b.setInsertionPointToEnd(counter.getBody());
  b.create<emitc::FieldOp>(loc, "count", i32, b.getI32IntegerAttr(0));
  b.create<emitc::FieldOp>(loc, "step", i32);
  auto advance = b.create<emitc::FuncOp>(loc, "advance", b.getFunctionType({}, {i32}));
  b.setInsertionPointToEnd(advance.addEntryBlock());
  // A field is an lvalue: load it to read it, assign to it to write it.
  Type fieldType = emitc::LValueType::get(i32);
  Value count = b.create<emitc::GetFieldOp>(loc, fieldType, "count").getResult();
  Value step = b.create<emitc::GetFieldOp>(loc, fieldType, "step").getResult();
  Value old = b.create<emitc::LoadOp>(loc, i32, count).getResult();
  Value by = b.create<emitc::LoadOp>(loc, i32, step).getResult();
  Value next = b.create<emitc::AddOp>(loc, i32, old, by).getResult();
  b.create<emitc::AssignOp>(loc, count, next);
  b.create<emitc::ReturnOp>(loc, next);

  if (failed(verify(*module))) return 1;
  std::string text;
  orvan::raw_string_ostream os(text);
  if (failed(emitc::translateToCpp(*module, os))) return 1;
  std::cout << text;
  return 0;
}

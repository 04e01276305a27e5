// The dialects' operation table: its order, the attribute rows that the
// verifier, the printer and the parser read, the operand groups and the
// comparison predicate's spellings.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vexil/dialects/builtin.h"
#include "vexil/dialects/cf.h"
#include "vexil/dialects/emitc.h"
#include "vexil/dialects/func.h"
#include "vexil/ir/ir.h"
#include "vexil/verifier.h"

namespace vexil {
namespace {

// Each test gets its own context with the dialects loaded, a builder that appends to the body of a
// fresh module, and a list that collects diagnostic messages in the order they are emitted.
class OpTableTest : public ::testing::Test {
 protected:
  OpTableTest() : b(&ctx) {
    ctx.loadAllDialects();
    ctx.setDiagnosticHandler([this](const Diagnostic &d) { diagnostics.push_back(d.message); });
    module = ModuleOp::create(loc());
    b.setInsertionPointToEnd(module->getBody());
  }
  Location loc() { return ctx.getLocation("t.vx", 1, 1); }

  // The order of these members matters: b is built from the address of ctx, and because members
  // are destroyed in reverse, the module is released while its context still exists.
  Context ctx;
  OpBuilder b;
  OwningOpRef<ModuleOp> module;
  std::vector<std::string> diagnostics;
};

// The table is indexed by kind: a row out of place would give an operation
// the facts of another.
TEST_F(OpTableTest, RowsStandInKindOrderAndNamesLeadBack) {
  for (const OpInfo &info : getAllOpInfos()) {
    SCOPED_TRACE(info.name);
    // Comparing addresses rather than contents proves that the lookup by kind lands on this very
    // row, not on another that happens to look the same.
    EXPECT_EQ(&getOpInfo(info.kind), &info);
    EXPECT_TRUE(info.isRegistered());
    EXPECT_EQ(lookupOpInfo(info.name), &info);
    // The two sides must agree: a row of any dialect but builtin has a name that begins with the
    // dialect, as "emitc.literal" does, while a builtin row must not begin with "builtin".
    EXPECT_EQ(info.name.substr(0, info.dialect.size()) == info.dialect, info.dialect != "builtin");
  }
  // The unregistered kind can still be asked for its info and its rows, which are empty, whereas
  // an unknown name yields null.
  EXPECT_FALSE(getOpInfo(OpKind::Unregistered).isRegistered());
  EXPECT_TRUE(getOpAttributes(OpKind::Unregistered).empty());
  EXPECT_EQ(lookupOpInfo("emitc.no_such_op"), nullptr);
}

TEST_F(OpTableTest, LoadingAllDialectsLoadsThoseOfTheTable) {
  // A second context is used because the fixture has already loaded its own. The comparison is
  // between vectors, so the order of the names counts too.
  Context fresh;
  fresh.loadAllDialects();
  EXPECT_EQ(fresh.getLoadedDialects(),
            (std::vector<std::string>{"builtin", "cf", "emitc", "func"}));
}

TEST_F(OpTableTest, AttributeRowsNameEachAttributeOnce) {
  for (const OpInfo &info : getAllOpInfos()) {
    SCOPED_TRACE(info.name);
    std::set<StringRef> seen;
    for (const OpAttribute &a : getOpAttributes(info.kind)) {
      EXPECT_FALSE(a.name.empty());
      // Inserting a name already in the set returns false in second, which is how a duplicate row
      // shows up.
      EXPECT_TRUE(seen.insert(a.name).second) << a.name;
      // A row carries a spelling exactly when its constraint is the comparison predicate; either
      // one without the other fails.
      EXPECT_EQ(a.spelling != nullptr, a.constraint == AttrConstraint::CmpPredicate);
    }
    // A symbol is defined by the attribute the core reads for it.
    if (info.hasTrait(OpTrait::Symbol)) {
      EXPECT_TRUE(seen.count(kSymbolAttrName));
    }
  }
}

bool hasRow(OpKind kind, StringRef name) {
  for (const OpAttribute &a : getOpAttributes(kind))
    if (a.name == name) return true;
  return false;
}

// What the typed builders write is what the table lists: an attribute the
// rows miss would go unchecked by the verifier and unknown to its notes, and
// a required row the builder leaves out would reject what it builds.
TEST_F(OpTableTest, BuildersWriteTheAttributesOfTheRows) {
  Type i32 = b.getI32Type();
  auto fnType = FunctionType::get(&ctx, {}, {});
  // This literal serves as the operand of several operations below, and its defining operation is
  // itself one of those checked.
  Value x = b.create<emitc::LiteralOp>(loc(), i32, "x").getResult();
  auto array = b.getArrayAttr({});
  std::vector<Operation *> built = {
      b.create<func::FuncOp>(loc(), "f", fnType),
      b.create<func::CallOp>(loc(), "f", ArrayRef<Type>{}, ArrayRef<Value>{}),
      b.create<emitc::CmpOp>(loc(), b.getI1Type(), emitc::CmpPredicate::lt, x, x),
      b.create<emitc::ConstantOp>(loc(), i32, b.getI32IntegerAttr(1)),
      x.getDefiningOp(),
      b.create<emitc::MemberOp>(loc(), i32, "m", x),
      b.create<emitc::MemberOfPtrOp>(loc(), i32, "m", x),
      b.create<emitc::GetGlobalOp>(loc(), i32, "g"),
      b.create<emitc::GetFieldOp>(loc(), i32, "field"),
      b.create<emitc::CallOp>(loc(), "f", ArrayRef<Type>{}, ArrayRef<Value>{}),
      b.create<emitc::CallOpaqueOp>(loc(), "f", ArrayRef<Type>{}, ArrayRef<Value>{}, array, array),
      b.create<emitc::MemberCallOpaqueOp>(loc(), "f", ArrayRef<Type>{}, x, ArrayRef<Value>{}, array,
                                          array),
      b.create<emitc::VariableOp>(loc(), emitc::LValueType::get(i32), b.getI32IntegerAttr(0)),
      b.create<emitc::ExpressionOp>(loc(), i32, ArrayRef<Value>{}, true),
      b.create<emitc::SwitchOp>(loc(), x, ArrayRef<int64_t>{1, 2}),
      b.create<emitc::FuncOp>(loc(), "h", fnType, b.getArrayAttr({b.getStringAttr("static")})),
      b.create<emitc::DeclareFuncOp>(loc(), "h"),
      b.create<emitc::FileOp>(loc(), "id"),
      b.create<emitc::IncludeOp>(loc(), "stdio.h", true),
      b.create<emitc::VerbatimOp>(loc(), "text"),
      b.create<emitc::GlobalOp>(loc(), "g", i32, b.getI32IntegerAttr(1), false, true, true),
      b.create<emitc::ClassOp>(loc(), "C", emitc::ClassType::Struct, true),
      b.create<emitc::FieldOp>(loc(), "field", i32, b.getI32IntegerAttr(1)),
  };
  // The builder put the field at the end of the module, so it is detached there before it joins
  // the class body. The code finds both by position: the class must stay second to last in the
  // list and the field last.
  built.back()->getBlock()->remove(built.back());
  cast<emitc::ClassOp>(built[built.size() - 2]).getBody()->push_back(built.back());
  for (Operation *op : built) {
    SCOPED_TRACE(op->getName());
    // The check runs both ways: first every attribute written must have a row, then every required
    // row must have been written. An optional row that the builder leaves out passes.
    for (const NamedAttribute &a : op->getAttrs()) {
      EXPECT_TRUE(hasRow(op->getKind(), a.name)) << a.name;
    }
    for (const OpAttribute &a : getOpAttributes(op->getKind())) {
      if (a.required) {
        EXPECT_TRUE(op->hasAttr(a.name)) << a.name;
      }
    }
  }
}

// One case per constraint that the rows use: the attribute the verifier
// names in its message, and what it says the attribute must be.
struct ConstraintCase {
  const char *op;
  const char *attrName;
  // The words between "must be " and ", found unit" in the message, which must match exactly.
  const char *expected;
};

class AttributeConstraintTest : public OpTableTest,
                                public ::testing::WithParamInterface<ConstraintCase> {};

// Each operation gets every attribute it requires as a wrong kind (a unit),
// so the first row is the one reported.
TEST_P(AttributeConstraintTest, ReportsTheFirstRowThatFails) {
  const ConstraintCase &c = GetParam();
  const OpInfo *info = lookupOpInfo(c.op);
  ASSERT_NE(info, nullptr);
  std::vector<NamedAttribute> attrs;
  // Every row is filled, required or not. A unit would satisfy a row that asks for one, so such a
  // row gets the integer 1 instead. The expected message ends in "found unit", so a case only
  // works if its first row wants something other than a unit.
  for (const OpAttribute &a : getOpAttributes(info->kind))
    attrs.push_back({a.name, a.constraint == AttrConstraint::Unit
                                 ? Attribute(b.getI32IntegerAttr(1))
                                 : Attribute(b.getUnitAttr())});
  // Results, operands and regions are given in the smallest number the table allows, so that the
  // counts are not what the verifier objects to. All operands share one literal.
  std::vector<Type> results(info->minResults, b.getI32Type());
  std::vector<Value> operands(info->minOperands,
                              b.create<emitc::LiteralOp>(loc(), b.getI32Type(), "v").getResult());
  // The generic create takes the attributes as given, where a typed builder would write
  // well-formed ones.
  Operation *op =
      Operation::create(loc(), info, info->name, results, operands, attrs, {}, info->minRegions);
  for (Region &r : op->getRegions()) r.push_back(new Block());
  // Appending to the module body puts the operation after the literal it uses and within reach of
  // the verification that starts at the module.
  b.getInsertionBlock()->push_back(op);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  // This has to stop the test, since front() on an empty vector is undefined. Only the first
  // message is compared, so later ones do not matter.
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_EQ(diagnostics.front(), std::string("'") + c.op + "' op attribute '" + c.attrName +
                                     "' must be " + c.expected + ", found unit");
}

INSTANTIATE_TEST_SUITE_P(
    EveryConstraint, AttributeConstraintTest,
    ::testing::Values(ConstraintCase{"emitc.literal", "value", "a string"},
                      ConstraintCase{"emitc.get_global", "name", "a symbol reference"},
                      ConstraintCase{"emitc.field", "sym_name", "a string"},
                      ConstraintCase{"emitc.call_opaque", "callee", "a string"},
                      ConstraintCase{"emitc.switch", "cases", "an array of integers"},
                      ConstraintCase{"func.func", "sym_name", "a string"},
                      ConstraintCase{"emitc.cmp", "predicate", "an integer from 0 to 6"}));

TEST_F(OpTableTest, LeadingValueGroupsSplitTheFirstOperandFromTheRest) {
  Type i32 = b.getI32Type();
  Value x = b.create<emitc::LiteralOp>(loc(), i32, "x").getResult();
  Value indices[] = {x, x};
  // Operands are x followed by two indices, so group 0 starts at 0 with size 1 and group 1 starts
  // at 1 with size 2. Asking for group 2, past the last, gives an empty range.
  auto subscript = b.create<emitc::SubscriptOp>(loc(), i32, x, indices);
  EXPECT_EQ(subscript->getOperandGroupStartAndSize(0), std::make_pair(0u, 1u));
  EXPECT_EQ(subscript->getOperandGroupStartAndSize(1), std::make_pair(1u, 2u));
  EXPECT_EQ(subscript.getIndices().size(), 2u);
  EXPECT_TRUE(subscript->getOperandGroup(2).empty());
  Value ops[] = {x, x};
  // Without a leading value, both operands fall into group 0, and group 1 is already empty.
  auto add = b.create<emitc::AddOp>(loc(), i32, ArrayRef<Value>(ops));
  EXPECT_EQ(add->getOperandGroupStartAndSize(0), std::make_pair(0u, 2u));
  EXPECT_TRUE(add->getOperandGroup(1).empty());
}

TEST_F(OpTableTest, CmpPredicateSpellings) {
  // The position of a name is the number stored for it, so "lt" must read as 2 and "three_way" as
  // 6.
  const char *names[] = {"eq", "ne", "lt", "le", "gt", "ge", "three_way"};
  for (int64_t i = 0; i < 7; ++i) {
    Attribute stored = emitc::readCmpPredicateSpelling(&ctx, b.getStringAttr(names[i]));
    ASSERT_TRUE(isa<IntegerAttr>(stored)) << names[i];
    EXPECT_EQ(cast<IntegerAttr>(stored).getInt(), i);
    EXPECT_EQ(emitc::getCmpPredicateName(i), names[i]);
    EXPECT_EQ(emitc::lookupCmpPredicate(names[i]), i);
  }
  // An unknown spelling gives a null attribute, and 7, the first number past the last predicate,
  // gives an empty name.
  EXPECT_FALSE(emitc::readCmpPredicateSpelling(&ctx, b.getStringAttr("less")));
  EXPECT_EQ(emitc::getCmpPredicateName(7), "");
  // Numbers are stored as 64-bit integers, to be checked by the verifier.
  Attribute fromI8 = emitc::readCmpPredicateSpelling(&ctx, b.getIntegerAttr(b.getI8Type(), -1));
  // Widening keeps the sign, so an 8-bit -1 stays -1 and does not become 255. Being out of range
  // does not stop it from being read.
  EXPECT_EQ(fromI8, b.getI64IntegerAttr(-1));
  Attribute unit = b.getUnitAttr();
  // An attribute that is neither a spelling nor a number, here a unit, comes back unchanged rather
  // than null.
  EXPECT_EQ(emitc::readCmpPredicateSpelling(&ctx, unit), unit);
}

}  // namespace
}  // namespace vexil

// Operator precedence, the inlining rule, and how operands become nested C
// expressions with the parentheses precedence asks for.
#include <functional>
#include <string>
#include <vector>

#include "to_cpp_test_support.h"

namespace vexil::emitc::testing {
namespace {

// Builds small functions with i32 parameters and prints single statements or expressions from
// them. The tests look at the emitter's decisions and text, so the IR is often incomplete, for
// instance a function without a return.
class ExpressionsTest : public EmitterTest {
 public:
  // b belongs to the base class, which is constructed first, so the initializer can use it.
  ExpressionsTest() : i32(b.getI32Type()) {}

  // An operation of the kind with one i32 result and nothing else: enough
  // for the precedence, which looks at the class only.
  Operation *makeBare(OpKind kind) {
    OperationState state(loc(), kind);
    state.addTypes({i32});
    return b.create(state);
  }

  // A function with `n` i32 parameters; they print as v1 ... vn once named
  // in order.
  std::vector<BlockArgument> params(unsigned n) {
    // createFunction also moves the insertion point into the new body, so operations created
    // afterwards land there.
    Block *entry = createFunction("f", std::vector<Type>(n, i32));
    return entry->getArguments();
  }

  // Prints `op` as a statement of a function body, after naming `named` in
  // order.
  bool printStatement(Operation *op, const std::vector<BlockArgument> &named, bool top = false) {
    // The order of `named` decides the numbers in the text: three named parameters are v1 to v3,
    // and a result declared by `op` becomes v4. `top` asks for declarations at the top, where a
    // statement only assigns to a variable declared before it.
    return run(
        [&](CppEmitter &e) {
          for (Value v : named) e.getOrCreateName(v);
          return e.emitOperation(*op, /*trailingSemicolon=*/true);
        },
        top);
  }

  Type i32;
};

// emitc_CmpOp is absent because its rank depends on the predicate; the next test covers it. The
// constant here has no value at all and ranks as Access, whereas one whose text starts with "-"
// ranks as Prefix, see NegativeConstantsBindLikeUnaryMinus.
TEST_F(ExpressionsTest, PrecedenceFollowsC) {
  struct Case {
    OpKind kind;
    Precedence precedence;
  };
  const Case cases[] = {
      {OpKind::emitc_GetGlobalOp, Precedence::Primary},
      {OpKind::emitc_GetFieldOp, Precedence::Primary},
      {OpKind::emitc_LiteralOp, Precedence::Primary},
      {OpKind::emitc_ConstantOp, Precedence::Access},
      {OpKind::emitc_MemberOp, Precedence::Access},
      {OpKind::emitc_MemberOfPtrOp, Precedence::Access},
      {OpKind::emitc_SubscriptOp, Precedence::Access},
      {OpKind::emitc_CallOp, Precedence::Call},
      {OpKind::emitc_CallOpaqueOp, Precedence::Call},
      {OpKind::emitc_LoadOp, Precedence::Call},
      {OpKind::emitc_AddressOfOp, Precedence::Prefix},
      {OpKind::emitc_BitwiseNotOp, Precedence::Prefix},
      {OpKind::emitc_CastOp, Precedence::Prefix},
      {OpKind::emitc_DereferenceOp, Precedence::Prefix},
      {OpKind::emitc_LogicalNotOp, Precedence::Prefix},
      {OpKind::emitc_UnaryMinusOp, Precedence::Prefix},
      {OpKind::emitc_UnaryPlusOp, Precedence::Prefix},
      {OpKind::emitc_MulOp, Precedence::Multiplicative},
      {OpKind::emitc_DivOp, Precedence::Multiplicative},
      {OpKind::emitc_RemOp, Precedence::Multiplicative},
      {OpKind::emitc_AddOp, Precedence::Additive},
      {OpKind::emitc_SubOp, Precedence::Additive},
      {OpKind::emitc_BitwiseLeftShiftOp, Precedence::Shift},
      {OpKind::emitc_BitwiseRightShiftOp, Precedence::Shift},
      {OpKind::emitc_BitwiseAndOp, Precedence::BitwiseAnd},
      {OpKind::emitc_BitwiseXorOp, Precedence::BitwiseXor},
      {OpKind::emitc_BitwiseOrOp, Precedence::BitwiseOr},
      {OpKind::emitc_LogicalAndOp, Precedence::LogicalAnd},
      {OpKind::emitc_LogicalOrOp, Precedence::LogicalOr},
      {OpKind::emitc_ConditionalOp, Precedence::Conditional},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(getOpInfo(c.kind).name);
    FailureOr<Precedence> precedence = getOperatorPrecedence(makeBare(c.kind));
    ASSERT_TRUE(succeeded(precedence));
    EXPECT_EQ(*precedence, c.precedence);
  }
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ExpressionsTest, ComparisonPrecedenceFollowsThePredicate) {
  using enum Precedence;
  // The index is the integer value of the predicate: 0 and 1 are equality, 2 to 5 relational, 6
  // three-way.
  const Precedence expected[] = {Equality,   Equality,   Relational, Relational,
                                 Relational, Relational, ThreeWay};  // eq ne lt le gt ge <=>
  std::vector<BlockArgument> p = params(2);
  for (int predicate = 0; predicate < 7; ++predicate) {
    auto cmp =
        b.create<CmpOp>(loc(), b.getI1Type(), static_cast<CmpPredicate>(predicate), p[0], p[1]);
    FailureOr<Precedence> precedence = getOperatorPrecedence(cmp);
    ASSERT_TRUE(succeeded(precedence));
    EXPECT_EQ(*precedence, expected[predicate]);
  }
  for (int64_t bad : {int64_t(-1), int64_t(7)}) {
    auto cmp = b.create<CmpOp>(loc(), b.getI1Type(), CmpPredicate::eq, p[0], p[1]);
    // Overwritten after creation, because the builder takes a CmpPredicate while the attribute is
    // a plain 64-bit integer that can hold values outside 0 to 6.
    cmp->setAttr("predicate", b.getI64IntegerAttr(bad));
    diagnostics.clear();
    EXPECT_TRUE(failed(getOperatorPrecedence(cmp)));
    EXPECT_EQ(diagnostics, std::vector<std::string>{"unsupported cmp predicate"});
  }
}

TEST_F(ExpressionsTest, OperationsWithoutPrecedenceAreReported) {
  // emitc_CallOp has a rank but func_CallOp has none, even though the two share a printer.
  for (OpKind kind : {OpKind::emitc_ExpressionOp, OpKind::emitc_MemberCallOpaqueOp,
                      OpKind::emitc_VariableOp, OpKind::emitc_AssignOp, OpKind::func_CallOp}) {
    SCOPED_TRACE(getOpInfo(kind).name);
    diagnostics.clear();
    EXPECT_TRUE(failed(getOperatorPrecedence(makeBare(kind))));
    // A plain error: no "'name' op " prefix.
    EXPECT_EQ(diagnostics, std::vector<std::string>{"unsupported operation"});
  }
}

// The place of a C operator matters: the same addition is a statement of its own in the function
// body but inlined in an expression body. A literal is inlined even in the function body, while a
// variable there keeps its own statement.
TEST_F(ExpressionsTest, CExpressionOperationsInlineInsideExpressionsOrAlways) {
  std::vector<BlockArgument> p = params(2);
  Value sum = binary<AddOp>(i32, p[0], p[1]);
  Operation *literal = b.create<LiteralOp>(loc(), i32, "NULL");
  Operation *variable = b.create<VariableOp>(loc(), LValueType::get(i32), attr("0 : i32"));
  Operation *inBody = nullptr;
  createExpression(i32, {p[0], p[1]}, [&](std::vector<BlockArgument> args) {
    Value v = binary<AddOp>(i32, args[0], args[1]);
    inBody = v.getDefiningOp();
    return v;
  });
  EXPECT_FALSE(shouldBeInlined(sum.getDefiningOp()));
  EXPECT_TRUE(shouldBeInlined(inBody));
  EXPECT_TRUE(shouldBeInlined(literal));
  EXPECT_FALSE(shouldBeInlined(variable));
}

// Each helper adds its operation at the insertion point, so the order of calls in a case is the
// order of statements in the function. That order decides the cases with effects, where the user
// has to follow the expression directly.
class InliningRulesTest : public ExpressionsTest {
 public:
  InliningRulesTest() {
    Block *entry = createFunction("f", {i32, LValueType::get(i32)});
    param = entry->getArgument(0);
    lvalueParam = entry->getArgument(1);
  }

  // An expression over `param`: a sum, or a call that has effects.
  ExpressionOp expr(bool effects, bool doNotInline = false, Type resultType = {}) {
    Type t = resultType ? resultType : i32;
    return createExpression(
        t, {param},
        [&](std::vector<BlockArgument> args) -> Value {
          if (effects)
            return b
                .create<CallOpaqueOp>(loc(), "g", std::vector<Type>{t}, std::vector<Value>{args[0]})
                ->getResult(0);
          return binary<AddOp>(t, args[0], args[0]);
        },
        doNotInline);
  }
  Value result(ExpressionOp e) { return e->getResult(0); }
  // Can be called more than once to give a value several uses; the function is examined here, not
  // translated.
  void ret(Value v) { b.create<ReturnOp>(loc(), v); }
  Value variable() {
    return b.create<VariableOp>(loc(), LValueType::get(i32), attr("0 : i32"))->getResult(0);
  }

  Value param, lvalueParam;
};

// What the table adds up to: an expression is inlined when it has one use, by a statement that can
// hold it, and do_not_inline is unset. With effects the user must also be the very next statement,
// or the call would move past other code, and an assignment has to write into a declared variable,
// not a parameter. A body whose root is a literal is inlined regardless of uses and flag.
TEST_F(InliningRulesTest, ExpressionOps) {
  struct Case {
    const char *name;
    bool inlined;
    std::function<ExpressionOp(InliningRulesTest &)> build;
  };
  const Case cases[] = {
      {"one use by a return", true,
       [](InliningRulesTest &t) {
         auto e = t.expr(false);
         t.ret(t.result(e));
         return e;
       }},
      {"pure, with a statement before its user", true,
       [](InliningRulesTest &t) {
         auto e = t.expr(false);
         t.variable();
         t.ret(t.result(e));
         return e;
       }},
      {"no use", false, [](InliningRulesTest &t) { return t.expr(false); }},
      {"two uses", false,
       [](InliningRulesTest &t) {
         auto e = t.expr(false);
         t.ret(t.result(e));
         t.ret(t.result(e));
         return e;
       }},
      {"used by another expression", false,
       [](InliningRulesTest &t) {
         auto e = t.expr(false);
         t.createExpression(t.i32, {t.result(e)},
                            [](std::vector<BlockArgument> a) { return Value(a[0]); });
         return e;
       }},
      {"used by a C operator outside expressions", false,
       [](InliningRulesTest &t) {
         auto e = t.expr(false);
         t.binary<AddOp>(t.i32, t.result(e), t.param);
         return e;
       }},
      {"do_not_inline", false,
       [](InliningRulesTest &t) {
         auto e = t.expr(false, /*doNotInline=*/true);
         t.ret(t.result(e));
         return e;
       }},
      {"do_not_inline, but the root is always inlined", true,
       [](InliningRulesTest &t) {
         // Two uses and the flag would each prevent inlining for a sum, yet the literal at the
         // root wins.
         auto e = t.createExpression(
             t.i32, {},
             [&](std::vector<BlockArgument>) {
               return t.b.create<LiteralOp>(t.loc(), t.i32, "N")->getResult(0);
             },
             /*doNotInline=*/true);
         t.variable();
         t.ret(t.result(e));
         t.ret(t.result(e));
         return e;
       }},
      {"effects, return next", true,
       [](InliningRulesTest &t) {
         auto e = t.expr(true);
         t.ret(t.result(e));
         return e;
       }},
      {"effects, a statement before the return", false,
       [](InliningRulesTest &t) {
         auto e = t.expr(true);
         t.variable();
         t.ret(t.result(e));
         return e;
       }},
      {"effects, if next", true,
       [](InliningRulesTest &t) {
         auto e = t.expr(true, false, t.b.getI1Type());
         t.b.create<IfOp>(t.loc(), t.result(e), /*withElse=*/false);
         return e;
       }},
      {"effects, switch next", true,
       [](InliningRulesTest &t) {
         auto e = t.expr(true);
         t.b.create<SwitchOp>(t.loc(), t.result(e), std::vector<int64_t>{1});
         return e;
       }},
      {"effects, assigned into a variable next", true,
       [](InliningRulesTest &t) {
         // The variable is created before the call; created after it, it would stand between the
         // call and the assignment, and the two would no longer be neighbours.
         Value var = t.variable();
         auto e = t.expr(true);
         t.b.create<AssignOp>(t.loc(), var, t.result(e));
         return e;
       }},
      {"effects, assigned into a parameter next", false,
       [](InliningRulesTest &t) {
         // The same shape as the case above, but the target is a block argument instead of the
         // result of a VariableOp, and that alone turns the answer.
         auto e = t.expr(true);
         t.b.create<AssignOp>(t.loc(), t.lvalueParam, t.result(e));
         return e;
       }},
      {"effects, a verbatim next", false,
       [](InliningRulesTest &t) {
         // The verbatim has a placeholder for the value and follows directly, but it is not among
         // the users that take an expression inline.
         auto e = t.expr(true);
         t.b.create<VerbatimOp>(t.loc(), "{}", std::vector<Value>{t.result(e)});
         return e;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpressionOp e = c.build(*this);
    // Asked after the case is complete, since the answer depends on the uses and neighbours added
    // behind the expression.
    EXPECT_EQ(shouldBeInlined(e), c.inlined);
  }
}

TEST_F(InliningRulesTest, SideEffectsComeFromTheBody) {
  EXPECT_FALSE(expr(false).hasSideEffects());
  EXPECT_TRUE(expr(true).hasSideEffects());
  EXPECT_FALSE(createExpression(i32, {param}, [](std::vector<BlockArgument> a) {
                 return Value(a[0]);
               }).hasSideEffects());
}

// The precedence examples: each body over the parameters a, b, c, d, and
// the text of the expression alone.
TEST_F(ExpressionsTest, ParenthesesFollowPrecedenceAndTies) {
  // An operand gets parentheses when its operator does not bind tighter than the one around it, so
  // a tie gets them on either side.
  struct Case {
    const char *name;
    std::function<Value(ExpressionsTest &, std::vector<BlockArgument> &)> body;
    const char *text;
  };
  const Case cases[] = {
      {"(a + b) * c",
       [](ExpressionsTest &t, std::vector<BlockArgument> &a) {
         return t.binary<MulOp>(t.i32, t.binary<AddOp>(t.i32, a[0], a[1]), a[2]);
       },
       "(v1 + v2) * v3"},
      {"a * b + c",
       [](ExpressionsTest &t, std::vector<BlockArgument> &a) {
         return t.binary<AddOp>(t.i32, t.binary<MulOp>(t.i32, a[0], a[1]), a[2]);
       },
       "v1 * v2 + v3"},
      {"(a - b) - c",
       [](ExpressionsTest &t, std::vector<BlockArgument> &a) {
         // C groups subtraction to the left anyway, so these parentheses come from the tie rule
         // and not from need.
         return t.binary<SubOp>(t.i32, t.binary<SubOp>(t.i32, a[0], a[1]), a[2]);
       },
       "(v1 - v2) - v3"},
      {"a - (b - c)",
       [](ExpressionsTest &t, std::vector<BlockArgument> &a) {
         // Here they change the value: with 9, 5 and 2 the nested form gives 6, while v1 - v2 - v3
         // gives 2.
         return t.binary<SubOp>(t.i32, a[0], t.binary<SubOp>(t.i32, a[1], a[2]));
       },
       "v1 - (v2 - v3)"},
      {"-(-a)",
       [](ExpressionsTest &t, std::vector<BlockArgument> &a) {
         // Written bare, the two signs would be read as the decrement operator.
         return t.unary<UnaryMinusOp>(t.i32, t.unary<UnaryMinusOp>(t.i32, a[0]));
       },
       "-(-v1)"},
      {"(a ? b : c) + d",
       [](ExpressionsTest &t, std::vector<BlockArgument> &a) {
         // Without parentheses C would read v1 ? v2 : (v3 + v4) and add to one branch only.
         Value cond =
             t.b.create<ConditionalOp>(t.loc(), t.i32, std::vector<Value>{a[0], a[1], a[2]})
                 ->getResult(0);
         return t.binary<AddOp>(t.i32, cond, a[3]);
       },
       "(v1 ? v2 : v3) + v4"},
      {"a call argument is never parenthesized",
       [](ExpressionsTest &t, std::vector<BlockArgument> &a) {
         // The comma already separates the arguments, so even the loosely binding ?: can stand
         // bare inside the list.
         Value cond =
             t.b.create<ConditionalOp>(t.loc(), t.i32, std::vector<Value>{a[0], a[1], a[2]})
                 ->getResult(0);
         return t.b
             .create<CallOpaqueOp>(t.loc(), "f", std::vector<Type>{t.i32},
                                   std::vector<Value>{cond, a[3]})
             ->getResult(0);
       },
       "f(v1 ? v2 : v3, v4)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BlockArgument> p = params(4);
    ExpressionOp e = createExpression(
        i32, {p.begin(), p.end()}, [&](std::vector<BlockArgument> a) { return c.body(*this, a); });
    // Body arguments print under the names of the operands bound to them, so it is the function's
    // parameters that are named. emitExpression writes the expression alone, with no declaration,
    // semicolon or line end.
    EXPECT_TRUE(run([&](CppEmitter &em) {
      for (Value v : p) em.getOrCreateName(v);
      return em.emitExpression(e);
    }));
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(diagnostics.empty());
  }
}

// A constant written with a leading "-" is C's unary minus of a positive
// literal; ranking it so keeps a "-" in front from turning into "--".
TEST_F(ExpressionsTest, NegativeConstantsBindLikeUnaryMinus) {
  struct Case {
    const char *value;
    bool negate;  // -c, else a - c
    const char *text;
  };
  // Traced for "-1": the text starts with "-", so the constant ranks as Prefix, ties with the
  // minus in front and gives -(-1). For "1" the rank is Access, which binds tighter, and -1 needs
  // nothing. In v1 - -1 the constant is Prefix under Additive, tighter again, and the blanks of
  // the binary operator keep the signs apart.
  const Case cases[] = {
      {"-1 : i32", true, "-(-1)"},
      {"-1.5 : f32", true, "-(-1.500000000e+00f)"},
      {"-inf : f64", true, "-(-INFINITY)"},
      {"#emitc.opaque<\"-X\">", true, "-(-X)"},
      {"1 : i32", true, "-1"},
      {"0xFF : ui8", true, "-255"},
      {"nan : f32", true, "-NAN"},
      {"-1 : i32", false, "v1 - -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<BlockArgument> p = params(1);
    Attribute value = attr(c.value);
    // The result type stays i32 for float and opaque values too: the text comes from the
    // attribute, and the type is not written inside an expression.
    ExpressionOp e = createExpression(i32, {p[0]}, [&](std::vector<BlockArgument> a) {
      Value k = b.create<ConstantOp>(loc(), i32, value)->getResult(0);
      return c.negate ? unary<UnaryMinusOp>(i32, k) : binary<SubOp>(i32, a[0], k);
    });
    EXPECT_TRUE(run([&](CppEmitter &em) {
      em.getOrCreateName(p[0]);
      return em.emitExpression(e);
    }));
    EXPECT_EQ(text, c.text);
  }
  // Literals are C text of their own: the same holds for one that starts
  // with "-".
  std::vector<BlockArgument> p = params(0);
  ExpressionOp e = createExpression(i32, {}, [&](std::vector<BlockArgument>) {
    // A literal otherwise ranks as Primary; without a look at its text this would come out as --N.
    return unary<UnaryMinusOp>(i32, b.create<LiteralOp>(loc(), i32, "-N")->getResult(0));
  });
  EXPECT_TRUE(run([&](CppEmitter &em) { return em.emitExpression(e); }));
  EXPECT_EQ(text, "-(-N)");
}

TEST_F(ExpressionsTest, ExpressionUsedTwiceIsAStatementOfItsOwn) {
  std::vector<BlockArgument> p = params(3);
  ExpressionOp e = createExpression(i32, {p[0], p[1], p[2]}, [&](std::vector<BlockArgument> a) {
    return binary<MulOp>(i32, binary<AddOp>(i32, a[0], a[1]), a[2]);
  });
  // Two uses keep the expression from being inlined, so it declares a variable, v4 after the three
  // named parameters. No operator surrounds the multiplication there, so the whole right side
  // stays bare.
  binary<AddOp>(i32, e->getResult(0), e->getResult(0));
  EXPECT_TRUE(printStatement(e, p));
  EXPECT_EQ(text, "int32_t v4 = (v1 + v2) * v3;\n");

  // With declarations at the top the same statement only assigns.
  EXPECT_TRUE(run(
      [&](CppEmitter &em) {
        for (Value v : p) em.getOrCreateName(v);
        // The declaration has to come first: it gives the result its name, v4, and with
        // declarations at the top a result that was not declared before is an error.
        if (failed(em.emitVariableDeclaration(e->getResult(0), true))) return failure();
        return em.emitOperation(*e, true);
      },
      /*declareVariablesAtTop=*/true));
  EXPECT_EQ(text, "int32_t v4;\nv4 = (v1 + v2) * v3;\n");
}

TEST_F(ExpressionsTest, InlinedExpressionIsWrittenAtItsUserWithoutParentheses) {
  std::vector<BlockArgument> p = params(3);
  ExpressionOp sum = createExpression(i32, {p[0], p[1], p[2]}, [&](std::vector<BlockArgument> a) {
    return binary<AddOp>(i32, binary<MulOp>(i32, a[0], a[1]), a[2]);
  });
  auto ret = b.create<ReturnOp>(loc(), sum->getResult(0));
  // An inlined expression writes nothing at its own place, not even a semicolon or line end; its
  // text appears when the return is printed.
  EXPECT_TRUE(printStatement(sum, p));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(printStatement(ret, p));
  EXPECT_EQ(text, "return v1 * v2 + v3;\n");

  // The loosest operator at statement level still goes bare.
  Value var = b.create<VariableOp>(loc(), LValueType::get(i32), attr("0 : i32"))->getResult(0);
  ExpressionOp select =
      createExpression(i32, {p[0], p[1], p[2]}, [&](std::vector<BlockArgument> a) {
        return b.create<ConditionalOp>(loc(), i32, std::vector<Value>{a[0], a[1], a[2]})
            ->getResult(0);
      });
  auto assign = b.create<AssignOp>(loc(), var, select->getResult(0));
  // printStatement names block arguments only, and var is the result of an operation, so the names
  // are given here: v1 to v3, then v4 for var.
  EXPECT_TRUE(run([&](CppEmitter &em) {
    for (Value v : p) em.getOrCreateName(v);
    em.getOrCreateName(var);
    return em.emitOperation(*assign, true);
  }));
  EXPECT_EQ(text, "v4 = v1 ? v2 : v3;\n");
}

TEST_F(ExpressionsTest, AlwaysInlinedOperationIsWrittenAtEachUse) {
  std::vector<BlockArgument> p = params(0);
  Operation *literal = b.create<LiteralOp>(loc(), i32, "N");
  // One literal used twice: unlike an ExpressionOp over a sum, it is written out at each use. It
  // takes no name, so the sum is v1.
  Value sum = binary<AddOp>(i32, literal->getResult(0), literal->getResult(0));
  EXPECT_TRUE(printStatement(literal, p));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(printStatement(sum.getDefiningOp(), p));
  EXPECT_EQ(text, "int32_t v1 = N + N;\n");
}

TEST_F(ExpressionsTest, FailureInsideAnOperandKeepsWhatWasWritten) {
  std::vector<BlockArgument> p = params(2);
  ExpressionOp e = createExpression(b.getI1Type(), {p[0], p[1]}, [&](std::vector<BlockArgument> a) {
    auto cmp = b.create<CmpOp>(loc(), b.getI1Type(), CmpPredicate::eq, a[0], a[1]);
    // 9 is no valid predicate, so the rank of the right operand cannot be found. By then the
    // declaration, the left operand and the operator with its blanks are written, which is why the
    // text ends in "&& ".
    cmp->setAttr("predicate", b.getI64IntegerAttr(9));
    return binary<LogicalAndOp>(b.getI1Type(), a[0], cmp->getResult(0));
  });
  // The second use keeps the expression from being inlined; otherwise printStatement would write
  // nothing and not reach the failure.
  binary<AddOp>(b.getI1Type(), e->getResult(0), e->getResult(0));
  EXPECT_FALSE(printStatement(e, p));
  EXPECT_EQ(text, "bool v3 = v1 && ");
  EXPECT_EQ(diagnostics, std::vector<std::string>{"unsupported cmp predicate"});
}

// A chain of n negations nests n expression levels.
TEST_F(ExpressionsTest, NestingIsBoundedAndReported) {
  // One depth well within the limit, the limit itself, and the first depth beyond it.
  for (unsigned depth : {13u, 1000u, 1001u}) {
    SCOPED_TRACE(depth);
    std::vector<BlockArgument> p = params(1);
    ExpressionOp e = createExpression(i32, {p[0]}, [&](std::vector<BlockArgument> a) {
      Value v = a[0];
      for (unsigned i = 0; i < depth; ++i) v = unary<UnaryMinusOp>(i32, v);
      return v;
    });
    bool ok = run([&](CppEmitter &em) {
      em.getOrCreateName(p[0]);
      return em.emitExpression(e);
    });
    if (depth <= kMaxExpressionDepth) {
      EXPECT_TRUE(ok);
      // The outermost minus has no parentheses and each deeper level adds one pair: depth 3 gives
      // -(-(-v1)), with two "(-" and two ")".
      std::string expected = "-";
      for (unsigned i = 1; i < depth; ++i) expected += "(-";
      expected += "v1" + std::string(depth - 1, ')');
      EXPECT_EQ(text, expected);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(diagnostics, std::vector<std::string>{"expression nesting exceeds 1000 levels"});
    }
  }
}

// Malformed IR: an expression fed its own body argument would send the
// operand lookup round in a circle.
TEST_F(ExpressionsTest, BodyArgumentCycleIsReported) {
  std::vector<BlockArgument> p = params(1);
  ExpressionOp e = createExpression(
      i32, {p[0]}, [&](std::vector<BlockArgument> a) { return binary<AddOp>(i32, a[0], a[0]); });
  BlockArgument arg = e.getBodyBlock()->getArgument(0);
  // Looking up the argument now leads to operand 0, which is the argument itself. The depth limit
  // ends the circle, so the message is the same as for real nesting.
  e->setOperand(0, arg);
  EXPECT_FALSE(run([&](CppEmitter &em) { return em.emitOperand(arg, false); }));
  EXPECT_EQ(diagnostics, std::vector<std::string>{"expression nesting exceeds 1000 levels"});
}

}  // namespace
}  // namespace vexil::emitc::testing

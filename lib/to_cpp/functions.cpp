// Functions: definitions and prototypes of emitc.func and func.func, the
// prototypes of emitc.declare_func, and the function body with its
// declarations at the top, its labels and the variables of its later blocks.
#include <vector>

#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

bool isAlwaysInlined(Operation *op) {
  auto expr = dyn_cast<CExpressionInterface>(op);
  return expr && expr.alwaysInline();
}

// "static inline ": each specifier followed by a blank.
LogicalResult emitSpecifiers(CppEmitter &emitter, FuncOp func) {
  ArrayAttr specifiers = func.getSpecifiers();
  if (!specifiers) return success();
  // The verifier admits strings only.
  for (Attribute specifier : specifiers.getValue())
    emitter.ostream() << cast<StringAttr>(specifier).getValue() << " ";
  return success();
}

// The parameter types of a prototype without parameter names, then ");".
LogicalResult emitPrototypeInputs(CppEmitter &emitter, Operation *functionOp, FunctionType type) {
  raw_indented_ostream &os = emitter.ostream();
  bool first = true;
  for (Type input : type.getInputs()) {
    if (!first) os << ", ";
    first = false;
    if (failed(emitter.emitType(functionOp->getLoc(), input))) return failure();
  }
  os << ");";
  return success();
}

// Blocks of a function after the first are reached by goto; their variables
// must then live across the whole body, which only the top of the function
// gives them.
LogicalResult checkSingleBlockUnlessDeclaredAtTop(CppEmitter &emitter, Operation *functionOp,
                                                  Region &body) {
  if (!emitter.shouldDeclareVariablesAtTop() && body.getNumBlocks() > 1)
    return functionOp->emitOpError("with multiple blocks needs variables declared at top");
  return success();
}

// The parameter list, the braces and the body of a function with blocks.
LogicalResult emitParametersAndBody(CppEmitter &emitter, Operation *functionOp, Region &body) {
  raw_indented_ostream &os = emitter.ostream();
  if (failed(printFunctionArgs(emitter, functionOp, body.front()))) return failure();
  os << ") {\n";
  if (failed(printFunctionBody(emitter, functionOp, body.getBlocks()))) return failure();
  os << "}";
  return success();
}

// The results of every operation of the function, nested bodies included, in
// pre-order; what an expression folds into its user gets no variable.
LogicalResult declareVariablesAtTop(CppEmitter &emitter, Operation *functionOp) {
  WalkResult walkResult = functionOp->walk([&](Operation *op) -> WalkResult {
    Operation *parent = op->getParentOp();
    if (parent && isa<ExpressionOp>(parent)) return WalkResult::skip();
    if (isa<ExpressionOp>(op) && shouldBeInlined(op)) return WalkResult::skip();
    // A do loop's condition is always written in its "while (...)", never
    // into a variable.
    if (auto doOp = dyn_cast_or_null<DoOp>(parent);
        doOp && op->getParentRegion() == &doOp.getConditionRegion())
      return WalkResult::skip();
    if (emitter.shouldEmitLineDirectives() && op->getNumResults() != 0 && !isAlwaysInlined(op))
      emitter.emitLineDirective(op->getLoc());
    for (OpResult result : op->getResults()) {
      if (failed(emitter.emitVariableDeclaration(result, /*trailingSemicolon=*/true))) {
        op->emitError("unable to declare result variable for op");
        return WalkResult::interrupt();
      }
    }
    return WalkResult::advance();
  });
  return failure(walkResult.wasInterrupted());
}

}  // namespace

// The arguments are read by position: Block::getArguments would copy them
// into a vector for each function.
LogicalResult printFunctionArgs(CppEmitter &emitter, Operation *functionOp, const Block &entry) {
  for (unsigned i = 0, e = entry.getNumArguments(); i != e; ++i) {
    if (i != 0) emitter.ostream() << ", ";
    BlockArgument argument = entry.getArgument(i);
    EmittedName name = emitter.getOrCreateName(argument);
    if (failed(emitter.emitVariableDeclaration(functionOp->getLoc(), argument.getType(), name)))
      return failure();
  }
  return success();
}

LogicalResult printFunctionBody(CppEmitter &emitter, Operation *functionOp, BlockList &blocks) {
  raw_indented_ostream &os = emitter.ostream();
  os.indent();

  if (emitter.shouldDeclareVariablesAtTop() && failed(declareVariablesAtTop(emitter, functionOp)))
    return failure();

  // Every block is named, the entry block too, so that any branch finds its
  // label; the entry block's label is never printed, as nothing jumps there.
  for (Block &block : blocks) emitter.getOrCreateName(block);

  // The arguments of later blocks are the variables that branches assign.
  for (Block &block : blocks) {
    if (block.isEntryBlock()) continue;
    for (unsigned i = 0, e = block.getNumArguments(); i != e; ++i) {
      BlockArgument argument = block.getArgument(i);
      unsigned number = argument.getArgNumber();
      if (emitter.hasValueName(argument))
        return functionOp->emitOpError(" block argument #") << number << " is out of scope";
      Type type = argument.getType();
      if (isa<ArrayType>(type) || isa<LValueType>(type))
        return functionOp->emitOpError("cannot emit block argument #")
               << number << " with type " << type;
      if (emitter.shouldEmitLineDirectives()) emitter.emitLineDirective(argument.getLoc());
      if (failed(emitter.emitType(block.getParentOp()->getLoc(), type))) return failure();
      os << " " << emitter.getOrCreateName(argument) << ";\n";
    }
  }

  for (Block &block : blocks) {
    if (!block.hasNoPredecessors()) {
      if (!emitter.hasBlockName(block))
        return block.getParentOp()->emitError("label for block not found");
      // Labels stand in column 0, whatever the indentation.
      os.underlyingStream() << emitter.getOrCreateName(block) << ":\n";
    }
    for (Operation &op : block)
      if (failed(emitter.emitOperation(op, /*trailingSemicolon=*/true))) return failure();
  }

  os.unindent();
  return success();
}

LogicalResult printEmitCFuncOp(CppEmitter &emitter, Operation &op) {
  FuncOp func(&op);
  Region &body = func.getBody();
  if (failed(checkSingleBlockUnlessDeclaredAtTop(emitter, &op, body))) return failure();

  FunctionNameScope scope(emitter);
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitSpecifiers(emitter, func))) return failure();
  FunctionType type = func.getFunctionType();
  if (failed(emitter.emitTypeList(op.getLoc(), type.getResults()))) return failure();
  os << " " << func.getSymName() << "(";
  if (body.empty()) return emitPrototypeInputs(emitter, &op, type);
  return emitParametersAndBody(emitter, &op, body);
}

LogicalResult printFuncFuncOp(CppEmitter &emitter, Operation &op) {
  func::FuncOp func(&op);
  Region &body = func.getBody();
  if (failed(checkSingleBlockUnlessDeclaredAtTop(emitter, &op, body))) return failure();
  FunctionType type = func.getFunctionType();
  for (Type input : type.getInputs())
    if (isa<LValueType>(input)) return op.emitOpError("cannot emit lvalue type as argument type");
  for (Type result : type.getResults())
    if (isa<ArrayType>(result)) return op.emitOpError("cannot emit array type as result type");

  FunctionNameScope scope(emitter);
  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitter.emitTypeList(op.getLoc(), type.getResults()))) return failure();
  os << " " << func.getSymName() << "(";
  // A function without body is defined elsewhere: an empty definition here
  // would define it a second time, drop its parameters and return nothing.
  if (body.empty()) return emitPrototypeInputs(emitter, &op, type);
  return emitParametersAndBody(emitter, &op, body);
}

LogicalResult printDeclareFuncOp(CppEmitter &emitter, Operation &op) {
  FunctionNameScope scope(emitter);
  SymbolRefAttr ref = DeclareFuncOp(&op).getSymName();
  if (!ref) return failure();
  auto func = dyn_cast_or_null<FuncOp>(SymbolTable::lookupNearestSymbolFrom(&op, ref));
  if (!func) return failure();

  raw_indented_ostream &os = emitter.ostream();
  if (failed(emitSpecifiers(emitter, func))) return failure();
  if (failed(emitter.emitTypeList(func.getLoc(), func.getFunctionType().getResults())))
    return failure();
  os << " " << func.getSymName() << "(";
  // Without a body there are no parameter names, but the parameters are still
  // there: an empty list would declare another function in C++.
  Region &body = func.getBody();
  if (body.empty()) return emitPrototypeInputs(emitter, func, func.getFunctionType());
  if (failed(printFunctionArgs(emitter, func, body.front()))) return failure();
  os << ");";
  return success();
}

}  // namespace vexil::emitc

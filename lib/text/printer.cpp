// The printer of operations in the textual form (docs/textual-form.md, Operations).
// Values and blocks are numbered before printing, so that uses printed
// before their definitions (branches back and forth) get the right names.
#include "vexil/text/printer.h"

#include <unordered_map>

#include "printing.h"
#include "vexil/ir/ir.h"

namespace vexil {
namespace {

class OperationPrinter {
 public:
  OperationPrinter(raw_ostream &os, const PrintOptions &options) : os_(os), options_(options) {}

  void print(Operation *op) {
    number(op);
    printOp(op, 0);
    os_ << '\n';
  }

 private:
  // Results first, then blocks and their arguments: the order they appear
  // in the text.
  void number(Operation *op) {
    for (unsigned i = 0; i < op->getNumResults(); ++i)
      valueIds_[op->getResult(i).getImpl()] = nextValueId_++;
    for (Region &region : op->getRegions()) {
      unsigned blockId = 0;
      for (Block &block : region) {
        blockIds_[&block] = blockId++;
        for (unsigned i = 0; i < block.getNumArguments(); ++i)
          valueIds_[block.getArgument(i).getImpl()] = nextValueId_++;
        for (Operation &nested : block) number(&nested);
      }
    }
  }

  void printValue(Value v) {
    auto it = valueIds_.find(v.getImpl());
    if (it == valueIds_.end())
      os_ << "%<<unknown>>";
    else
      os_ << '%' << it->second;
  }

  void printValues(OperandRange values) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) os_ << ", ";
      printValue(values[i]);
    }
  }

  void printBlockName(Block *block) {
    auto it = blockIds_.find(block);
    if (it == blockIds_.end())
      os_ << "^<<unknown>>";
    else
      os_ << "^bb" << it->second;
  }

  // (results '=')? name operands? successors? attributes? regions? (':' types)? loc?
  void printOp(Operation *op, unsigned indent) {
    os_.indent(indent);
    for (unsigned i = 0; i < op->getNumResults(); ++i) {
      if (i) os_ << ", ";
      printValue(op->getResult(i));
    }
    if (op->getNumResults()) os_ << " = ";
    os_ << op->getName();

    // The operation's own operands come before those of its successors.
    size_t numOwn = op->getNumOperands();
    for (unsigned i = 0; i < op->getNumSuccessors(); ++i) {
      size_t n = op->getSuccessorOperands(i).size();
      numOwn = n <= numOwn ? numOwn - n : 0;
    }
    if (numOwn) {
      os_ << '(';
      printValues(OperandRange(op->getOpOperands().data(), numOwn));
      os_ << ')';
    }

    if (op->getNumSuccessors()) {
      os_ << " [";
      for (unsigned i = 0; i < op->getNumSuccessors(); ++i) {
        if (i) os_ << ", ";
        printBlockName(op->getSuccessor(i));
        OperandRange args = op->getSuccessorOperands(i);
        if (!args.empty()) {
          os_ << '(';
          printValues(args);
          os_ << ')';
        }
      }
      os_ << ']';
    }

    bool isModule = op->getKind() == OpKind::builtin_ModuleOp;
    printAttributes(op, isModule);

    bool firstHoldsOneBlock = op->hasTrait(OpTrait::NoTerminator);
    if (isModule && op->getNumRegions() == 1) {
      os_ << ' ';
      printRegion(op->getRegion(0), indent, true);
    } else if (op->getNumRegions()) {
      os_ << " (";
      for (unsigned i = 0; i < op->getNumRegions(); ++i) {
        if (i) os_ << ", ";
        printRegion(op->getRegion(i), indent, firstHoldsOneBlock && i == 0);
      }
      os_ << ')';
    }

    if (op->getNumResults()) {
      os_ << " : ";
      for (unsigned i = 0; i < op->getNumResults(); ++i) {
        if (i) os_ << ", ";
        op->getResult(i).getType().print(os_);
      }
    }

    if (options_.printLocations) {
      Location loc = op->getLoc();
      os_ << " loc(";
      text::printEscapedString(os_, loc.getFilename());
      os_ << ':' << loc.getLine() << ':' << loc.getColumn() << ')';
    }
  }

  // A unit entry prints as its name alone, except as the first entry of a
  // module's dictionary: `module {name}` would read as the module's body.
  void printAttributes(Operation *op, bool isModule) {
    ArrayRef<NamedAttribute> attrs = op->getAttrs();
    if (attrs.empty()) return;
    os_ << " {";
    for (size_t i = 0; i < attrs.size(); ++i) {
      if (i) os_ << ", ";
      text::printAttributeName(os_, attrs[i].name);
      if (isa<UnitAttr>(attrs[i].value) && !(isModule && i == 0)) continue;
      os_ << " = ";
      attrs[i].value.print(os_);
    }
    os_ << '}';
  }

  // Blocks are labelled at the operation's indentation, their operations
  // two spaces further in. The first block goes unlabelled when nothing
  // needs the label.
  void printRegion(Region &region, unsigned indent, bool holdsOneBlock) {
    if (region.empty() || (holdsOneBlock && region.hasOneBlock() && region.front().empty() &&
                           region.front().getNumArguments() == 0)) {
      os_ << "{}";
      return;
    }
    os_ << "{\n";
    bool first = true;
    for (Block &block : region) {
      bool label = !first || block.getNumArguments() || block.empty() || !block.hasNoPredecessors();
      first = false;
      if (label) {
        os_.indent(indent);
        printBlockName(&block);
        if (block.getNumArguments()) {
          os_ << '(';
          for (unsigned i = 0; i < block.getNumArguments(); ++i) {
            if (i) os_ << ", ";
            printValue(block.getArgument(i));
            os_ << ": ";
            block.getArgument(i).getType().print(os_);
          }
          os_ << ')';
        }
        os_ << ":\n";
      }
      for (Operation &op : block) {
        printOp(&op, indent + 2);
        os_ << '\n';
      }
    }
    os_.indent(indent);
    os_ << '}';
  }

  raw_ostream &os_;
  const PrintOptions &options_;
  std::unordered_map<const detail::ValueImpl *, unsigned> valueIds_;
  std::unordered_map<const Block *, unsigned> blockIds_;
  unsigned nextValueId_ = 0;
};

}  // namespace

void printOperation(Operation *op, raw_ostream &os, const PrintOptions &options) {
  OperationPrinter(os, options).print(op);
}

void printOperation(Operation *op, raw_ostream &os) { printOperation(op, os, PrintOptions()); }

void Operation::print(raw_ostream &os) const { printOperation(const_cast<Operation *>(this), os); }

}  // namespace vexil

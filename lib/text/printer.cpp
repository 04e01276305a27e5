// The printer of operations in the textual form (docs/textual-form.md, Operations).
// Values and blocks are numbered before printing, so that uses printed
// before their definitions (branches back and forth) get the right names.
#include "vexil/text/printer.h"

#include <unordered_map>
#include <vector>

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
  // in the text. An explicit stack rather than recursion, so that IR nested
  // deeper than the machine stack allows (built in C++; the parser stops
  // at 512 levels) still prints.
  void number(Operation *root) {
    struct Frame {
      Operation *op;
      unsigned nextRegion = 0;
      Block *block = nullptr;
      unsigned blockId = 0;
      Operation *next = nullptr;
    };
    numberResults(root);
    std::vector<Frame> stack;
    if (root->getNumRegions()) stack.push_back({root});
    while (!stack.empty()) {
      Frame &f = stack.back();
      if (f.next) {
        Operation *op = f.next;
        f.next = op->getNextNode();
        numberResults(op);
        if (op->getNumRegions()) stack.push_back({op});
        continue;
      }
      if (f.block) {
        f.block = f.block->getNextNode();
        ++f.blockId;
      }
      while (!f.block && f.nextRegion < f.op->getNumRegions()) {
        f.block = f.op->getRegion(f.nextRegion++).getBlocks().getFirst();
        f.blockId = 0;
      }
      if (!f.block) {
        stack.pop_back();
        continue;
      }
      blockIds_[f.block] = f.blockId;
      for (unsigned i = 0; i < f.block->getNumArguments(); ++i)
        valueIds_[f.block->getArgument(i).getImpl()] = nextValueId_++;
      f.next = f.block->getOperations().getFirst();
    }
  }

  void numberResults(Operation *op) {
    for (unsigned i = 0; i < op->getNumResults(); ++i)
      valueIds_[op->getResult(i).getImpl()] = nextValueId_++;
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
  // Nested operations print from an explicit stack, as numbering does.
  void printOp(Operation *root, unsigned indent) {
    std::vector<Frame> stack;
    if (!printOpStart(root, indent, stack)) return;
    while (!stack.empty()) {
      Frame &f = stack.back();
      if (f.next) {
        Operation *op = f.next;
        f.next = op->getNextNode();
        if (printOpStart(op, f.indent + 2, stack)) continue;
        os_ << '\n';
        continue;
      }
      if (advanceRegion(f)) continue;
      // Every region of the operation is written: its tail ends the line
      // that its user's block began.
      Operation *done = f.op;
      stack.pop_back();
      printOpEnd(done);
      if (!stack.empty()) os_ << '\n';
    }
  }

  // An operation whose regions are being printed: the region and block
  // reached, and the next operation of that block.
  struct Frame {
    Operation *op;
    unsigned indent;
    unsigned nextRegion = 0;
    bool regionOpen = false;
    Block *block = nullptr;
    Operation *next = nullptr;
  };

  // Writes op up to its regions. Without regions it is written whole and
  // the result is false; otherwise a frame is pushed for its regions.
  bool printOpStart(Operation *op, unsigned indent, std::vector<Frame> &stack) {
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

    printAttributes(op, op->getKind() == OpKind::builtin_ModuleOp);
    if (op->getNumRegions() == 0) {
      printOpEnd(op);
      return false;
    }
    stack.push_back(Frame{op, indent});
    return true;
  }

  // `module { ... }` is written without the region list's parentheses.
  static bool isModuleWithBody(Operation *op) {
    return op->getKind() == OpKind::builtin_ModuleOp && op->getNumRegions() == 1;
  }

  // Moves f to its next block, closing and opening regions on the way;
  // false when the last region is closed.
  bool advanceRegion(Frame &f) {
    Operation *op = f.op;
    if (f.regionOpen) {
      Block *block = f.block ? f.block->getNextNode() : nullptr;
      if (block) {
        startBlock(f, block, false);
        return true;
      }
      os_.indent(f.indent);
      os_ << '}';
      f.regionOpen = false;
    }
    bool module = isModuleWithBody(op);
    while (f.nextRegion < op->getNumRegions()) {
      unsigned i = f.nextRegion++;
      if (module)
        os_ << ' ';
      else
        os_ << (i == 0 ? " (" : ", ");
      Region &region = op->getRegion(i);
      bool holdsOneBlock = module || (op->hasTrait(OpTrait::NoTerminator) && i == 0);
      if (region.empty() || (holdsOneBlock && region.hasOneBlock() && region.front().empty() &&
                             region.front().getNumArguments() == 0)) {
        os_ << "{}";
        continue;
      }
      os_ << "{\n";
      f.regionOpen = true;
      startBlock(f, &region.front(), true);
      return true;
    }
    if (!module) os_ << ')';
    return false;
  }

  // Blocks are labelled at the operation's indentation, their operations
  // two spaces further in. The first block goes unlabelled when nothing
  // needs the label.
  void startBlock(Frame &f, Block *block, bool first) {
    f.block = block;
    f.next = block->getOperations().getFirst();
    bool label =
        !first || block->getNumArguments() || block->empty() || !block->hasNoPredecessors();
    if (!label) return;
    os_.indent(f.indent);
    printBlockName(block);
    if (block->getNumArguments()) {
      os_ << '(';
      for (unsigned i = 0; i < block->getNumArguments(); ++i) {
        if (i) os_ << ", ";
        printValue(block->getArgument(i));
        os_ << ": ";
        block->getArgument(i).getType().print(os_);
      }
      os_ << ')';
    }
    os_ << ":\n";
  }

  // What follows the regions: the result types and the location.
  void printOpEnd(Operation *op) {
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

// Names from the input (the names-from-source option): which names a value,
// a block argument or a block may keep in the C text, and the module's own
// names that a kept name must not hide.
#include <algorithm>
#include <iterator>

#include "cpp_emitter.h"

namespace vexil::emitc {
namespace {

// The keywords of C and C++ (alternative operator spellings and contextual
// keywords included), the names the emitted text itself relies on, and the
// names of the C library's headers that a local variable would hide or that
// are macros. What an included header declares cannot be known here, so this
// fixed list stands for it; the prefix and suffix rules below cover the
// library's families of macro and type names. Sorted, for binary search.
// clang-format off
constexpr std::string_view kUnusableNames[] = {
    "BUFSIZ", "CHAR_BIT", "CLOCKS_PER_SEC", "EOF", "EXIT_FAILURE", "EXIT_SUCCESS", "FILE", "FILENAME_MAX",
    "FOPEN_MAX", "FP_INFINITE", "FP_NAN", "FP_NORMAL", "FP_SUBNORMAL", "FP_ZERO", "HUGE_VAL", "HUGE_VALF",
    "HUGE_VALL", "INFINITY", "L_tmpnam", "MATH_ERREXCEPT", "MATH_ERRNO", "MB_CUR_MAX", "MB_LEN_MAX", "NAN",
    "NDEBUG", "NULL", "RAND_MAX", "SEEK_CUR", "SEEK_END", "SEEK_SET", "TMP_MAX", "Tensor",
    "abort", "abs", "acos", "acosh", "alignas", "aligned_alloc", "alignof", "and",
    "and_eq", "asctime", "asin", "asinh", "asm", "assert", "at_quick_exit", "atan",
    "atan2", "atanh", "atexit", "atof", "atoi", "atol", "atoll", "auto",
    "bitand", "bitor", "bool", "break", "bsearch", "calloc", "case", "catch",
    "cbrt", "ceil", "char", "char16_t", "char32_t", "char8_t", "class", "clearerr",
    "clock", "clock_t", "co_await", "co_return", "co_yield", "compl", "concept", "const",
    "const_cast", "consteval", "constexpr", "constinit", "continue", "copysign", "cos", "cosh",
    "ctime", "decltype", "default", "delete", "difftime", "div", "div_t", "do",
    "double", "double_t", "dprintf", "dynamic_cast", "else", "enum", "erf", "erfc",
    "errno", "exit", "exp", "exp2", "explicit", "expm1", "export", "extern",
    "fabs", "false", "fclose", "fdim", "feof", "ferror", "fflush", "fgetc",
    "fgetpos", "fgets", "fileno", "final", "float", "float_t", "floor", "fma",
    "fmax", "fmin", "fmod", "fopen", "for", "fpclassify", "fpos_t", "fprintf",
    "fputc", "fputs", "fread", "free", "freopen", "frexp", "friend", "fscanf",
    "fseek", "fsetpos", "ftell", "fwrite", "getc", "getchar", "getenv", "getline",
    "gets", "gmtime", "goto", "hypot", "i386", "if", "ilogb", "imaxabs",
    "imaxdiv", "imaxdiv_t", "import", "inline", "int", "intmax_t", "intptr_t", "isalnum",
    "isalpha", "isblank", "iscntrl", "isdigit", "isfinite", "isgraph", "isgreater", "isgreaterequal",
    "isinf", "isless", "islessequal", "islessgreater", "islower", "isnan", "isnormal", "isprint",
    "ispunct", "isspace", "isunordered", "isupper", "isxdigit", "jmp_buf", "jn", "labs",
    "lconv", "ldexp", "ldiv", "ldiv_t", "lgamma", "linux", "llabs", "lldiv",
    "lldiv_t", "llrint", "llround", "localeconv", "localtime", "log", "log10", "log1p",
    "log2", "logb", "long", "longjmp", "lrint", "lround", "main", "malloc",
    "math_errhandling", "max_align_t", "mblen", "mbstate_t", "mbstowcs", "mbtowc", "memchr", "memcmp",
    "memcpy", "memmove", "memset", "mktime", "modf", "module", "mutable", "namespace",
    "nan", "nearbyint", "new", "nextafter", "nexttoward", "noexcept", "not", "not_eq",
    "nullptr", "nullptr_t", "offsetof", "operator", "or", "or_eq", "override", "pclose",
    "perror", "popen", "pow", "printf", "private", "protected", "ptrdiff_t", "public",
    "putc", "putchar", "puts", "qsort", "quick_exit", "raise", "rand", "realloc",
    "register", "reinterpret_cast", "remainder", "remove", "remquo", "rename", "requires", "restrict",
    "return", "rewind", "rint", "round", "scalbln", "scalbn", "scanf", "setbuf",
    "setjmp", "setlocale", "setvbuf", "short", "sig_atomic_t", "signal", "signbit", "signed",
    "sin", "sinh", "size_t", "sizeof", "snprintf", "sprintf", "sqrt", "srand",
    "sscanf", "ssize_t", "static", "static_assert", "static_cast", "std", "stderr", "stdin",
    "stdout", "strcat", "strchr", "strcmp", "strcoll", "strcpy", "strcspn", "strdup",
    "strerror", "strftime", "strlen", "strncat", "strncmp", "strncpy", "strndup", "strpbrk",
    "strrchr", "strspn", "strstr", "strtod", "strtof", "strtoimax", "strtok", "strtol",
    "strtold", "strtoll", "strtoul", "strtoull", "strtoumax", "struct", "strxfrm", "switch",
    "system", "tan", "tanh", "template", "tgamma", "this", "thread_local", "throw",
    "time", "time_t", "timespec", "timespec_get", "tm", "tmpfile", "tmpnam", "tolower",
    "toupper", "true", "trunc", "try", "typedef", "typeid", "typename", "typeof",
    "typeof_unqual", "uintmax_t", "uintptr_t", "ungetc", "union", "unix", "unsigned", "using",
    "va_arg", "va_copy", "va_end", "va_list", "va_start", "vfprintf", "vfscanf", "virtual",
    "void", "volatile", "vprintf", "vscanf", "vsnprintf", "vsprintf", "vsscanf", "wchar_t",
    "wcstombs", "wctomb", "wctype_t", "while", "wint_t", "xor", "xor_eq", "yn",
};
// clang-format on
static_assert(std::is_sorted(std::begin(kUnusableNames), std::end(kUnusableNames)));

bool isListed(std::string_view name) {
  return std::binary_search(std::begin(kUnusableNames), std::end(kUnusableNames), name);
}

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierStart(char c) { return isLower(c) || isUpper(c) || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || isDigit(c); }

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The library's macro families: errno codes (E...), locale categories,
// signals, the printf and scanf format macros, the limits of <limits.h>,
// <float.h> and <stdint.h>, and the math constants many libraries define.
bool isLibraryMacroName(std::string_view name) {
  if (name.size() >= 4 && (startsWith(name, "PRI") || startsWith(name, "SCN")) &&
      (isLower(name[3]) || name[3] == 'X'))
    return true;
  if (!std::all_of(name.begin(), name.end(),
                   [](char c) { return isUpper(c) || isDigit(c) || c == '_'; }))
    return false;
  if (name.size() >= 2 && name[0] == 'E' && (isUpper(name[1]) || isDigit(name[1]))) return true;
  for (std::string_view prefix : {"LC_", "SIG", "FLT_", "DBL_", "LDBL_", "M_"})
    if (startsWith(name, prefix)) return true;
  for (std::string_view suffix : {"_MAX", "_MIN", "_C", "_WIDTH"})
    if (endsWith(name, suffix)) return true;
  return false;
}

// Collects the identifiers in a piece of C text (an opaque type or
// attribute, a verbatim line, a callee). What stands inside string and
// character literals names nothing.
void collectIdentifiers(std::string_view text, NameSet &names) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"' || text[i] == '\'') {
      char quote = text[i++];
      while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
      ++i;
      continue;
    }
    if (!isIdentifierStart(text[i])) {
      // A number's letters and digit separators (1e5, 0x1f, 1'000) are not
      // names.
      if (isDigit(text[i]))
        while (i < text.size() && (isIdentifierChar(text[i]) || text[i] == '\'')) ++i;
      else
        ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && isIdentifierChar(text[i])) ++i;
    names.tryEmplace(text.substr(start, i - start));
  }
}

void collectAttributeNames(Attribute attr, NameSet &names) {
  if (!attr) return;
  if (auto text = dyn_cast<StringAttr>(attr)) {
    collectIdentifiers(text.getValue(), names);
  } else if (auto opaque = dyn_cast<OpaqueAttr>(attr)) {
    collectIdentifiers(opaque.getValue(), names);
  } else if (auto ref = dyn_cast<SymbolRefAttr>(attr)) {
    names.tryEmplace(ref.getRootReference().getValue());
    for (StringAttr nested : ref.getNestedReferences()) names.tryEmplace(nested.getValue());
  } else if (auto array = dyn_cast<ArrayAttr>(attr)) {
    for (Attribute element : array) collectAttributeNames(element, names);
  }
}

// The names inside opaque types, through pointers, arrays and lvalues.
void collectTypeNames(Type type, NameSet &names) {
  while (type) {
    if (auto opaque = dyn_cast<OpaqueType>(type)) {
      collectIdentifiers(opaque.getValue(), names);
      return;
    }
    if (auto pointer = dyn_cast<PointerType>(type))
      type = pointer.getPointee();
    else if (auto array = dyn_cast<ArrayType>(type))
      type = array.getElementType();
    else if (auto lvalue = dyn_cast<LValueType>(type))
      type = lvalue.getValueType();
    else
      return;
  }
}

}  // namespace

bool isUsableSourceName(StringRef nameRef) {
  std::string_view name(nameRef.data(), nameRef.size());
  if (name.empty() || !isIdentifierStart(name[0])) return false;
  if (!std::all_of(name.begin(), name.end(), isIdentifierChar)) return false;
  // Reserved to the implementation everywhere.
  if (name.size() >= 2 && name[0] == '_' && isUpper(name[1])) return false;
  if (name.find("__") != std::string_view::npos) return false;
  // The emitter's own forms: v7, the loop variables i3 ... u17, label2.
  if (name.size() >= 2 && isLower(name[0]) && allDigits(name.substr(1))) return false;
  if (startsWith(name, "label") && allDigits(name.substr(5))) return false;
  if (isListed(name) || isLibraryMacroName(name)) return false;
  // POSIX reserves the _t suffix for types; the float and long double forms
  // of the math functions (sqrtf, powl).
  if (endsWith(name, "_t")) return false;
  if ((name.back() == 'f' || name.back() == 'l') && isListed(name.substr(0, name.size() - 1)))
    return false;
  return true;
}

void CppEmitter::collectKnownNames(Operation *root) {
  root->walk([&](Operation *op) {
    for (const NamedAttribute &attr : op->getAttrs()) {
      // A header's file name names nothing in the program.
      if (isa<IncludeOp>(op) && attr.getName() == "include") continue;
      collectAttributeNames(attr.getValue(), names.knownNames());
    }
    for (Value result : op->getResults()) collectTypeNames(result.getType(), names.knownNames());
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments())
          collectTypeNames(argument.getType(), names.knownNames());
  });
}

}  // namespace vexil::emitc

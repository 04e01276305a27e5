"""The compilers the compile tests build vexil's output with, and how.

C++ is built as C++17 and C as C11 (with -Wpedantic), both with -Wall
-Wextra. The warnings that mean the text is wrong whatever the intent (a
non-void function without a return, an undeclared function, a pointer passed
as an integer) are errors. Every other warning is counted and shown by kind,
so a new kind is seen; the golden cases allow none but those they name
(compile_goldens.py), as the emitter's own text draws none.

Which compiler takes _Float16 and __bf16 is found when the build is
configured (compile_tests.cmake) and read here from the features file: a case
that needs a type a compiler lacks is skipped with a message naming both.
"""

import collections
import os
import re
import shutil
import subprocess
import tempfile

COMMON_FLAGS = ["-Wall", "-Wextra", "-Werror=return-type", "-ffp-contract=off"]
CXX_FLAGS = ["-std=c++17"] + COMMON_FLAGS
C_FLAGS = ["-std=c11", "-Wpedantic"] + COMMON_FLAGS + ["-Werror=implicit-function-declaration",
                                         "-Werror=incompatible-pointer-types", "-Werror=int-conversion"]
# The C cases are also built as C99: by GCC held to the standard with
# -pedantic, and by tcc, a compiler of another family, which has no
# -Werror=... options of GCC's (it takes -Wall and ignores -Wextra). tcc's
# -std=c99 leaves out the __STRICT_ANSI__ that GCC's defines, so the C
# library would declare its POSIX and BSD extras (select, index, ...), names
# a strictly conforming C program may take for its own functions.
C99_FLAGS = ["-std=c99"] + C_FLAGS[1:]  # -Wpedantic as for C11
TCC_FLAGS = ["-std=c99", "-D__STRICT_ANSI__", "-Wall"]
FLAGS_BY_NAME = {"gcc-c99": C99_FLAGS, "tcc": TCC_FLAGS}
COMPILE_TIMEOUT = 300
RUN_TIMEOUT = 60

# Text that only C++ accepts. The output uses these and nothing else of C++:
# the tuple helpers, Tensor, classes, template arguments, scoped names and the
# three-way comparison.
CXX_ONLY_RE = re.compile(r"std::|\bTensor<|^\s*(class|struct)\b.*\{|\btemplate\b|\w<[^<>;()]*>\(|::|<=>|"
                         r"\bnullptr\b|\b\w+_cast<", re.MULTILINE)
# The extended float types and their literal suffixes, which compilers take
# separately (GCC 12 takes _Float16 in C++ but not 1.0f16).
EXTENDED_FLOAT_RE = {
    "_Float16": re.compile(r"\b_Float16\b"),
    "f16-literal": re.compile(r"\d[eE][-+]?\d+f16\b"),
    "__bf16": re.compile(r"\b__bf16\b"),
    "bf16-literal": re.compile(r"\d[eE][-+]?\d+bf16\b"),
}
WARNING_RE = re.compile(r"warning: (.*?)(?: \[(-W[^\]=]+)[^\]]*\])?$", re.MULTILINE)
MAIN_RE = re.compile(r"^\S.*\bmain\s*\(", re.MULTILINE)


def describe(features):
    """The features named for a person: "_Float16 and the f16 literal suffix"."""
    words = [f"the {f.split('-')[0]} literal suffix" if f.endswith("-literal") else f for f in features]
    return ", ".join(words[:-1]) + " and " + words[-1] if len(words) > 1 else words[0]


def warning_kinds(log):
    """The warnings of a compiler's log by option; a warning without one (GCC
    has a few, such as "integer constant is so large that it is unsigned") by
    its text."""
    return collections.Counter(option or f'"{text}"' for text, option in WARNING_RE.findall(log))


class Target:
    """A machine the output is built for and run on: the host, or a Linux
    target of Debian's cross compilers, run under qemu-user."""

    def __init__(self, name, triple=None, qemu=None, flags=(), what="", size_t_bits=64):
        self.name = name
        self.triple = triple  # None for the host
        self.qemu = qemu
        self.flags = list(flags)
        self.what = what
        self.size_t_bits = size_t_bits

    @property
    def is_host(self):
        return self.triple is None

    def packages(self):
        """The Debian packages that build and run for this target."""
        if self.is_host:
            return []
        suffix = self.triple.replace("_", "-")
        return [f"g++-{suffix}", f"gcc-{suffix}", "qemu-user"]

    def missing(self):
        """The programs this target needs and the machine lacks."""
        if self.is_host:
            return []
        wanted = [f"{self.triple}-g++", f"{self.triple}-gcc", self.qemu]
        return [w for w in wanted if shutil.which(w) is None]

    def compilers(self):
        """The cross compilers, C++ and C. The generated programs use none of
        the extended float types, and the cross compilers are not probed for
        them."""
        return [Compiler(f"{self.triple}-g++", shutil.which(f"{self.triple}-g++"), "c++", {}, self),
                Compiler(f"{self.triple}-gcc", shutil.which(f"{self.triple}-gcc"), "c", {}, self)]

    def command(self, binary):
        """How to run a binary built for this target. The binaries are linked
        statically, so qemu needs no loader prefix."""
        return [binary] if self.is_host else [shutil.which(self.qemu) or self.qemu, binary]


HOST = Target("host", what="the build machine")
# Each cross target stands for a difference a translation must survive:
# a 32-bit size_t and long (i686, armhf), 64-bit ARM (aarch64), RISC-V, and
# big-endian byte order (s390x). i686 computes floats in SSE registers, as the
# others do: x87's excess precision changes results that C leaves to the
# implementation (FLT_EVAL_METHOD 2), not what a translation means. It still
# converts 64-bit integers through x87 registers, where g++ (which has no
# -fexcess-precision=standard for C++ before GCC 13) keeps the value of
# (double) x unrounded, so that (int64_t) (double) x gives x back: with
# -ffloat-store every double is rounded to a double as C++ says.
TARGETS = {
    "host": HOST,
    "i686": Target("i686", "i686-linux-gnu", "qemu-i386", ["-msse2", "-mfpmath=sse", "-ffloat-store"],
                   "32-bit x86: 32-bit size_t and long", 32),
    "armhf": Target("armhf", "arm-linux-gnueabihf", "qemu-arm", [], "32-bit ARM, hard float", 32),
    "aarch64": Target("aarch64", "aarch64-linux-gnu", "qemu-aarch64", [], "64-bit ARM"),
    "riscv64": Target("riscv64", "riscv64-linux-gnu", "qemu-riscv64", [], "64-bit RISC-V"),
    "s390x": Target("s390x", "s390x-linux-gnu", "qemu-s390x", [], "IBM Z: big-endian"),
}


def parse_targets(text):
    """The targets of a comma-separated list such as "host,i686"; "all" names
    every one."""
    names = list(TARGETS) if text == "all" else [n for n in text.split(",") if n]
    unknown = [n for n in names if n not in TARGETS]
    if unknown:
        raise ValueError(f"unknown target {', '.join(unknown)} (known: {', '.join(TARGETS)}, all)")
    return [TARGETS[n] for n in names]


class Compiler:
    def __init__(self, name, path, language, features, target=HOST):
        self.name = name  # as shown: g++, clang++, gcc
        self.path = path
        self.language = language  # "c++" or "c"
        self.features = features  # extended float type -> accepted
        self.target = target

    @property
    def syntax_only(self):
        """The options that check a file without writing anything: tcc has no
        -fsyntax-only (it would link), so it compiles to nowhere."""
        return ["-c", "-o", os.devnull] if self.name == "tcc" else ["-fsyntax-only"]

    @property
    def flags(self):
        flags = FLAGS_BY_NAME.get(self.name) or (CXX_FLAGS if self.language == "c++" else C_FLAGS)
        if not self.target.is_host:
            flags = flags + self.target.flags + ["-static"]
        return flags

    def missing_types(self, text):
        """The extended float types text uses and this compiler cannot take."""
        return [t for t, pattern in EXTENDED_FLOAT_RE.items() if pattern.search(text) and not self.features.get(t)]


def read_features(path):
    """The compilers of the features file written at configure time. Each line:
    name path language type=yes|no..."""
    compilers = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 3 or line.startswith("#"):
                continue
            features = {}
            for field in fields[3:]:
                key, _, value = field.partition("=")
                features[key] = value == "yes"
            compilers.append(Compiler(fields[0], fields[1], fields[2], features))
    return compilers


def uses_cxx(text):
    return CXX_ONLY_RE.search(text) is not None


def has_main(text):
    return MAIN_RE.search(text) is not None


class Result:
    def __init__(self, ok, log, warnings):
        self.ok = ok
        self.log = log
        self.warnings = warnings  # Counter of warning options


def compile_source(compiler, source_path, output_path, prelude_dir, link, extra_flags=()):
    """Compiles (and links, if link) one file that includes the prelude."""
    command = [compiler.path] + compiler.flags + list(extra_flags) + ["-I", prelude_dir]
    command += ([] if link else ["-c"]) + [source_path, "-o", output_path]
    try:
        process = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=COMPILE_TIMEOUT)
    except subprocess.TimeoutExpired:
        return Result(False, f"{' '.join(command)}\ntimed out after {COMPILE_TIMEOUT} s\n", collections.Counter())
    log = process.stdout.decode("utf-8", "replace")
    warnings = warning_kinds(log)
    return Result(process.returncode == 0, " ".join(command) + "\n" + log, warnings)


def prelude_source(text):
    return '#include "vexil_prelude.h"\n' + text


def run_binary(path, arguments=(), timeout=RUN_TIMEOUT, target=HOST):
    """(exit status or a description of the failure, stdout)."""
    try:
        process = subprocess.run(target.command(path) + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=timeout)
    except subprocess.TimeoutExpired:
        return f"timed out after {timeout} s", ""
    stdout = process.stdout.decode("utf-8", "replace")
    if process.returncode < 0:
        return f"killed by signal {-process.returncode}", stdout
    if process.returncode != 0:
        stderr = process.stderr.decode("utf-8", "replace")
        return f"exit status {process.returncode}\n{stderr}", stdout
    return 0, stdout


def format_warnings(counter):
    return ", ".join(f"{option} x{count}" for option, count in sorted(counter.items())) or "none"


def scratch_dir(parent=None):
    return tempfile.mkdtemp(prefix="vexil-compile-", dir=parent)


def translate(tool, arguments, text, timeout=COMPILE_TIMEOUT):
    """(exit status, stdout, stderr) of vexil-translate on text."""
    environment = dict(os.environ, NO_COLOR="1")
    try:
        process = subprocess.run([tool] + list(arguments), input=text.encode("utf-8"), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=timeout, env=environment)
    except subprocess.TimeoutExpired:
        return -1, "", f"timed out after {timeout} s"
    return process.returncode, process.stdout.decode("utf-8", "replace"), process.stderr.decode("utf-8", "replace")

#!/usr/bin/env python3
"""C that maps back to its IR, checked with the tools a user has: compilers
report faults at the .vx file and line (--emit-line-directives), gdb stops at
a line of an example and names the IR file, and the header comment and the
three options' help texts are there.

    test_source_mapping.py --tool vexil-translate --root SOURCE_DIR

A compiler or gdb that is missing is skipped with a message."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import testlib  # noqa: E402

TOOL = "vexil-translate"
ROOT = "."
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "source_mapping")
# The compilers the faults are shown to, as (name, language flags).
COMPILERS = [("g++", ["-x", "c++", "-std=c++17"]), ("clang++", ["-x", "c++", "-std=c++17"]),
             ("gcc", ["-x", "c", "-std=c11"])]


def translate(*args, cwd=None):
    process = subprocess.run([TOOL, "--vexil-to-cpp", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             cwd=cwd, timeout=120)
    if process.returncode != 0:
        raise AssertionError(f"vexil-translate {' '.join(args)} failed:\n{process.stderr.decode()}")
    return process.stdout.decode()


def compile_text(compiler, flags, text, directory, extra=(), output=None):
    source = os.path.join(directory, "fault.src")
    with open(source, "w") as f:
        f.write(text)
    command = [compiler, *flags, *extra, source]
    command += ["-o", output] if output else ["-c", "-o", os.path.join(directory, "fault.o")]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)


class CompilerReportsTest(unittest.TestCase):
    """A fault in the C text is reported at the IR file and line."""

    def check(self, text, vx_file, line, extra=()):
        ran = []
        with tempfile.TemporaryDirectory() as directory:
            for compiler, flags in COMPILERS:
                if not shutil.which(compiler):
                    print(f"SKIP {compiler}: not installed")
                    continue
                process = compile_text(compiler, flags, text, directory, extra)
                log = process.stdout.decode("utf-8", "replace")
                self.assertNotEqual(process.returncode, 0, f"{compiler} accepted the fault:\n{log}")
                self.assertRegex(log, re.compile(rf"^{re.escape(vx_file)}:{line}:", re.M),
                                 f"{compiler} did not report {vx_file}:{line}:\n{log}\n--- the C text ---\n{text}")
                ran.append(compiler)
        print(f"{vx_file}:{line} reported by {', '.join(ran) or 'no compiler'}")

    def test_unused_variable(self):
        path = os.path.join(FIXTURES, "unused_variable.vx")
        for extra in ([], ["--declare-variables-at-top"], ["--names-from-source"]):
            with self.subTest(extra=extra):
                text = translate("--emit-line-directives", *extra, path)
                # Declared at the top, the variable is set but never read.
                self.check(text, path, 10, ["-Werror=unused-variable", "-Werror=unused-but-set-variable"])

    def test_error_in_verbatim_text_of_a_later_chunk(self):
        path = os.path.join(FIXTURES, "split_error.vx")
        text = translate("--emit-line-directives", "--split-input-file", path)
        chunks = text.split("// -----\n")
        self.assertEqual(len(chunks), 2, text)
        self.check(chunks[1], path, 12)

    def test_without_the_option_the_c_lines_are_reported(self):
        # The control: the same fault without directives names the C file.
        path = os.path.join(FIXTURES, "unused_variable.vx")
        text = translate(path)
        self.assertNotIn("#line", text)
        with tempfile.TemporaryDirectory() as directory:
            if not shutil.which("g++"):
                self.skipTest("g++ is not installed")
            log = compile_text("g++", COMPILERS[0][1], text, directory, ["-Werror=unused-variable"])
            self.assertIn("fault.src:", log.stdout.decode())


class DebuggerTest(unittest.TestCase):
    """gdb, in batch mode on a -g -O0 build, stops at a line of the IR."""

    def test_break_at_an_ir_line(self):
        gdb, gxx = shutil.which("gdb"), shutil.which("g++")
        if not gdb or not gxx:
            print("SKIP the gdb test: gdb or g++ is not installed")
            self.skipTest("gdb or g++ is not installed")
        example = "examples/hello.vx"
        with open(os.path.join(ROOT, example)) as f:
            line = next(n for n, text in enumerate(f, 1) if '"printf"' in text)
        text = translate("--emit-line-directives", example, cwd=ROOT)
        with tempfile.TemporaryDirectory() as directory:
            binary = os.path.join(directory, "hello")
            build = compile_text(gxx, ["-x", "c++", "-std=c++17"], text, directory, ["-g", "-O0"], binary)
            self.assertEqual(build.returncode, 0, build.stdout.decode())
            process = subprocess.run(
                [gdb, "-batch", "-nx", "-ex", f"break {example}:{line}", "-ex", "run", "-ex", "info line", binary],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=ROOT, timeout=300)
            log = process.stdout.decode("utf-8", "replace")
        self.assertRegex(log, rf"Breakpoint 1 at .*: file {re.escape(example)}, line {line}\.", log)
        self.assertRegex(log, rf"Breakpoint 1, main \(\) at {re.escape(example)}:{line}", log)
        self.assertRegex(log, rf'Line {line} of "{re.escape(example)}"', log)
        # The program stopped before the call: nothing printed yet.
        self.assertNotIn("Hello from vexil!", log.split("Breakpoint 1, ")[1].split("Line")[0])


class HeaderCommentTest(unittest.TestCase):
    def version(self):
        out = subprocess.run([TOOL, "--version"], stdout=subprocess.PIPE, check=True).stdout.decode()
        return out.split()[-1]

    def test_first_line(self):
        path = os.path.join(FIXTURES, "split_error.vx")
        version = self.version()
        expected = f"// Generated by vexil-translate {version} from {path}. Do not edit."
        text = translate("--emit-header-comment", "--split-input-file", path)
        # Every chunk is a translation of its own and begins with the line.
        self.assertEqual([c.split("\n")[0] for c in text.split("// -----\n")], [expected, expected])
        # On standard input the file is the one the diagnostics name.
        process = subprocess.run([TOOL, "--vexil-to-cpp", "--emit-header-comment"], input=b"",
                                 stdout=subprocess.PIPE, check=True)
        self.assertEqual(process.stdout.decode().split("\n")[0],
                         f"// Generated by vexil-translate {version} from <stdin>. Do not edit.")

    def test_help_names_the_options(self):
        out = subprocess.run([TOOL, "--help"], stdout=subprocess.PIPE, check=True).stdout.decode()
        for option in ("--emit-line-directives", "--names-from-source", "--emit-header-comment"):
            self.assertIn(option, out)


def main():
    testlib.unittest_main(globals(), "tool", "root")


if __name__ == "__main__":
    main()

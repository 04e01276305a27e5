#!/usr/bin/env python3
"""Tests of vexil-translate as a user meets it: exit codes, input and output
files, split input, diagnostics with source excerpts, colour, help."""

import os
import pty
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import testlib  # noqa: E402

TOOL = "vexil-translate"

VALID = 'emitc.include {include = "stdio.h", is_standard_include}\n'
# A stray ")" at line 3, column 3: a parse error with a known position.
PARSE_ERROR = "\n\n  )\n"
DIAGNOSTIC_RE = re.compile(r"^(\S[^:]*):(\d+):(\d+): error: (.*)$", re.M)
# A function that a C++ compiler must accept.
FUNCTION = ('emitc.include {include = "cstdint", is_standard_include}\n'
            'func.func {sym_name = "twice", function_type = (i32) -> i32} ({\n^entry(%a: i32):\n'
            '  %b = emitc.add(%a, %a) : i32\n  func.return(%b)\n})\n')


def run(*args, input_text=None, env=None, stderr=subprocess.PIPE):
    environment = dict(os.environ)
    environment.pop("NO_COLOR", None)
    environment.update(env or {})
    data = input_text.encode("utf-8", "surrogateescape") if isinstance(input_text, str) else input_text
    return subprocess.run([TOOL, *args], input=data if data is not None else b"", stdout=subprocess.PIPE,
                          stderr=stderr, env=environment, timeout=120)


def diagnostics(process):
    return [(m.group(1), int(m.group(2)), int(m.group(3)), m.group(4))
            for m in DIAGNOSTIC_RE.finditer(process.stderr.decode("utf-8", "replace"))]


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def write(self, name, content, mode="w"):
        path = os.path.join(self.dir, name)
        with open(path, mode) as f:
            f.write(content)
        return path

    def read(self, path):
        with open(path) as f:
            return f.read()


class ExitStatusTest(TempDirTest):
    def test_exit_status_and_message(self):
        valid = self.write("valid.vx", VALID)
        cases = [
            # (arguments, stdin, status, text expected on stderr)
            (["--vexil-to-vexil", valid], None, 0, ""),
            (["--vexil-to-vexil"], PARSE_ERROR, 1, "<stdin>:3:3: error: "),
            ([valid], None, 2, "vexil-translate: error: no translation chosen: give one of --vexil-to-cpp, "
                               "--vexil-to-vexil"),
            (["--vexil-to-cpp", "--vexil-to-vexil", valid], None, 2,
             "vexil-translate: error: choose one translation, not both --vexil-to-cpp and --vexil-to-vexil"),
            (["--vexil-to-vexil", "--bogus", valid], None, 2, "vexil-translate: error: unknown option '--bogus'"),
            (["--vexil-to-vexil", "-o"], None, 2, "vexil-translate: error: option '--o' requires a value"),
            (["--vexil-to-vexil", valid, valid], None, 2,
             "vexil-translate: error: expected at most one input file, got 2"),
            (["--vexil-to-vexil", os.path.join(self.dir, "absent.vx")], None, 2,
             "vexil-translate: error: cannot read '" + os.path.join(self.dir, "absent.vx") +
             "': No such file or directory"),
            (["--vexil-to-vexil", self.dir], None, 2, "vexil-translate: error: cannot read '" + self.dir +
             "': it is a directory"),
            (["--vexil-to-vexil", valid, "-o", os.path.join(self.dir, "no", "such", "dir.txt")], None, 2,
             "vexil-translate: error: cannot write '" + os.path.join(self.dir, "no", "such", "dir.txt") + "'"),
            (["--vexil-to-vexil", valid, "-o", self.dir], None, 2,
             "vexil-translate: error: cannot write '" + self.dir + "': it is a directory"),
        ]
        for args, stdin, status, message in cases:
            with self.subTest(args=args):
                process = run(*args, input_text=stdin)
                self.assertEqual(process.returncode, status, process.stderr)
                self.assertIn(message, process.stderr.decode())
                if status != 0:
                    self.assertEqual(process.stdout, b"")

    def test_garbage_input_is_a_diagnostic_not_a_crash(self):
        inputs = [bytes(range(256)), b"\x00\x00\x00", b"module {" * 2000, b'"unterminated', b"\xff\xfe\n%"]
        for data in inputs:
            with self.subTest(data=data[:20]):
                process = run("--vexil-to-vexil", input_text=data)
                self.assertEqual(process.returncode, 1, process.stderr)
                self.assertEqual(process.stdout, b"")
                self.assertTrue(diagnostics(process), process.stderr)
                # Quoted source lines carry no control bytes to the terminal.
                self.assertFalse(re.search(rb"[\x00-\x08\x0b-\x1f\x7f]", process.stderr), process.stderr)

    def test_empty_input_is_an_empty_module(self):
        for data in [b"", b"\n\n", b"// only a comment\n"]:
            with self.subTest(data=data):
                process = run("--vexil-to-vexil", input_text=data)
                self.assertEqual(process.returncode, 0, process.stderr)
                self.assertIn(b"module", process.stdout)

    def test_unregistered_ops_need_the_flag(self):
        text = "test.op {value = 1 : i32}\n"
        self.assertEqual(run("--vexil-to-vexil", input_text=text).returncode, 1)
        process = run("--vexil-to-vexil", "--allow-unregistered-ops", input_text=text)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertIn(b"test.op", process.stdout)


class InputOutputTest(TempDirTest):
    def test_stdin_and_file_inputs_agree(self):
        path = self.write("valid.vx", VALID)
        from_file = run("--vexil-to-vexil", path)
        for args in [[], ["-"]]:
            with self.subTest(args=args):
                process = run("--vexil-to-vexil", *args, input_text=VALID)
                self.assertEqual(process.returncode, 0, process.stderr)
                self.assertEqual(process.stdout, from_file.stdout)

    def test_printed_ir_reads_back_to_the_same_text(self):
        first = run("--vexil-to-vexil", input_text=VALID)
        second = run("--vexil-to-vexil", input_text=first.stdout)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stdout, first.stdout)

    def test_output_file_is_replaced_only_on_success(self):
        output = self.write("out.txt", "earlier output\n")
        os.chmod(output, 0o640)
        failed = run("--vexil-to-vexil", "-o", output, input_text=PARSE_ERROR)
        self.assertEqual(failed.returncode, 1)
        self.assertEqual(self.read(output), "earlier output\n")

        succeeded = run("--vexil-to-vexil", "-o", output, input_text=VALID)
        self.assertEqual(succeeded.returncode, 0, succeeded.stderr)
        self.assertEqual(succeeded.stdout, b"")
        self.assertEqual(self.read(output), run("--vexil-to-vexil", input_text=VALID).stdout.decode())
        self.assertEqual(stat.S_IMODE(os.stat(output).st_mode), 0o640)
        # No temporary files are left beside the output.
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.txt"])

    def test_failed_translation_writes_nothing(self):
        # The first operation is translated before the second fails: the
        # partial text must reach neither stdout nor the output file.
        text = 'emitc.verbatim {value = "int x;"}\ntest.op\n'
        args = ["--vexil-to-cpp", "--allow-unregistered-ops"]
        process = run(*args, input_text=text)
        self.assertEqual(process.returncode, 1, process.stderr)
        self.assertEqual(process.stdout, b"")
        self.assertIn(b"<stdin>:2:1: error: 'test.op' op unable to find printer for op", process.stderr)
        output = self.write("out.cpp", "earlier\n")
        self.assertEqual(run(*args, "-o", output, input_text=text).returncode, 1)
        self.assertEqual(self.read(output), "earlier\n")

    def test_output_through_a_symlink_keeps_the_link(self):
        target = self.write("target.txt", "old\n")
        link = os.path.join(self.dir, "link.txt")
        os.symlink(target, link)
        process = run("--vexil-to-vexil", "-o", link, input_text=VALID)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertIn("stdio.h", self.read(target))

    def test_output_to_a_pipe_is_written_in_place(self):
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        received = []
        def read_fifo():
            with open(fifo, "rb") as f:
                received.append(f.read())

        # A daemon, so that a tool that never opens the pipe fails the test
        # instead of hanging it.
        reader = threading.Thread(target=read_fifo, daemon=True)
        reader.start()
        process = run("--vexil-to-vexil", "-o", fifo, input_text=VALID)
        reader.join(60)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertIn(b"stdio.h", received[0])

    def test_failed_write_to_stdout_is_an_io_error(self):
        with open("/dev/full", "wb") as full:
            process = subprocess.run([TOOL, "--vexil-to-vexil"], input=VALID.encode(), stdout=full,
                                     stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(process.returncode, 2)
        self.assertIn(b"vexil-translate: error: cannot write standard output: No space left on device",
                      process.stderr)

    def test_dash_output_is_stdout(self):
        process = run("--vexil-to-vexil", "-o", "-", input_text=VALID)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertIn(b"stdio.h", process.stdout)


class CommandLineConventionsTest(TempDirTest):
    """The spellings people type from the habit of compiler drivers, and
    refusals: one line, exit 2, nothing written, no earlier output touched."""

    def test_refusals_are_one_line_and_touch_nothing(self):
        valid = self.write("valid.vx", VALID)
        output = self.write("out.txt", "earlier\n")
        cases = [
            # (arguments, message: the whole of stderr after "vexil-translate: error: ")
            ([valid], "no translation chosen: give one of --vexil-to-cpp, --vexil-to-vexil"),
            (["--vexil-to-vexil", "--bogus", valid], "unknown option '--bogus'"),
            (["--vexil-to-vexil", "-bogus=1", valid], "unknown option '-bogus=1'"),
            (["--vexil-to-vexil", "-x", valid], "unknown option '-x'"),
            (["--vexil-to-vexil", "--split-input-fil", valid],
             "unknown option '--split-input-fil'; did you mean '--split-input-file'?"),
            (["--vexil-to-vexil", "-spilt-input-file", valid],
             "unknown option '-spilt-input-file'; did you mean '--split-input-file'?"),
            (["--vexil-to-vexil", "--split-input", valid],
             "unknown option '--split-input'; did you mean '--split-input-file'?"),
            (["--vexil-to-vexil", "--file-ids=a", valid], "unknown option '--file-ids=a'; did you mean '--file-id'?"),
            (["--vexil-to-vexil", "--vexil-to-c", valid], "unknown option '--vexil-to-c'; did you mean '--vexil-to-cpp'?"),
            (["--vexil-to-vexil", "--help=maybe"], "option '--help' expects true or false, got 'maybe'"),
            (["--vexil-to-vexil", valid, "-o"], "option '--o' requires a value"),
            (["--vexil-to-vexil", "--", "-x"], "cannot read '-x': No such file or directory"),
            (["--vexil-to-vexil", valid, "--", valid], "expected at most one input file, got 2"),
            (["--vexil-to-vexil", valid, "-o", valid], "cannot write '" + valid + "': it is the input file"),
            (["--vexil-to-vexil", valid, "-o" + valid], "cannot write '" + valid + "': it is the input file"),
            # Quoted names keep the message on one line and control bytes off the terminal.
            (["--vexil-to-vexil", "--bo\ngus\x1b[2J"], "unknown option '--bo?gus?[2J'"),
            (["--vexil-to-vexil", "no\nsuch\tfile"], "cannot read 'no?such?file': No such file or directory"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                process = run("-o", output, *args)
                self.assertEqual(process.returncode, 2, process.stderr)
                self.assertEqual(process.stderr.decode(), "vexil-translate: error: " + message + "\n")
                self.assertEqual(process.stdout, b"")
                self.assertEqual(self.read(output), "earlier\n")
                self.assertEqual(self.read(valid), VALID)
                self.assertEqual(sorted(os.listdir(self.dir)), ["out.txt", "valid.vx"])

    def test_output_spellings_agree_and_compile(self):
        source = self.write("twice.vx", FUNCTION)
        expected = run("--vexil-to-cpp", source)
        self.assertEqual(expected.returncode, 0, expected.stderr)
        self.assertIn(b"twice", expected.stdout)
        compiler = shutil.which("g++") or shutil.which("clang++")
        for spelling in (["-o", "{}"], ["-o{}"], ["-o={}"], ["--o={}"], ["--o", "{}"]):
            with self.subTest(spelling=spelling):
                output = os.path.join(self.dir, "twice.cpp")
                process = run("--vexil-to-cpp", source, *[part.format(output) for part in spelling])
                self.assertEqual(process.returncode, 0, process.stderr)
                self.assertEqual(process.stdout, b"")
                with open(output, "rb") as f:
                    self.assertEqual(f.read(), expected.stdout)
                if compiler:
                    compiled = subprocess.run([compiler, "-std=c++17", "-fsyntax-only", "-Wall", "-Werror", output],
                                              capture_output=True, timeout=120)
                    self.assertEqual(compiled.returncode, 0, compiled.stderr)
                os.unlink(output)

    def test_dash_dash_ends_the_options(self):
        path = self.write("-x", VALID)
        process = subprocess.run([TOOL, "--vexil-to-vexil", "--", "-x"], cwd=self.dir, capture_output=True,
                                 timeout=120)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertEqual(process.stdout, run("--vexil-to-vexil", path).stdout)

    def test_h_is_help(self):
        self.assertEqual(run("-h").stdout, run("--help").stdout)
        self.assertEqual(run("-h").returncode, 0)


class OutputIsInputTest(TempDirTest):
    """-o naming the input file, by whatever path, would replace the program
    with its translation."""

    def test_every_path_to_the_input_is_refused(self):
        source = self.write("prog.vx", VALID)
        os.link(source, os.path.join(self.dir, "hard.vx"))
        os.symlink("prog.vx", os.path.join(self.dir, "soft.vx"))
        os.symlink(self.dir, os.path.join(self.dir, "here"))
        cases = [
            # (input, output, message after "cannot write 'OUTPUT': ")
            ("prog.vx", "prog.vx", "it is the input file"),
            ("prog.vx", "./prog.vx", "it is the input file 'prog.vx'"),
            ("prog.vx", "hard.vx", "it is the input file 'prog.vx'"),
            ("prog.vx", "soft.vx", "it is the input file 'prog.vx'"),
            ("soft.vx", "prog.vx", "it is the input file 'soft.vx'"),
            ("prog.vx", "here/prog.vx", "it is the input file 'prog.vx'"),
            ("prog.vx", source, "it is the input file 'prog.vx'"),
        ]
        for translation in ("--vexil-to-vexil", "--vexil-to-cpp"):
            for given, output, message in cases:
                with self.subTest(translation=translation, input=given, output=output):
                    process = subprocess.run([TOOL, translation, "--split-input-file", given, "-o", output],
                                             cwd=self.dir, capture_output=True, timeout=120)
                    self.assertEqual(process.returncode, 2, process.stderr)
                    self.assertEqual(process.stderr.decode(),
                                     "vexil-translate: error: cannot write '" + output + "': " + message + "\n")
                    self.assertEqual(self.read(source), VALID)
                    self.assertTrue(os.path.islink(os.path.join(self.dir, "soft.vx")))
        self.assertEqual(sorted(os.listdir(self.dir)), ["hard.vx", "here", "prog.vx", "soft.vx"])

    def test_a_copy_is_another_file(self):
        source = self.write("prog.vx", VALID)
        copy = self.write("copy.vx", VALID)
        process = run("--vexil-to-vexil", source, "-o", copy)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertIn("stdio.h", self.read(copy))


class OutputLinkTest(TempDirTest):
    def test_links_are_written_through(self):
        os.mkdir(os.path.join(self.dir, "sub"))
        cases = [
            # (link name, link text, the file that must hold the output, or the error after "cannot write 'LINK': ")
            ("dangling.txt", "target.txt", "target.txt", None),
            ("rel.txt", "sub/made.txt", "sub/made.txt", None),
            ("sub/up.txt", "../up-target.txt", "up-target.txt", None),
            ("chain.txt", "dangling2.txt", "chain-end.txt", None),  # dangling2.txt -> chain-end.txt
            ("abs.txt", os.path.join(self.dir, "abs-target.txt"), "abs-target.txt", None),
            ("nodir.txt", "no/such/dir.txt", None, "No such file or directory"),
            ("loop-a", "loop-b", None, "Too many levels of symbolic links"),  # loop-b -> loop-a
        ]
        os.symlink("chain-end.txt", os.path.join(self.dir, "dangling2.txt"))
        os.symlink("loop-a", os.path.join(self.dir, "loop-b"))
        expected = run("--vexil-to-vexil", input_text=VALID).stdout.decode()
        for name, text, target, error in cases:
            with self.subTest(link=name):
                link = os.path.join(self.dir, name)
                os.symlink(text, link)
                process = run("--vexil-to-vexil", "-o", link, input_text=VALID)
                self.assertTrue(os.path.islink(link))
                self.assertEqual(os.readlink(link), text)
                if error:
                    self.assertEqual(process.returncode, 2)
                    self.assertEqual(process.stderr.decode(),
                                     "vexil-translate: error: cannot write '" + link + "': " + error + "\n")
                    continue
                self.assertEqual(process.returncode, 0, process.stderr)
                self.assertEqual(self.read(os.path.join(self.dir, target)), expected)
                # The temporary file was made beside the target, so no file
                # but the output is left anywhere.
                leftovers = [n for _, _, files in os.walk(self.dir) for n in files if ".tmp-" in n]
                self.assertEqual(leftovers, [])


class WarningsTest(TempDirTest):
    """--warnings adds lines on stderr and changes nothing else; without it
    nothing new is printed."""

    FILES = ('emitc.file {id = "a"} ({\n  emitc.verbatim {value = "int a;"}\n})\n'
             'emitc.file {id = "c"} ({\n  emitc.verbatim {value = "int c;"}\n})\n'
             'emitc.file {id = "a"} ({\n})\n')

    def test_warnings(self):
        files = self.write("files.vx", self.FILES)
        valid = self.write("valid.vx", VALID)
        split = self.write("split.vx", VALID + "// -----\n" + self.FILES)
        no_effect = "vexil-translate: warning: option '--{}' has no effect with --vexil-to-vexil\n"
        unmatched = "vexil-translate: warning: --file-id '{}' matches no emitc.file of the input; "
        cases = [
            # (arguments, stderr with --warnings)
            (["--vexil-to-vexil", valid, "--declare-variables-at-top"], no_effect.format("declare-variables-at-top")),
            (["--vexil-to-vexil", valid, "--file-id=a"], no_effect.format("file-id")),
            (["--vexil-to-vexil", valid, "--file-id=a", "--declare-variables-at-top=false"],
             no_effect.format("declare-variables-at-top") + no_effect.format("file-id")),
            (["--vexil-to-vexil", files], ""),
            (["--vexil-to-cpp", files, "--file-id=b"], unmatched.format("b") + "ids present: 'a', 'c'\n"),
            (["--vexil-to-cpp", valid, "--file-id=b"], unmatched.format("b") + "it has none\n"),
            (["--vexil-to-cpp", files, "--file-id", "c"], ""),
            (["--vexil-to-cpp", files, "--file-id="], ""),  # an empty id selects no file, as when absent
            (["--vexil-to-cpp", files, "--declare-variables-at-top"], ""),
            (["--vexil-to-cpp", split, "--split-input-file", "--file-id=c"], ""),
            (["--vexil-to-cpp", split, "--split-input-file", "--file-id=A"],
             unmatched.format("A") + "ids present: 'a', 'c'\n"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                quiet = run(*args)
                loud = run("--warnings", *args)
                self.assertEqual(quiet.returncode, 0, quiet.stderr)
                self.assertEqual(quiet.stderr, b"")
                self.assertEqual(loud.returncode, 0, loud.stderr)
                self.assertEqual(loud.stderr.decode(), expected)
                self.assertEqual(loud.stdout, quiet.stdout)

    def test_a_failed_run_is_unchanged(self):
        for args in (["--vexil-to-vexil", "--file-id=x"], ["--vexil-to-cpp", "--file-id=x"]):
            with self.subTest(args=args):
                quiet = run(*args, input_text=PARSE_ERROR)
                loud = run("--warnings", *args, input_text=PARSE_ERROR)
                self.assertEqual(quiet.returncode, 1)
                self.assertEqual(loud.returncode, 1)
                self.assertEqual(loud.stdout, b"")
                # Only the warning about the ignored option may come first.
                self.assertTrue(loud.stderr.endswith(quiet.stderr), loud.stderr)
                self.assertNotIn(b"matches no emitc.file", loud.stderr)


# More text than the tool buffers, so that part of it reaches the output's
# temporary file before a later failure.
PADDING = 'emitc.verbatim {value = "int a_line_of_padding_to_fill_the_buffers = 0;"}\n' * 2000
CALL_TO_NOWHERE = ('func.func {sym_name = "f", function_type = () -> ()} ({\n^e:\n'
                   '  func.call() {callee = @nowhere}\n  func.return()\n})\n')
# A nested module: the tool translates a file holding one whole, after its
# translation one top-level operation at a time has written part of it.
NESTED_MODULE = 'module {\n  emitc.verbatim {value = "int inner = 1;"}\n}\n'
# Two uses of a type that gets an alias (`!arr_4_f32 = ...`), which heads
# the printed text: the printer puts it in place once the text is written.
ALIASED = ('emitc.global {sym_name = "a", type = !emitc.array<4xf32>}\n'
           'emitc.global {sym_name = "b", type = !emitc.array<4xf32>}\n')
# Types enough for a header of many aliases, each used twice: the header
# is longer than what the aliases save before the end of the text.
MANY_ALIASES = "".join('emitc.global {sym_name = "m%d_%d", type = !emitc.array<%dxi%d>}\n' % (n, k, n + 1, 8 * (n % 4 + 1))
                       for n in range(600) for k in range(2))
SEPARATOR = "// -----\n"


class StreamedOutputTest(TempDirTest):
    """The output file is written as its text is made, through a temporary
    file: a failure after part of the text was written leaves the output as
    it was and no temporary file behind, and a success writes exactly what
    standard output gets."""

    def run_to_file(self, args, text, existing):
        source = self.write("in.vx", text)
        output = os.path.join(self.dir, "out.txt")
        if existing:
            self.write("out.txt", "earlier\n")
        process = run(*args, source, "-o", output)
        return process, output

    def test_a_failure_after_partial_output_writes_nothing(self):
        cpp = ["--vexil-to-cpp", "--split-input-file"]
        cases = [
            # (what, args, text, diagnostic)
            ("a later chunk has a parse error", cpp, PADDING + SEPARATOR + PARSE_ERROR, "expected operation name"),
            ("a middle chunk fails, the last succeeds", cpp, PADDING + SEPARATOR + PARSE_ERROR + SEPARATOR + PADDING,
             "expected operation name"),
            ("the printer's later chunk fails", ["--vexil-to-vexil", "--split-input-file"],
             PADDING + SEPARATOR + PARSE_ERROR, "expected operation name"),
            ("a later operation does not parse", cpp, PADDING + ")\n", "expected operation name"),
            ("a later operation fails to verify", cpp, PADDING + "emitc.include {}\n", "requires attribute 'include'"),
            ("a later operation has no translation", cpp + ["--allow-unregistered-ops"], PADDING + "test.op\n",
             "unable to find printer for op"),
            ("a check of the whole module fails at its end", cpp, PADDING + CALL_TO_NOWHERE,
             "callee @nowhere is not defined"),
            ("declared at the top, a later operation fails", cpp + ["--declare-variables-at-top"],
             PADDING + FUNCTION + "emitc.include {}\n", "requires attribute 'include'"),
        ]
        for what, args, text, diagnostic in cases:
            for existing in (True, False):
                with self.subTest(what, existing=existing):
                    process, output = self.run_to_file(args, text, existing)
                    self.assertEqual(process.returncode, 1, process.stderr)
                    self.assertIn(diagnostic, process.stderr.decode())
                    self.assertEqual(process.stdout, b"")
                    if existing:
                        self.assertEqual(self.read(output), "earlier\n")
                    self.assertEqual(sorted(os.listdir(self.dir)), ["in.vx", "out.txt"] if existing else ["in.vx"])
                    os.unlink(os.path.join(self.dir, "in.vx"))
                    if existing:
                        os.unlink(output)

    def test_the_file_holds_what_stdout_gets(self):
        cpp = ["--vexil-to-cpp", "--split-input-file"]
        cases = [
            ("one chunk", cpp, PADDING + FUNCTION),
            ("chunks", cpp, PADDING + SEPARATOR + FUNCTION + SEPARATOR + VALID),
            ("empty chunks", cpp, SEPARATOR + SEPARATOR + "\n" + SEPARATOR),
            ("an empty file", cpp, ""),
            # The translation by top-level operation declines after writing
            # part of the chunk: the chunk is cut off and translated whole.
            ("translated whole after a partial write", cpp, PADDING + NESTED_MODULE),
            ("a chunk translated whole between streamed ones", cpp,
             PADDING + SEPARATOR + PADDING + NESTED_MODULE + SEPARATOR + FUNCTION),
            ("the first chunk translated whole", cpp, NESTED_MODULE + SEPARATOR + PADDING),
            ("declared at the top", cpp + ["--declare-variables-at-top"], FUNCTION + SEPARATOR + PADDING),
            ("the printer", ["--vexil-to-vexil", "--split-input-file"], PADDING + SEPARATOR + FUNCTION + SEPARATOR),
            ("the generic printer", ["--vexil-to-vexil", "--print-generic"], FUNCTION),
            ("the printer's type aliases", ["--vexil-to-vexil"], ALIASED + PADDING + ALIASED.replace('"a"', '"c"').replace('"b"', '"d"')),
            ("type aliases after much text", ["--vexil-to-vexil"], PADDING * 3 + ALIASED),
            ("many type aliases after much text", ["--vexil-to-vexil"], PADDING + MANY_ALIASES),
            ("type aliases of a later chunk", ["--vexil-to-vexil", "--split-input-file"],
             PADDING + SEPARATOR + FUNCTION + ALIASED + SEPARATOR + ALIASED),
            ("the printer declines after a partial write", ["--vexil-to-vexil"], PADDING + ALIASED + NESTED_MODULE),
        ]
        for what, args, text, in cases:
            for existing in (True, False):
                with self.subTest(what, existing=existing):
                    process, output = self.run_to_file(args, text, existing)
                    self.assertEqual(process.returncode, 0, process.stderr)
                    self.assertEqual((process.stdout, process.stderr), (b"", b""))
                    expected = run(*args, input_text=text)
                    self.assertEqual(expected.returncode, 0, expected.stderr)
                    # Each line of padding comes out once: text that a
                    # declined translation wrote is not left in front of the
                    # whole chunk's.
                    self.assertEqual(expected.stdout.count(b"a_line_of_padding"), text.count("a_line_of_padding"))
                    with open(output, "rb") as f:
                        self.assertEqual(f.read(), expected.stdout)
                    self.assertEqual(sorted(os.listdir(self.dir)), ["in.vx", "out.txt"])
                    os.unlink(output)

    def test_a_failed_write_is_an_io_error_and_changes_nothing(self):
        # A file size limit makes write fail part way, as a full disk does.
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        output = os.path.join(self.dir, "out.cpp")
        for args, text, existing, status in [
            (["--vexil-to-cpp"], PADDING, True, 2),
            (["--vexil-to-cpp"], PADDING, False, 2),
            (["--vexil-to-vexil"], PADDING, False, 2),
            # The text (4,096 bytes) fits, but not once its type aliases are put in.
            (["--vexil-to-vexil"], 'emitc.verbatim {value = "%s"}\n' % ("x" * 4020) + ALIASED, False, 2),
            # A diagnostic in a later chunk is what the run reports, as when
            # nothing was written before the end.
            (["--vexil-to-cpp", "--split-input-file"], PADDING + SEPARATOR + PARSE_ERROR, True, 1),
        ]:
            with self.subTest(args=args, existing=existing, status=status):
                if existing:
                    self.write("out.cpp", "earlier\n")
                process = subprocess.run([TOOL, *args, "-o", output], input=text.encode(), capture_output=True,
                                         preexec_fn=limit_file_size, timeout=120)
                self.assertEqual(process.returncode, status, process.stderr)
                if status == 2:
                    self.assertEqual(process.stderr.decode(),
                                     "vexil-translate: error: cannot write '%s': File too large\n" % output)
                else:
                    self.assertNotIn(b"cannot write", process.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["out.cpp"] if existing else [])
                if existing:
                    self.assertEqual(self.read(output), "earlier\n")
                    os.unlink(output)

    def test_an_output_that_cannot_be_opened_is_reported_after_the_diagnostics(self):
        missing = os.path.join(self.dir, "no", "such", "out.cpp")
        failing = run("--vexil-to-cpp", "-o", missing, input_text=PARSE_ERROR)
        self.assertEqual(failing.returncode, 1)
        self.assertNotIn(b"cannot write", failing.stderr)
        valid = run("--vexil-to-cpp", "-o", missing, input_text=VALID)
        self.assertEqual(valid.returncode, 2)
        self.assertEqual(valid.stderr.decode(),
                         "vexil-translate: error: cannot write '%s': No such file or directory\n" % missing)

    def test_out_of_memory_removes_the_temporary_file(self):
        # The printer holds the whole module: with the address space limited
        # it runs out of memory after its temporary file was made.
        def limit_memory():
            import resource
            resource.setrlimit(resource.RLIMIT_AS, (96 << 20, 96 << 20))

        output = self.write("out.vx", "earlier\n")
        probe = subprocess.run([TOOL, "--vexil-to-vexil"], input=VALID.encode(), capture_output=True,
                               preexec_fn=limit_memory, timeout=120)
        if probe.returncode != 0:
            self.skipTest("the tool cannot start in a limited address space (sanitizers)")
        source = self.write("in.vx", PADDING * 200)
        process = subprocess.run([TOOL, "--vexil-to-vexil", source, "-o", output], capture_output=True,
                                 preexec_fn=limit_memory, timeout=120)
        self.assertEqual(process.returncode, 2, process.stderr)
        self.assertEqual(process.stderr, b"vexil-translate: error: out of memory\n")
        self.assertEqual(self.read(output), "earlier\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.vx", "out.vx"])


class ReleasedInputTest(TempDirTest):
    """A large input file is mapped, and the pages of the text already
    translated are given back as the translation goes: text read again
    later (a whole-file parse after the piecewise one declined, a diagnostic
    quoting an early line, a later chunk) must still read as the file does.
    Standard input is read into memory, which is never given back, so each
    run from the file must match the same run from standard input."""

    # About 6 MiB of functions, several steps of the pages given back.
    BIG = "".join('func.func {sym_name = "f%d", function_type = (i32) -> i32} ({\n^entry(%%a: i32):\n'
                  '  %%b = emitc.add(%%a, %%a) : i32\n  func.return(%%b)\n})\n' % i for i in range(45000))
    # The first function again at the end: the error quotes both lines.
    REDEFINED = 'func.func {sym_name = "f0", function_type = () -> ()} ({\n^e:\n  func.return()\n})\n'

    def test_text_read_again_reads_as_the_file(self):
        cpp = ["--vexil-to-cpp"]
        cases = [
            ("translated piecewise", cpp, self.BIG),
            ("printed piecewise", ["--vexil-to-vexil"], self.BIG),
            ("translated whole after the piecewise translation declined", cpp, self.BIG + NESTED_MODULE),
            ("printed whole after the piecewise printing declined", ["--vexil-to-vexil"], self.BIG + NESTED_MODULE),
            ("a parse error at the end", cpp, self.BIG + PARSE_ERROR),
            ("a name defined at the start and again at the end", cpp, self.BIG + self.REDEFINED),
            ("a later chunk", cpp + ["--split-input-file"], self.BIG + SEPARATOR + self.BIG[:200000] + "})\n"),
        ]
        for what, args, text in cases:
            with self.subTest(what):
                source = self.write("in.vx", text)
                from_file = run(*args, source)
                from_stdin = run(*args, input_text=text)
                self.assertEqual(from_file.returncode, from_stdin.returncode)
                self.assertEqual(from_file.stdout, from_stdin.stdout)
                self.assertEqual(from_file.stderr, from_stdin.stderr.replace(b"<stdin>", source.encode()))
                if from_file.returncode == 0:
                    self.assertGreater(len(from_file.stdout), len(text) // 4)
                else:
                    self.assertIn(b"error:", from_file.stderr)


class InterruptedWriteTest(TempDirTest):
    """A signal that ends the run while the output is being written leaves
    neither a temporary file nor a changed output."""

    def setUp(self):
        super().setUp()
        # About 28 MB of output, so the write takes long enough to be caught.
        line = 'emitc.verbatim {value = "int some_variable_with_a_long_name = 0; // padding padding padding"}\n'
        self.source = self.write("big.vx", line * 400000)
        self.output = self.write("out.cpp", "earlier\n")

    def test_signal_during_the_write(self):
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal_number):
                self.assertEqual(self.interrupt_mid_write(signal_number, signal.SIG_DFL), -signal_number)
                self.assertEqual(self.read(self.output), "earlier\n")
                self.assertEqual(sorted(os.listdir(self.dir)), ["big.vx", "out.cpp"])

    def test_an_ignored_signal_stays_ignored(self):
        # nohup ignores SIGHUP, a shell's background job SIGINT: the write
        # must not take that back.
        self.assertEqual(self.interrupt_mid_write(signal.SIGHUP, signal.SIG_IGN), 0)
        self.assertEqual(self.read(self.output), run("--vexil-to-cpp", self.source).stdout.decode())
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.vx", "out.cpp"])

    def interrupt_mid_write(self, signal_number, disposition):
        """Runs the tool with the signal set to disposition, stops it once its
        temporary file exists, sends the signal and lets it go on. Returns the
        exit status of the first run that was stopped with the file still
        there."""
        def set_disposition():
            # Whatever the test runner's own parent ignores.
            for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(s, signal.SIG_DFL)
            signal.signal(signal_number, disposition)

        for _ in range(50):
            process = subprocess.Popen([TOOL, "--vexil-to-cpp", self.source, "-o", self.output],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       preexec_fn=set_disposition)
            caught = False
            while process.poll() is None:
                temporary = [n for n in os.listdir(self.dir) if n.startswith(".out.cpp.tmp-")]
                if not temporary:
                    continue
                os.kill(process.pid, signal.SIGSTOP)
                while self.state(process.pid) not in ("T", "Z", None):
                    time.sleep(0.001)
                caught = os.path.exists(os.path.join(self.dir, temporary[0]))
                os.kill(process.pid, signal_number)
                os.kill(process.pid, signal.SIGCONT)
                break
            status = process.wait(120)
            if caught:
                return status
            # Finished before it was caught: put the old output back, try again.
            with open(self.output, "w") as f:
                f.write("earlier\n")
        self.fail("the write was never caught under way")

    @staticmethod
    def state(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(") ", 1)[1][0]
        except (OSError, IndexError):
            return None

class SplitInputTest(TempDirTest):
    def test_outputs_are_joined_with_separators(self):
        text = VALID + "// -----\n" + VALID.replace("stdio.h", "stdlib.h") + "// -----  \n" + VALID
        process = run("--vexil-to-vexil", "--split-input-file", input_text=text)
        self.assertEqual(process.returncode, 0, process.stderr)
        single = run("--vexil-to-vexil", input_text=VALID).stdout.decode()
        chunks = process.stdout.decode().split("// -----\n")
        self.assertEqual(len(chunks), 3)
        self.assertEqual(chunks[0], single)
        self.assertEqual(chunks[2], single)
        self.assertIn("stdlib.h", chunks[1])

    def test_diagnostics_carry_the_lines_of_the_whole_file(self):
        # Chunks 2 and 4 fail; every chunk runs, nothing is written.
        text = VALID + "// -----\n\n  )\n// -----\n" + VALID + "// -----\n" + VALID + "\n      )\n"
        path = self.write("split.vx", text)
        output = self.write("out.txt", "earlier\n")
        process = run("--vexil-to-vexil", "--split-input-file", path, "-o", output)
        self.assertEqual(process.returncode, 1, process.stderr)
        self.assertEqual([(f, line, col) for f, line, col, _ in diagnostics(process)],
                         [(path, 4, 3), (path, 10, 7)])
        self.assertEqual(self.read(output), "earlier\n")

    def test_without_the_flag_a_separator_is_a_comment(self):
        text = VALID + "// -----\n" + VALID
        process = run("--vexil-to-vexil", input_text=text)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertNotIn(b"// -----", process.stdout)


class DiagnosticTest(unittest.TestCase):
    def test_source_line_and_caret(self):
        cases = [
            # (input, expected excerpt lines; the caret is always under the ")")
            (PARSE_ERROR, ["    3 |   )", "      |   ^"]),
            ("\n\n\t)\n", ["    3 | \t)", "      | \t^"]),
            # Columns count bytes; the caret counts characters.
            ('emitc.include {include = "\u00e9\u00e9.h"} )\n', None),
        ]
        for text, excerpt in cases:
            with self.subTest(text=text):
                process = run("--vexil-to-vexil", input_text=text)
                self.assertEqual(process.returncode, 1)
                lines = process.stderr.decode().splitlines()
                self.assertRegex(lines[0], r"^<stdin>:\d+:\d+: error: ")
                if excerpt:
                    self.assertEqual(lines[1:3], excerpt)
                self.assertEqual(lines[2].index("^"), lines[1].rindex(")"), lines)

    def test_no_excerpt_for_another_file(self):
        text = ('func.func {sym_name = "f", function_type = (i32) -> ()} ({\n^entry(%a: i32):\n'
                '  %x = emitc.add(%a, %a, %a) : i32 loc("elsewhere.vx":2:3)\n  func.return\n})\n')
        process = run("--vexil-to-vexil", input_text=text)
        self.assertEqual(process.returncode, 1)
        self.assertEqual(process.stderr.decode(), "elsewhere.vx:2:3: error: 'emitc.add' op expected 2 operands, "
                                                  "found 3\n")

    def test_text_from_the_input_is_escaped(self):
        add = '  %x = emitc.add(%a, %a, %a) : i32 loc({})\n'
        text = ('func.func {{sym_name = "f", function_type = (i32) -> ()}} ({{\n^entry(%a: i32):\n'
                + add + '  func.return\n}})\n')
        cases = [
            # (location, expected first line of stderr)
            ('"\\1B]0;retitled\\07\\1B[2Jx.vx":2:3', "?]0;retitled??[2Jx.vx:2:3: error:"),
            # A location without a line still names its file.
            ('"elsewhere.vx":0:0', "elsewhere.vx: error:"),
        ]
        for location, first in cases:
            with self.subTest(location=location):
                process = run("--vexil-to-vexil", input_text=text.format(location))
                self.assertEqual(process.returncode, 1)
                self.assertNotIn(b"\033", process.stderr)
                self.assertTrue(process.stderr.decode().startswith(first), process.stderr)

    def test_a_long_line_is_quoted_around_the_column(self):
        text = 'emitc.include {include = "' + "\u00e9" * 100000 + '"} )\n'
        process = run("--vexil-to-vexil", input_text=text)
        self.assertEqual(process.returncode, 1)
        lines = process.stderr.decode().splitlines()
        self.assertEqual(len(lines), 3, lines[:1])
        self.assertLess(len(process.stderr), 2000)
        self.assertRegex(lines[1], r'^    1 \| \.\.\.\u00e9+"\} \)$')
        self.assertEqual(len(lines[2]) - 1, len(lines[1]) - 1, lines)

    def test_colour_only_on_a_terminal_without_no_color(self):
        cases = [
            # (stderr is a terminal, environment, colour expected)
            (True, {}, True),
            (True, {"NO_COLOR": "1"}, False),
            # Only a non-empty NO_COLOR turns colour off.
            (True, {"NO_COLOR": ""}, True),
            (False, {}, False),
        ]
        for terminal, env, colour in cases:
            with self.subTest(terminal=terminal, env=env):
                if terminal:
                    leader, follower = pty.openpty()
                    try:
                        process = run("--vexil-to-vexil", input_text=PARSE_ERROR, env=env, stderr=follower)
                    finally:
                        os.close(follower)
                    text = b""
                    while True:
                        try:
                            data = os.read(leader, 4096)
                        except OSError:
                            break
                        if not data:
                            break
                        text += data
                    os.close(leader)
                else:
                    process = run("--vexil-to-vexil", input_text=PARSE_ERROR, env=env)
                    text = process.stderr
                self.assertEqual(process.returncode, 1)
                self.assertIn(b"error", text)
                self.assertEqual(b"\033[" in text, colour, text)


class HelpAndVersionTest(unittest.TestCase):
    def test_help_lists_translations_options_and_exit_codes(self):
        process = run("--help")
        self.assertEqual(process.returncode, 0, process.stderr)
        text = process.stdout.decode()
        for expected in ["--vexil-to-cpp", "translate from vexil to cpp", "--vexil-to-vexil",
                         "print the IR back in the textual form", "--declare-variables-at-top", "--file-id",
                         "--split-input-file", "--allow-unregistered-ops", "-o <file>", "--version", "-h, --help", "--warnings",
                         "EXIT STATUS", "file:line:col: error: message", "NO_COLOR"]:
            self.assertIn(expected, text)

    def test_version(self):
        process = run("--version")
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertRegex(process.stdout.decode(), r"^vexil-translate version \d+\.\d+\.\d+\n$")


def main():
    testlib.unittest_main(globals(), "tool")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Tests of vexil-translate as a user meets it: exit codes, input and output
files, split input, diagnostics with source excerpts, colour, help."""

import argparse
import os
import pty
import re
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

TOOL = "vexil-translate"

VALID = 'emitc.include {include = "stdio.h", is_standard_include}\n'
# A stray ")" at line 3, column 3: a parse error with a known position.
PARSE_ERROR = "\n\n  )\n"
DIAGNOSTIC_RE = re.compile(r"^(\S[^:]*):(\d+):(\d+): error: (.*)$", re.M)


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

        reader = threading.Thread(target=read_fifo)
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

    def test_colour_only_on_a_terminal_without_no_color(self):
        cases = [
            # (stderr is a terminal, environment, colour expected)
            (True, {}, True),
            (True, {"NO_COLOR": "1"}, False),
            (True, {"NO_COLOR": ""}, False),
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
                         "--split-input-file", "--allow-unregistered-ops", "-o <file>", "--version",
                         "EXIT STATUS", "file:line:col: error: message", "NO_COLOR"]:
            self.assertIn(expected, text)

    def test_version(self):
        process = run("--version")
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertRegex(process.stdout.decode(), r"^vexil-translate version \d+\.\d+\.\d+\n$")


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    options, rest = parser.parse_known_args()
    TOOL = os.path.abspath(options.tool)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

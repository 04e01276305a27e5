#!/usr/bin/env python3
"""Tests of run_golden.py: every annotation form, failure reports, --update."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import testlib  # noqa: E402

TOOL = "vexil-translate"
RUNNER = "run_golden.py"

VALID = 'emitc.include {include = "stdio.h", is_standard_include}'
UNREGISTERED = "test.op {value = 1 : i32}"


def tool_output(text, *args):
    process = subprocess.run([TOOL, "--vexil-to-vexil", *args], input=text.encode(), capture_output=True,
                             timeout=120)
    return process.stdout.decode(), process.stderr.decode()


def out_lines(text, *args):
    return "".join(f"// OUT: {line}\n" if line else "// OUT:\n" for line in tool_output(text, *args)[0].splitlines())


def error_message(text):
    """The message of the one error the tool reports for text."""
    return re.search(r"^\S[^:]*:\d+:\d+: error: (.*)$", tool_output(text)[1], re.M).group(1)


class GoldenRunnerTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self._dir.name, "case.vx")
        self.paren = error_message("  )\n")

    def tearDown(self):
        self._dir.cleanup()

    def run_runner(self, content, *args):
        with open(self.path, "w") as f:
            f.write(content)
        process = subprocess.run([sys.executable, RUNNER, "--tool", TOOL, *args, self.path], capture_output=True,
                                 text=True, timeout=300)
        with open(self.path) as f:
            return process, f.read()

    def test_every_annotation_form_passes(self):
        content = (f"// RUN: --vexil-to-vexil\n{VALID}\n{out_lines(VALID)}"
                   f"// -----\n// ERROR@+1: {self.paren}\n  )\n"
                   f"// -----\n  ) // ERROR: {self.paren}\n"
                   f"// -----\n  )\n\n// ERROR@-2: {self.paren}\n"
                   f"// -----\n// ARGS: --allow-unregistered-ops\n{UNREGISTERED}\n"
                   f"{out_lines(UNREGISTERED, '--allow-unregistered-ops')}")
        process, _ = self.run_runner(content)
        self.assertEqual(process.returncode, 0, process.stdout)
        self.assertIn("PASS", process.stdout)
        self.assertIn("(5 chunks, 0 failing)", process.stdout)

    def test_failures_name_the_chunk_and_show_a_diff(self):
        cases = [
            # (chunk text after the RUN line, texts expected in the report)
            (f"{VALID}\n// OUT: wrong\n", ["chunk 1", "output differs", "-wrong", "+include"]),
            (f"{VALID}\n// ERROR: nothing\n", ["expected exit status 1, got exit status 0"]),
            ("  ) // ERROR: wrong message\n", ["diagnostics differ", "-line 2: wrong message",
                                               f"+line 2: {self.paren}"]),
            (f"// ERROR@+2: {self.paren}\n  )\n", [f"-line 4: {self.paren}", f"+line 3: {self.paren}"]),
            ("  )\n", ["expected exit status 0, got exit status 1", f"<stdin>:2:3: error: {self.paren}"]),
            (f"  ) // ERROR@two: {self.paren}\n", ["malformed ERROR annotation"]),
        ]
        for chunk, expected in cases:
            with self.subTest(chunk=chunk):
                content = f"// RUN: --vexil-to-vexil\n{chunk}"
                process, after = self.run_runner(content)
                self.assertEqual(process.returncode, 1, process.stdout)
                self.assertIn(f"FAIL {self.path}:", process.stdout)
                for text in expected:
                    self.assertIn(text, process.stdout)
                self.assertEqual(after, content, "checking must not touch the file")

    def test_missing_run_line(self):
        process, _ = self.run_runner(f"{VALID}\n")
        self.assertEqual(process.returncode, 1)
        self.assertIn("the first line must be '// RUN:", process.stdout)

    def test_update_rewrites_expectations_and_is_idempotent(self):
        stale = (f"// RUN: --vexil-to-vexil\n{VALID}\n// OUT: stale\n\n"
                 f"// -----\n// ERROR@+1: stale message\n  )\n"
                 f"// -----\n    ) // ERROR: stale\n// OUT: stale\n"
                 f"// -----\n{VALID}\n// ERROR@-1: no longer fails\n\n\n")
        expected = (f"// RUN: --vexil-to-vexil\n{VALID}\n{out_lines(VALID)}\n"
                    f"// -----\n  // ERROR@+1: {self.paren}\n  )\n"
                    f"// -----\n    // ERROR@+1: {self.paren}\n    )\n"
                    f"// -----\n{VALID}\n{out_lines(VALID)}\n\n")
        process, after = self.run_runner(stale, "--update")
        self.assertEqual(process.returncode, 0, process.stdout)
        self.assertEqual(after, expected)
        self.assertIn("+++", process.stdout)
        self.assertIn("-// OUT: stale", process.stdout)

        process, again = self.run_runner(after, "--update")
        self.assertEqual(process.returncode, 0, process.stdout)
        self.assertEqual(again, expected)
        self.assertNotIn("+++", process.stdout)

        process, _ = self.run_runner(after)
        self.assertEqual(process.returncode, 0, process.stdout)


def main():
    testlib.unittest_main(globals(), "tool", "runner")


if __name__ == "__main__":
    main()

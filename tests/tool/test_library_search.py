#!/usr/bin/env python3
"""The programs of the build tree load their shared libraries from where
they were built or from the system, never from the directory they are run
in: run from a directory holding a file named like each library they load,
each behaves as it does in an empty directory.

    test_library_search.py --tool vexil-translate --program PROGRAM

PROGRAM is a build-tree program linked against the shared libraries of
vexil (one of the embedding examples); each runs without arguments and
with empty standard input. Without ldd (not a glibc system) the test is
skipped with a message."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import testlib  # noqa: E402

TOOL = "vexil-translate"
PROGRAM = "program"


def loaded_libraries(program):
    """The names of the shared libraries the loader finds for program, its
    libraries' own included (what ldd lists before ' => ')."""
    listing = subprocess.run(["ldd", program], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, timeout=60, check=True).stdout
    names = set()
    for line in listing.splitlines():
        name = line.strip().split(" ")[0]
        if name.startswith("lib") and ".so" in name:
            names.add(name)
    return sorted(names)


def run_in(program, directory):
    process = subprocess.run([program], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=directory, timeout=120)
    return process.returncode, process.stdout, process.stderr


@unittest.skipIf(shutil.which("ldd") is None, "ldd not found")
class LibrarySearchTest(unittest.TestCase):
    def check_program(self, program):
        with tempfile.TemporaryDirectory() as empty, tempfile.TemporaryDirectory() as decoys:
            names = loaded_libraries(program)
            # libc.so.6 at least: the listing was read.
            self.assertIn("libc.so.6", names)
            for name in names + ["libvexil.so.0.1", "libvexil_to_cpp.so.0.1"]:
                with open(os.path.join(decoys, name), "w") as f:
                    f.write("not a shared library\n")
            expected = run_in(program, empty)
            # 127: the loader itself gave up.
            self.assertNotEqual(expected[0], 127, expected[2].decode(errors="replace"))
            got = run_in(program, decoys)
            self.assertEqual(got, expected,
                             f"{program} run from a directory of files named like its libraries "
                             f"loads them:\n{got[2].decode(errors='replace')}")

    def test_tool(self):
        self.check_program(TOOL)

    def test_program_on_the_shared_libraries(self):
        self.check_program(PROGRAM)


if __name__ == "__main__":
    testlib.unittest_main(globals(), "tool", "program")

"""What the test scripts under tests/ share: the cases of a golden file and
the command line of a unittest script."""

import argparse
import os
import re
import sys
import unittest

# The line that starts the next case of a golden file.
SEPARATOR_RE = re.compile(r"^// -----[ \t\r]*$")


def case_ranges(lines):
    """The (first, end) indices into `lines` of each case, the separator
    lines left out; a file without separators is one case."""
    ranges = []
    start = 0
    for index, line in enumerate(lines):
        if SEPARATOR_RE.match(line):
            ranges.append((start, index))
            start = index + 1
    ranges.append((start, len(lines)))
    return ranges


def unittest_main(script_globals, *names):
    """Reads the paths `--NAME` that a unittest script needs (all required),
    sets its global NAME (upper case) to each as an absolute path, and runs
    its tests with the rest of the command line."""
    parser = argparse.ArgumentParser()
    for name in names:
        parser.add_argument(f"--{name}", required=True)
    options, rest = parser.parse_known_args()
    for name in names:
        script_globals[name.upper()] = os.path.abspath(getattr(options, name))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)

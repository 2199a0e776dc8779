#!/usr/bin/env python3
"""scripts/check-layers against small trees: a clean one it accepts, one whose foundation includes a store
and one whose foundation includes its image codecs, which it refuses naming the file and the line."""

import pathlib
import subprocess
import sys
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = REPOSITORY / "tests" / "fixtures" / "layers"


def check(tree):
    return subprocess.run([sys.executable, str(REPOSITORY / "scripts" / "check-layers"), str(FIXTURES / tree)],
                          capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def test_accepts_includes_that_run_down_or_stay_in_their_folder(self):
        result = check("clean")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_refuses_an_include_that_runs_up_naming_file_and_line(self):
        result = check("upward")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 1, result.stdout)
        self.assertTrue(lines[0].startswith(f"{FIXTURES / 'upward'}/Support/Clock.h:3: "), lines[0])
        self.assertIn('"Stores/Store.h"', lines[0])

    def test_refuses_the_foundation_outside_its_codecs_including_them(self):
        result = check("codecs")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 1, result.stdout)
        self.assertTrue(lines[0].startswith(f"{FIXTURES / 'codecs'}/Support/Clock.h:3: "), lines[0])
        self.assertIn('"Support/ImageCodecs/Decoder.h"', lines[0])


if __name__ == "__main__":
    unittest.main()

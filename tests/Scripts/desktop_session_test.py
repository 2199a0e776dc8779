#!/usr/bin/env python3
"""scripts/desktop-session's start of its X server, with an Xvfb in front of the real one on the PATH: one
that takes longer than ten seconds to take clients, as on a busy machine, still starts its desktop; one that
ends at once is said at once, with what it said."""

import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
SESSION = REPOSITORY / "scripts" / "desktop-session"
XVFB = shutil.which("Xvfb")


def run_with_xvfb(script, *command):
    """Runs COMMAND in a desktop whose Xvfb is the shell script SCRIPT (given the real one as $XVFB)."""
    with tempfile.TemporaryDirectory() as folder:
        fake = pathlib.Path(folder) / "Xvfb"
        fake.write_text("#!/bin/sh\n" + script)
        fake.chmod(0o755)
        environment = dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}", XVFB=XVFB or "")
        started = time.monotonic()
        result = subprocess.run([str(SESSION), *command], capture_output=True, text=True, env=environment,
                                timeout=120, check=False)
        return result, time.monotonic() - started


@unittest.skipUnless(XVFB, "needs Xvfb")
class DesktopSessionXvfbStartTest(unittest.TestCase):
    def test_a_server_that_takes_longer_than_ten_seconds_still_starts_the_desktop(self):
        result, took = run_with_xvfb('sleep 11\nexec "$XVFB" "$@"\n', "sh", "-c", 'echo "on $DISPLAY"')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"^on :\d+$")
        self.assertGreater(took, 11)

    def test_a_server_that_ends_is_said_at_once(self):
        result, took = run_with_xvfb('echo "no screens found" >&2\nexit 1\n', "true")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("desktop-session: Xvfb ended before it took clients", result.stderr)
        self.assertIn("no screens found", result.stderr)
        self.assertNotIn("still running", result.stderr)
        self.assertLess(took, 10)


if __name__ == "__main__":
    unittest.main()

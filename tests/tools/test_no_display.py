#!/usr/bin/env python3
"""ReadVIRKO started where there is no display: one line and exit status 1,
before Qt starts, unless a platform was asked for.

usage: test_no_display.py READVIRKO [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

READVIRKO = None
LINE = "ReadVIRKO: cannot open a display (DISPLAY is not set); virkotool works without one\n"


def run(args, **env):
    clean = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    clean.update(env)
    with tempfile.TemporaryDirectory() as cwd:  # a core dump would land here, not in the source tree
        return subprocess.run([READVIRKO] + args, env=clean, cwd=cwd, capture_output=True, text=True, timeout=60)


class NoDisplay(unittest.TestCase):
    def test_without_a_display(self):
        # (arguments, extra environment, exit status, what standard error says)
        cases = [
            ([], {}, 1, LINE),
            (["demo/Set00001.IDX"], {}, 1, LINE),
            (["--", "-platform"], {}, 1, LINE),  # a file's name, not an option
            (["--version"], {}, 0, ""),
            (["--help"], {}, 0, ""),
            # A platform asked for: the display is not looked for, so the bad
            # option is reached (it is checked once Qt has started).
            (["--lang", "xx"], {"QT_QPA_PLATFORM": "offscreen"}, 2, None),
            (["-platform", "offscreen", "--lang", "xx"], {}, 2, None),
            (["--lang", "xx"], {"DISPLAY": ":4711", "QT_QPA_PLATFORM": "offscreen"}, 2, None),
        ]
        for args, env, status, err in cases:
            with self.subTest(args=args, env=env):
                r = run(args, **env)
                self.assertEqual(r.returncode, status, r.stderr)
                if err is not None:
                    self.assertEqual(r.stderr, err)
                else:
                    self.assertIn("--lang takes en or zh", r.stderr)
                    self.assertNotIn("cannot open a display", r.stderr)


if __name__ == "__main__":
    READVIRKO = sys.argv.pop(1)
    unittest.main()

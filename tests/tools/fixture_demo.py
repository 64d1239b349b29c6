"""The demo collections made by virkodemo from the test fixtures, for the tool tests."""

import os
import subprocess

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "demo")


def make_demo(virkodemo, out):
    """Writes the demo into the folder `out` and returns it."""
    subprocess.run([virkodemo, "--out", out, "--strokes", os.path.join(FIXTURE, "strokes"),
                    "--words", os.path.join(FIXTURE, "words.txt")], check=True, capture_output=True, timeout=300)
    return out

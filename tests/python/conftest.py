"""What the module's tests share: the built tools and a demo made by them.

ctest runs them with PYTHONPATH at the built package and VIRKOTOOL and
VIRKODEMO naming the built programs."""

import json
import os
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from fixture_demo import make_demo  # noqa: E402

DEMO_COLLECTIONS = ("CompleteWord", "DemoWord", "WordOffset", "Set00000", "Set00001", "Set00002", "Set00003")


def tool(name):
    path = os.environ.get(name)
    if not path:
        pytest.fail(f"{name} is not set: run the tests through ctest")
    return path


@pytest.fixture(scope="session")
def demo(tmp_path_factory):
    """A demo folder made by the built virkodemo from the test fixtures."""
    return make_demo(tool("VIRKODEMO"), str(tmp_path_factory.mktemp("demo") / "demo"))


@pytest.fixture(scope="session")
def dump():
    """dump(index, n): entry n as `virkotool dump` prints it."""
    virkotool = tool("VIRKOTOOL")

    def run(index, n):
        done = subprocess.run([virkotool, "dump", index, str(n)], capture_output=True, text=True, timeout=60)
        return json.loads(done.stdout)
    return run

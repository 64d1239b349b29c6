"""The README's recipe for many collections on a Dask cluster: the same
function mapped over a bag of index files on a LocalCluster of several worker
processes gives, collection by collection, what a serial run gives."""

import glob
import os
import shutil

import pytest

dask_bag = pytest.importorskip("dask.bag")
distributed = pytest.importorskip("distributed")

TILES = 4


def summary(path):
    """What a researcher's job reads of one collection: counts, a checksum of the ink, the texts."""
    import numpy as np
    import readvirko
    c = readvirko.open(path)
    lengths = np.diff(c.stroke_offsets)
    return {
        "collection": c.name,
        "path": path,
        "words": len(c),
        "points": int(len(c.x)),
        "ink": int(c.x.sum(dtype=np.int64) * 3 + c.y.sum(dtype=np.int64)),
        "longest_stroke": int(lengths.max()) if len(lengths) else 0,
        "characters": sorted(set(c.char_text)),
        "first_text": c.text[0] if len(c) else None,
    }


@pytest.fixture(scope="module")
def tiled(demo, tmp_path_factory):
    """Copies of the demo collections, several in each of TILES folders (linked, not copied, where it can)."""
    root = tmp_path_factory.mktemp("tiled")
    for k in range(TILES):
        try:
            shutil.copytree(demo, root / f"tile{k}", copy_function=os.link)
        except OSError:
            shutil.copytree(demo, root / f"tile{k}", dirs_exist_ok=True)
    return sorted(glob.glob(str(root / "*" / "*.IDX")))


def test_the_recipe_on_a_local_cluster_gives_what_a_serial_run_gives(tiled):
    assert len(tiled) >= 4 * TILES
    serial = [summary(p) for p in tiled]
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        results = dask_bag.from_sequence(tiled, npartitions=len(tiled)).map(summary).compute()
        ran_on = set(client.run(os.getpid).values())
    assert len(ran_on) == 3 and os.getpid() not in ran_on
    assert [r["path"] for r in results] == tiled
    for got, want in zip(results, serial):
        assert got == want, want["path"]
    assert sum(r["words"] for r in results) > 0

#!/usr/bin/env python3
"""--lang of both programs. virkotool prints the application's texts as they
always were unless --lang en is given; then they are English, from the same
translation file, and the JSON has the same fields. ReadVIRKO refuses a
language it does not have as it refuses other bad usage.

usage: test_languages.py VIRKOTOOL READVIRKO [unittest options]
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_validate_export import two_words  # noqa: E402

TOOL = READVIRKO = None


def keys(value):
    """The shape of a JSON value: its field names at every depth."""
    if isinstance(value, dict):
        return {k: keys(v) for k, v in value.items()}
    if isinstance(value, list):
        return [keys(v) for v in value[:1]]
    return type(value).__name__


class LanguageCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name
        # An index too short to hold its count, and one whose count runs past its entries.
        self.short = os.path.join(self.tmp, "Short.IDX")
        with open(self.short, "wb") as f:
            f.write(b"\x01\x00")
        open(os.path.join(self.tmp, "Short.DAT"), "wb").close()
        collection = two_words()
        collection.idx = struct.pack("<i", 5) + collection.idx[4:]
        self.long = collection.write(self.tmp, "Long")
        self.sound = two_words().write(self.tmp, "Sound")

    def tearDown(self):
        self._tmp.cleanup()

    def tool(self, *args):
        return subprocess.run([TOOL, *args], capture_output=True, cwd=self.tmp)


class VirkotoolTest(LanguageCase):
    # What scripts compare: the application's Chinese texts, byte for byte.
    TODAY = {
        "short": "IDX文件已损坏：文件只有2字节，读不出条目数！",
        "long": "IDX文件已损坏：文件头的条目数（5）多于文件中完整的条目数（2），只打开这2个条目！",
        "entry": "没有序号为7的词组：这个IDX文件有2个条目（序号从0到1）！",
    }
    ENGLISH = {
        "short": "The IDX file is damaged: it has only 2 bytes, too few to hold the entry count!",
        "long": "The IDX file is damaged: the entry count in its header (5) is more than the whole entries in the "
                "file (2); only these 2 entries are opened!",
        "entry": "There is no word numbered 7: this IDX file has 2 entries (numbered 0 to 1)!",
    }

    def texts(self, *lang):
        short = self.tool(*lang, "info", self.short)
        self.assertEqual(short.returncode, 1, short.stderr)
        long = self.tool(*lang, "info", self.long)
        self.assertEqual(long.returncode, 0, long.stderr)
        entry = self.tool(*lang, "dump", self.sound, "7")
        self.assertEqual(entry.returncode, 1, entry.stderr)
        return {"short": json.loads(short.stdout)["error"], "long": json.loads(long.stdout)["warnings"][0],
                "entry": json.loads(entry.stdout)["error"]}, (short.stdout, long.stdout, entry.stdout)

    def test_texts_in_each_language(self):
        for lang, expected in (((), self.TODAY), (("--lang", "zh"), self.TODAY), (("--lang", "en"), self.ENGLISH),
                               (("--lang=en",), self.ENGLISH)):
            with self.subTest(lang=lang):
                self.assertEqual(self.texts(*lang)[0], expected)

    def test_default_output_is_todays_byte_for_byte(self):
        _, raw = self.texts()
        self.assertEqual(raw[0], ('{"error": "%s"}\n' % self.TODAY["short"]).encode("utf-8"))

    def test_the_option_may_follow_the_command(self):
        run = self.tool("info", self.short, "--lang", "en")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(json.loads(run.stdout)["error"], self.ENGLISH["short"])

    def test_the_json_has_the_same_fields_in_both(self):
        for args in (("info", self.long), ("dump", self.sound, "1"), ("validate", "--json", self.long)):
            with self.subTest(args=args):
                zh, en = self.tool(*args), self.tool("--lang", "en", *args)
                self.assertEqual(zh.returncode, en.returncode)
                self.assertEqual(keys(json.loads(zh.stdout)), keys(json.loads(en.stdout)))

    def test_validate_findings_are_english(self):
        run = self.tool("--lang", "en", "validate", self.short)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn(b"The IDX file has only 2 bytes, too few to hold the entry count.", run.stdout)
        self.assertNotRegex(run.stdout.decode("utf-8"), "[\u4e00-\u9fff]")

    def test_an_unknown_language_is_bad_usage(self):
        for value in ("fr", "zh_CN", ""):
            with self.subTest(value=value):
                run = self.tool("--lang", value, "info", self.short)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, b"")
                self.assertIn(b"--lang", run.stderr)

    def test_an_unknown_command_after_the_language_is_named(self):
        for args in (("--lang", "en", "bogus"), ("--lang=en", "bogus")):
            with self.subTest(args=args):
                run = self.tool(*args)
                self.assertEqual(run.returncode, 2)
                self.assertIn(b"no command 'bogus'", run.stderr)

    def test_usage_names_the_option(self):
        run = self.tool("--help")
        self.assertEqual(run.returncode, 0)
        self.assertIn(b"--lang", run.stdout)


class ReadVirkoTest(LanguageCase):
    def app(self, *args):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=self.tmp)
        return subprocess.run([READVIRKO, *args], capture_output=True, cwd=self.tmp, env=env, timeout=60)

    def test_an_unknown_language_is_bad_usage(self):
        for args in (("--lang", "fr"), ("--lang=de",), ("--lang",), ("Sound.IDX", "--lang", "EN")):
            with self.subTest(args=args):
                run = self.app(*args)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(b"--lang takes en or zh", run.stderr)
                self.assertIn(b"ReadVIRKO --help", run.stderr)

    def test_help_names_the_option(self):
        run = self.app("--help")
        self.assertEqual(run.returncode, 0)
        self.assertIn("--lang en|zh".encode(), run.stdout)
        self.assertIn(b"Language menu", run.stdout)


if __name__ == "__main__":
    TOOL, READVIRKO = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main(verbosity=2)

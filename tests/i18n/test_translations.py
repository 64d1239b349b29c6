#!/usr/bin/env python3
"""The translation file against the sources: test_translations.py ROOT LUPDATE LRELEASE

Every text of src/ and tools/ is in translations/readvirko_en.ts with a
finished English translation that keeps its conversions; none of the file's
texts has vanished from the sources; and the Chinese texts are today's
(tests/data/texts-zh.txt) byte for byte, or texts added since
(tests/data/texts-zh-added.txt)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT, LUPDATE, LRELEASE = sys.argv[1:4]
del sys.argv[1:4]
sys.path.insert(0, os.path.join(ROOT, 'tests', 'i18n'))
sys.path.insert(0, os.path.join(ROOT, 'translations'))
import cjk_literals  # noqa: E402
import text_table  # noqa: E402

TS = os.path.join(ROOT, 'translations', 'readvirko_en.ts')
OPTIONS = ['-locations', 'none', '-source-language', 'zh_CN', '-target-language', 'en']
HAN = cjk_literals.HAN
QT_ARG = re.compile(r'%\d+')
# Literals holding Chinese that are not texts: font family names.
NOT_TEXTS = {'宋体', '楷体_GB2312'}


def messages(path):
    """(context, source, translation element) of every message."""
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name')
        for m in context.iter('message'):
            yield name, m.findtext('source'), m.find('translation')


def snapshot(name):
    with open(os.path.join(ROOT, 'tests', 'data', name), encoding='utf-8') as f:
        return {line.replace('\\n', '\n').replace('\\t', '\t').replace('\\\\', '\\')
                for line in f.read().split('\n') if line}


def pieces(context, source):
    """The parts of a text between its conversions."""
    pattern = text_table.CONVERSION if context == 'Messages' else QT_ARG
    return [p for p in pattern.split(source) if p]


class Translations(unittest.TestCase):
    def test_every_text_has_its_english_and_none_has_vanished(self):
        with tempfile.TemporaryDirectory() as tmp:
            ts = os.path.join(tmp, 'readvirko_en.ts')
            shutil.copy(TS, ts)
            run = subprocess.run([LUPDATE, *OPTIONS, 'src', 'tools', '-ts', ts], cwd=ROOT, capture_output=True,
                                 text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            updated = list(messages(ts))
        missing = [f'{c}: {s!r}' for c, s, t in updated if t.get('type') == 'unfinished']
        self.assertEqual(missing, [], 'texts without English: run `ninja update_translations` and translate them')
        gone = [f'{c}: {s!r}' for c, s, t in updated if t.get('type') in ('vanished', 'obsolete')]
        self.assertEqual(gone, [], 'texts no longer in the sources: take them out of the file')
        self.assertEqual(sorted((c, s) for c, s, _ in updated), sorted((c, s) for c, s, _ in messages(TS)))

    def test_lrelease_finds_every_translation_finished(self):
        with tempfile.TemporaryDirectory() as tmp:
            run = subprocess.run([LRELEASE, TS, '-qm', os.path.join(tmp, 'en.qm')], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertRegex(run.stdout, r'\(\d+ finished and 0 unfinished\)')
        self.assertNotIn('untranslated', run.stdout + run.stderr)

    def test_translations_keep_the_conversions(self):
        wrong = []
        for context, source, t in messages(TS):
            if context == 'Messages':
                same = text_table.conversions(source) == text_table.conversions(t.text or '')
            else:
                same = sorted(QT_ARG.findall(source)) == sorted(QT_ARG.findall(t.text or ''))
            if not same:
                wrong.append(f'{context}: {source!r} -> {t.text!r}')
        self.assertEqual(wrong, [])

    def test_chinese_texts_are_todays_or_added(self):
        today, added = snapshot('texts-zh.txt'), snapshot('texts-zh-added.txt')
        sources = {(c, s) for c, s, _ in messages(TS)}
        # Texts made of pieces (a name or a number between them) keep every piece as it was.
        unknown = [s for c, s in sources for p in pieces(c, s) if HAN.search(p) and s not in today | added
                   and p not in today | added]
        self.assertEqual(unknown, [], 'a Chinese text changed, or was added without a line in texts-zh-added.txt')
        used = {s for _, s in sources} | {p for c, s in sources for p in pieces(c, s)}
        lost = sorted(today - used - NOT_TEXTS - added)
        self.assertEqual(lost, [], "today's texts that the translation file no longer holds")

    def test_every_chinese_literal_is_a_known_text(self):
        sources = {s for _, s, _ in messages(TS)}
        known = snapshot('texts-zh.txt') | snapshot('texts-zh-added.txt') | sources
        found = set()
        for folder in ('src', 'tools'):
            for root, _, files in os.walk(os.path.join(ROOT, folder)):
                for name in files:
                    if name.endswith(('.cpp', '.h')):
                        with open(os.path.join(root, name), encoding='utf-8') as f:
                            found.update(s for s in cjk_literals.literals(f.read()) if HAN.search(s))
        self.assertEqual(sorted(found - known), [])


if __name__ == '__main__':
    unittest.main(verbosity=2)

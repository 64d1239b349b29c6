#!/usr/bin/env python3
"""The layout of the source: what the build alone cannot refuse.

A relative include reaches past the include paths that keep each layer to
the layers below it; the bytes of the collection files are read and written
in src/formats only, so no other file takes ByteReader or spells out where
an index entry's fields lie; and the tools, which link no document, include
none of it."""

import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
SOURCES = ("*.h", "*.cpp")

# Files outside src/formats that read bytes of files that are not the collection's.
OWN_BYTES = {
    "src/recognition/ZinniaModel.cpp",  # the recogniser's model file
}


def files(*folders):
    for folder in folders:
        for pattern in SOURCES:
            yield from sorted((ROOT / folder).rglob(pattern))


def name(path):
    return path.relative_to(ROOT).as_posix()


def lines_matching(path, pattern):
    text = path.read_text(encoding="utf-8", errors="replace")
    return [(n + 1, line.strip()) for n, line in enumerate(text.splitlines()) if pattern.search(line)]


class Layout(unittest.TestCase):
    def test_no_relative_include(self):
        relative = re.compile(r'#\s*include\s*"\.\./')
        found = [f"{name(p)}:{n}: {line}" for p in files("src", "tools", "tests", "bench")
                 for n, line in lines_matching(p, relative)]
        self.assertEqual(found, [], "a relative include gets past the layers")

    def test_collection_bytes_are_read_in_formats_only(self):
        reader = re.compile(r'#\s*include\s*"formats/ByteReader\.h"')
        found = [name(p) for p in files("src", "tools") if not name(p).startswith("src/formats/")
                 and name(p) not in OWN_BYTES and lines_matching(p, reader)]
        self.assertEqual(found, [], "file bytes are read and written through src/formats")

    def test_no_index_offset_is_spelled_out_outside_formats(self):
        literal = re.compile(r"\b4 \+ 13\b|\b13 \* |\bkIdxHeaderSize \+|\+ kIdxEntrySize \*")
        found = [f"{name(p)}:{n}: {line}" for p in files("src", "tools") if not name(p).startswith("src/formats/")
                 for n, line in lines_matching(p, literal)]
        self.assertEqual(found, [], "IdxEntryAt and the kIdx...At constants say where an entry lies")

    def test_no_byte_of_a_record_is_counted_outside_formats(self):
        # The layout's sizes and field offsets, and an offset reckoned from a record's start.
        arithmetic = re.compile(r"\bk(Idx|Sdx|Sgm)\w*(Size|At)\b|\bdatOffset \+ \d")
        found = [f"{name(p)}:{n}: {line}" for p in files("src", "tools") if not name(p).startswith("src/formats/")
                 for n, line in lines_matching(p, arithmetic)]
        self.assertEqual(found, [], "src/formats says where every field lies (IdxNumberAt, SdxOrdinalAt, "
                                    "RecordLayout::ContentAt, IdxEntriesFitting, ...)")

    def test_compiler_extensions_are_named_in_one_header(self):
        extension = re.compile(r"__builtin_|__attribute__|__declspec")
        found = [f"{name(p)}:{n}: {line}" for p in files("src", "tools")
                 if name(p) != "src/formats/Compiler.h" for n, line in lines_matching(p, extension)]
        self.assertEqual(found, [], "src/formats/Compiler.h names them for every compiler")

    def test_the_tools_see_no_document(self):
        document = re.compile(r'#\s*include\s*[<"]document/')
        found = [f"{name(p)}:{n}: {line}" for p in files("tools") for n, line in lines_matching(p, document)]
        self.assertEqual(found, [], "the tools read collections through src/collection, without the document")

    def test_the_checks_see_sources_at_all(self):
        self.assertGreater(len(list(files("src"))), 50)


if __name__ == "__main__":
    unittest.main()

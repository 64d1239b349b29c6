#!/usr/bin/env python3
"""Writes the C++ table of the "Messages" texts of a translation file, for the
programs that cannot load Qt's translations: text_table.py TS OUT.cpp

Only finished translations are taken. A translation whose printf conversions
differ from its source's would format the wrong arguments: it stops the build."""
import re
import sys
import xml.etree.ElementTree as ET

CONVERSION = re.compile(r'%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|j|z|t|L)?[diouxXeEfFgGaAcspn%]')


def conversions(text):
    return CONVERSION.findall(text)


def cxx(text):
    out = []
    for byte in text.encode('utf-8'):
        c = chr(byte)
        if c in '"\\':
            out.append('\\' + c)
        elif 32 <= byte < 127 and c != '?':
            out.append(c)
        else:
            out.append('\\%03o' % byte)
    return '"' + ''.join(out) + '"'


def messages(path):
    for context in ET.parse(path).getroot().iter('context'):
        if context.findtext('name') != 'Messages':
            continue
        for m in context.iter('message'):
            t = m.find('translation')
            if t is None or t.get('type') in ('unfinished', 'vanished', 'obsolete') or not t.text:
                continue
            yield m.findtext('source'), t.text


def main(ts, out):
    pairs = {}
    for source, translation in messages(ts):
        if conversions(source) != conversions(translation):
            sys.exit(f'{ts}: the conversions of the translation of {source!r} differ from its own')
        pairs[source.encode('utf-8')] = translation
    lines = ['// Made by translations/text_table.py from the translation file; not to be edited.',
             '#include "TextTable.h"', '', 'namespace virko::tool {', '',
             'const TextPair kEnglishTexts[] = {']
    for source in sorted(pairs):
        lines.append(f'    {{{cxx(source.decode("utf-8"))}, {cxx(pairs[source])}}},')
    lines += ['};', '', 'const std::size_t kEnglishTextCount = sizeof kEnglishTexts / sizeof kEnglishTexts[0];', '',
              '}  // namespace virko::tool', '']
    text = '\n'.join(lines)
    try:
        with open(out, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main(*sys.argv[1:])

#!/usr/bin/env python3
"""Prints every C++ string literal under the given folders that holds Chinese
text, one a line, with adjacent literals joined as the compiler joins them.
Newlines, tabs and backslashes are written as \\n, \\t and \\\\."""
import os
import re
import sys

CJK = re.compile('[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef\u2018-\u201f\u2026]')
HAN = re.compile('[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]')
ESCAPES = {'n': '\n', 't': '\t', '\\': '\\', '"': '"', "'": "'", '0': '\0', 'r': '\r'}


def literals(text):
    """The string literals of a C++ source, adjacent ones joined."""
    out, i, n = [], 0, len(text)
    current, last_end = None, -1
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            i = text.find('\n', i)
            i = n if i < 0 else i
            continue
        if text.startswith('/*', i):
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
            continue
        if c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            continue
        if c == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')) or \
                (c == '"' and text[i - 2:i] == 'u8'):
            j, s = i + 1, []
            while j < n and text[j] != '"':
                if text[j] == '\\':
                    s.append(ESCAPES.get(text[j + 1], '\\' + text[j + 1]))
                    j += 2
                else:
                    s.append(text[j])
                    j += 1
            s = ''.join(s)
            if current is not None and text[last_end:i].strip() == '':
                current += s
            else:
                if current is not None:
                    out.append(current)
                current = s
            last_end = j + 1
            i = j + 1
            continue
        if c == 'R' and text.startswith('R"', i):
            j = text.find('(', i)
            delim = ')' + text[i + 2:j] + '"'
            k = text.find(delim, j)
            i = k + len(delim)
            continue
        if current is not None and not c.isspace():
            out.append(current)
            current = None
        i += 1
    if current is not None:
        out.append(current)
    return out


def escape(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')


def main(folders):
    found = set()
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in files:
                if name.endswith(('.cpp', '.h')):
                    with open(os.path.join(root, name), encoding='utf-8') as f:
                        found.update(s for s in literals(f.read()) if HAN.search(s))
    for s in sorted(found):
        print(escape(s))


if __name__ == '__main__':
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Writes the manual page of a program from its own --help, and from each
subcommand's --help where it lists subcommands, so that the page says what the
program says and nothing is kept twice.

make_manpage.py --program PATH --name NAME --version V --date YYYY-MM-DD --out FILE [--see-also NAME(1)...]
"""
import argparse
import re
import subprocess
import sys

# Sections the page gives a top-level heading of its own, after the commands,
# in this order, wherever the help has them.
END_SECTIONS = ("exit status", "files")


def help_text(command):
    done = subprocess.run(command + ["--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} --help failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


class Help:
    """A help text: its usage line, its description and its sections of items."""

    def __init__(self, text):
        self.usage = []
        self.description = []
        self.sections = []  # [title, [(term, description) or (None, paragraph)]]
        # Where the last item's term and description start: a line indented
        # to its description, or under a term alone deeper than the term, goes on with it.
        term_column = description_column = None
        for line in text.splitlines():
            if not line.strip():
                continue
            stripped = line.strip()
            indent = len(line) - len(line.lstrip())
            usage = re.match(r"usage:\s*(.*)$", stripped, re.IGNORECASE)
            if indent == 0 and usage:
                self.usage.append(usage.group(1))
            elif indent == 0 and stripped.endswith(":") and len(stripped) < 40:
                self.sections.append([stripped[:-1], []])
            elif indent == 0 and re.match(r"[A-Z][a-z ]+: ", stripped) and len(stripped.split(":")[0]) < 20:
                title, rest = stripped.split(": ", 1)
                self.sections.append([title, [(None, rest)]])
            elif indent == 0:
                if self.sections:
                    self.sections[-1][1].append((None, stripped))
                else:
                    self.description.append(stripped)
            else:
                if not self.sections:  # a plain list of options under the description
                    self.sections.append(["Options", []])
                items = self.sections[-1][1]
                goes_on = items and items[-1][0] is not None and (
                    indent >= description_column if description_column else indent > term_column)
                if goes_on:
                    term, said = items[-1]
                    items[-1] = (term, (said + " " + stripped).strip())
                elif stripped.startswith("[") or stripped.endswith(":"):
                    items.append((None, stripped))
                else:
                    parts = re.split(r"\s{2,}", stripped, maxsplit=1)
                    items.append((parts[0], parts[1] if len(parts) > 1 else ""))
                    term_column = indent
                    description_column = line.find(parts[1], indent + len(parts[0])) if len(parts) > 1 else None

    def section(self, title):
        for name, items in self.sections:
            if name.lower() == title.lower():
                return items
        return []


def write_items(out, items):
    for term, said in items:
        if term is None:
            out.append(".PP")
            out.append(roff(said))
        else:
            out.append(".TP")
            out.append("\\fB" + roff(term) + "\\fR")
            out.append(roff(said) if said else "\\&")


def write_sections(out, help_, heading, skip=()):
    for title, items in help_.sections:
        if title.lower() in skip:
            continue
        out.append(f"{heading} {roff(title)}" if heading == ".SS" else f'{heading} "{roff(title.upper())}"')
        write_items(out, items)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--date", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--see-also", nargs="*", default=[])
    args = ap.parse_args()

    top = Help(help_text([args.program]))
    commands = [term for term, _ in top.section("Subcommands") if term]
    subs = [(c, Help(help_text([args.program, c]))) for c in commands]

    summary = " ".join(top.description)
    summary = re.split(r"[;.]\s", summary + " ", maxsplit=1)[0].rstrip(" .")
    out = [f'.TH "{args.name.upper()}" 1 "{args.date}" "{roff(args.name)} {args.version}" "User Commands"',
           ".SH NAME", f"{roff(args.name)} \\- {roff(summary[:1].lower() + summary[1:])}", ".SH SYNOPSIS"]
    for usage in top.usage + [u for _, h in subs for u in h.usage]:
        out.append(".PP")
        out.append("\\fB" + roff(usage) + "\\fR")
    out.append(".SH DESCRIPTION")
    out.append(roff(" ".join(top.description)))
    write_sections(out, top, ".SH", skip=END_SECTIONS)
    if subs:
        out.append(".SH COMMANDS")
        for name, h in subs:
            out.append(f".SS {roff(args.name)} {roff(name)}")
            out.append(roff(" ".join(h.description)))
            for usage in h.usage:
                out.append(".PP")
                out.append("\\fB" + roff(usage) + "\\fR")
            for title, items in h.sections:
                if title.lower() in END_SECTIONS:
                    continue
                out.append(".PP")
                out.append("\\fI" + roff(title) + "\\fR")
                out.append(".RS")
                write_items(out, items)
                out.append(".RE")
    for title in END_SECTIONS:
        items = list(top.section(title))
        # Each command's, under the commands that say the same.
        said_by = {}
        for name, h in subs:
            for _, said in h.section(title):
                said_by.setdefault(said, []).append(name)
        items += [(", ".join(f"{args.name} {n}" for n in names), said) for said, names in said_by.items()]
        if items:
            out.append(f'.SH "{title.upper()}"')
            write_items(out, items)
    if args.see_also:
        out.append(".SH SEE ALSO")
        out.append(", ".join("\\fB" + roff(re.sub(r"\(\d\)$", "", s)) + "\\fR" + s[len(re.sub(r"\(\d\)$", "", s)):]
                             for s in args.see_also))
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

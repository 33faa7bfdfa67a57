#!/usr/bin/env python3
"""Writes a program's manual page (section 1, gzipped) from its usage text:
what `PROGRAM --help` prints, or for a program that reads no arguments, a text
of the same form kept in the tree.

  man_page.py --name NAME --summary TEXT --version V --date YYYY-MM-DD
              (--text FILE | --program PATH) OUTPUT.1.gz

The usage text: a first line "usage: NAME ..." (indented lines go on with
it); then paragraphs, blank-line apart. A paragraph whose lines are indented
is a list, each entry a term, two blanks or more, then its description (or
the term alone on its line, the description indented below it); a list of
options (terms beginning with "-") makes the page's OPTIONS, a list of
environment variables its ENVIRONMENT, unless a heading came before it. A
one-line paragraph of a few words that ends with ":" is a heading ("Files:");
every other paragraph is prose of the section it is in.
"""
import argparse
import gzip
import re
import subprocess
import sys

ENTRY = re.compile(r"^  (\S(?:.*?\S)?)(?: {2,}(\S.*))?$")
HEADING = re.compile(r"^(\w+(?: \w+){0,2}):$")
ENV_TERM = re.compile(r"^[A-Z][A-Z0-9_]*(?:, [A-Z][A-Z0-9_]*)*$")


def roff(text):
    """Text as roff reads it literally: backslashes and hyphens escaped, no
    line taken for a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def paragraphs(lines):
    block = []
    for line in lines:
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


def entries(block):
    """The (term, description) pairs of an indented block."""
    found = []
    for line in block:
        if line.startswith("   ") and found:
            term, text = found[-1]
            found[-1] = (term, (text + " " + line.strip()).strip())
            continue
        match = ENTRY.match(line)
        if not match:
            raise SystemExit(f"man_page: not an entry of a list: {line!r}")
        found.append((match.group(1), match.group(2) or ""))
    return found


def term_roff(term):
    """An option in bold with its argument's name in italics ("--key K"); any
    other term (a variable, a path) in bold."""
    if term.startswith("-"):
        head, *names = term.split(" ")
        return "\\fB" + roff(head) + "\\fR" + "".join(" \\fI" + roff(word) + "\\fR" for word in names)
    return "\\fB" + roff(term) + "\\fR"


def page(name, summary, version, date, usage):
    lines = usage.splitlines()
    if not lines or not lines[0].startswith("usage: " + name):
        raise SystemExit(f"man_page: the usage text of {name} does not begin with \"usage: {name}\"")
    synopsis = [lines[0][len("usage: "):]]
    rest = lines[1:]
    while rest and rest[0].startswith(" ") and rest[0].strip():
        synopsis.append(rest[0].strip())
        rest = rest[1:]
    out = [
        f'.TH {roff(name.upper())} 1 "{date}" "{roff(name)} {roff(version)}" "User Commands"',
        ".SH NAME",
        f"{roff(name)} \\- {roff(summary)}",
        ".SH SYNOPSIS",
        f"\\fB{roff(name)}\\fR" + roff(" ".join(synopsis)[len(name):]),
        ".SH DESCRIPTION",
    ]
    section, named = "DESCRIPTION", False
    for block in paragraphs(rest):
        heading = HEADING.match(block[0]) if len(block) == 1 else None
        if heading:
            section, named = heading.group(1).upper(), True
            out.append(".SH " + roff(section))
        elif not block[0].startswith(" "):
            out.append(".PP")
            out.extend(roff(line) for line in block)
        else:
            found = entries(block)
            kind = None
            if all(term.startswith("-") for term, _ in found):
                kind = "OPTIONS"
            elif all(ENV_TERM.match(term) for term, _ in found):
                kind = "ENVIRONMENT"
            if not named and kind and kind != section:
                section = kind
                out.append(".SH " + section)
            for term, text in found:
                out.append(".TP")
                out.append(term_roff(term))
                if text:
                    out.append(roff(text))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--text")
    source.add_argument("--program")
    parser.add_argument("output")
    args = parser.parse_args()
    if args.text:
        with open(args.text, encoding="utf-8") as f:
            usage = f.read()
    else:
        usage = subprocess.run([args.program, "--help"], check=True, capture_output=True, text=True).stdout
    text = page(args.name, args.summary, args.version, args.date, usage)
    # no name or time in the header, so the same page every build
    with open(args.output, "wb") as f, gzip.GzipFile(filename="", mode="wb", fileobj=f, compresslevel=9, mtime=0) as z:
        z.write(text.encode("utf-8"))


if __name__ == "__main__":
    sys.exit(main())

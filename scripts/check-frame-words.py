#!/usr/bin/env python3
"""Holds the programs to the contract's frame words.

contract/contract.json describes the words of every stream kind's frames and
contract/generate.py writes them for the console (contract/frames.h), the
interview service (the same header) and the page (FRAMES in
bridge/generated/contract.ts). So no program's own source spells one by hand:
no quoted text of the console's sources (desktop/src), the interview
service's (services/interview/src) or the page's (web/, its tests,
benchmarks, tools, browser checks and generated modules left out) is a word of the contract with
a dot or an underscore in it, or begins with a stream kind's name and a dot
("turn.", "asr.": a word that drifted from the contract's). Comments may name
them.

In a git checkout only the files it tracks, or would, are read.

Usage: check-frame-words.py [ROOT]  (default: this checkout)
Exit status 0 when every frame word comes from the contract, 1 with one line per spelling.
"""
import importlib.util
import json
import pathlib
import re
import subprocess
import sys

CPP = {".h", ".hpp", ".cpp", ".cc"}
WEB = {".ts", ".tsx", ".js", ".mjs"}
SEARCHED = [("desktop/src", CPP), ("services/interview/src", CPP), ("web", WEB)]
LEFT_OUT = {"node_modules", "dist", "generated", "e2e", "tools", "tests", "fixtures"}
QUOTED = re.compile(r"([\"'`])((?:(?!\1)[^\\\n]|\\.)*)\1")


def load_generator(root):
    spec = importlib.util.spec_from_file_location("contract_generator", root / "contract" / "generate.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def spelled_words(root):
    """The words no program spells, and the beginnings of a word that drifted."""
    generator = load_generator(root)
    description = json.loads((root / "contract" / "contract.json").read_text(encoding="utf-8"))
    streams = description.get("streams", {})
    words = {w for words in generator.page_words(description).values() for w in words.values()}
    for described in streams.values():
        for group in generator.WORD_GROUPS:
            words.update(described.get(group, {}).values())
    beginnings = {f"{kind}." for kind in streams if any(w.startswith(f"{kind}.") for w in words)}
    return {w for w in words if re.search(r"[._]", w)}, tuple(sorted(beginnings))


def without_comments(text):
    """The text with its comments blanked, its lines where they were; a quoted // stays."""
    out, at = [], 0
    for m in re.finditer(r"//[^\n]*|/\*.*?\*/|([\"'`])(?:(?!\1)[^\\\n]|\\.)*\1", text, re.DOTALL):
        out.append(text[at:m.start()])
        out.append(m.group(0) if m.group(1) else re.sub(r"[^\n]", " ", m.group(0)))
        at = m.end()
    return "".join(out) + text[at:]


def files_of(root, folder):
    """The files under `folder`: in a git checkout those it tracks or would (what a build or a test run
    left there is no source), elsewhere every file."""
    listed = subprocess.run(["git", "-C", str(root / folder), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, text=True, check=False)
    if listed.returncode != 0:
        return sorted((root / folder).rglob("*"))
    return sorted(root / folder / name for name in listed.stdout.split("\0") if name)


def faults(root):
    words, beginnings = spelled_words(root)
    found = []
    for folder, suffixes in SEARCHED:
        if not (root / folder).is_dir():
            continue
        for path in files_of(root, folder):
            relative = path.relative_to(root)
            if path.suffix not in suffixes or not path.is_file() or LEFT_OUT & set(relative.parts):
                continue
            if re.search(r"\.(test|bench)\.[a-z]+$", path.name):
                continue
            text = without_comments(path.read_text(errors="replace"))
            for m in QUOTED.finditer(text):
                quoted = m.group(2)
                if quoted in words or quoted.startswith(beginnings):
                    line = text.count("\n", 0, m.start()) + 1
                    found.append(f"{relative}:{line}: spells the frame word {quoted!r}; name it from the contract")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1]).resolve()
    found = faults(root)
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

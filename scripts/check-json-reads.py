#!/usr/bin/env python3
"""Holds every reading of JSON text to core's reader.

core/json_read caps the nesting of a value as it reads it, before anything
copies or walks the value (nlohmann's copy, comparison and dump recurse once
per level, and a deep enough value ends the program). So no file of the
foundation's sources (foundation/src), the console's (desktop/src), its tools
(desktop/tools) or the services' programs (services/, their tests left out)
calls nlohmann's own readers: parse, accept, sax_parse and the from_* of the
binary formats, on any JSON type (json, ordered_json, an alias ending in
json or Json). Only foundation/src/core/json_read.cpp does.

Usage: check-json-reads.py [ROOT]  (default: this checkout)
Exit status 0 when nothing else reads JSON, 1 with one line per call.
"""
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".ipp", ".tpp", ".inl", ".inc", ".cpp", ".cc", ".cxx", ".c"}
SEARCHED = ["foundation/src", "desktop/src", "desktop/tools", "services"]
READER = "foundation/src/core/json_read.cpp"
CALL = re.compile(
    r"\b(?:nlohmann\s*::\s*)?(?:\w*json|\w*Json|basic_json\s*<[^<>]*>)\s*::\s*"
    r"(parse|accept|sax_parse|from_cbor|from_msgpack|from_ubjson|from_bjdata|from_bson)\s*\(")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)


def without_comments(text):
    """The text with its comments blanked, its lines where they were."""
    return COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def faults(root):
    found = []
    for folder in SEARCHED:
        for path in sorted((root / folder).rglob("*")):
            relative = path.relative_to(root)
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file() or "tests" in relative.parts:
                continue
            if relative.as_posix() == READER:
                continue
            text = without_comments(path.read_text(errors="replace"))
            for call in CALL.finditer(text):
                line = text.count("\n", 0, call.start()) + 1
                called = re.sub(r"\s+", "", call.group(0).rstrip("("))
                found.append(f"{relative}:{line}: calls {called}; read JSON with core/json_read.h")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    found = faults(root.resolve())
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

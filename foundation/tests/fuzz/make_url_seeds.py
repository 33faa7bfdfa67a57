#!/usr/bin/env python3
"""Writes the URL fuzz target's seeds into OUT_DIR, in the target's lines:
every parse and setter case of the URL tests' fixture (node-url.json), and
every case of the browsers' conformance data (urltestdata.json and
toascii.json of web-platform-tests; a domain of the latter as the host of an
http URL).
Usage: make_url_seeds.py OUT_DIR FIXTURE CONFORMANCE_DIR"""
import json
import pathlib
import sys

SETTERS = {"pathname": "p", "search": "s", "hash": "h", "username": "u", "password": "w"}

out = pathlib.Path(sys.argv[1])
fixture = json.loads(pathlib.Path(sys.argv[2]).read_text())
conformance = pathlib.Path(sys.argv[3])


def one_line(text):
    return text.replace("\n", "")


seeds = []
for case in fixture["parse"]:
    seeds.append(one_line(case["input"]) + ("\n" + case["base"] if "base" in case else ""))
for case in fixture["setters"]:
    seeds.append(f"{case['base']}\n\n{SETTERS[case['setter']]}{one_line(case['value'])}")
for case in json.loads((conformance / "urltestdata.json").read_text()):
    if isinstance(case, dict):
        base = case.get("base")
        seeds.append(one_line(case["input"]) + ("\n" + one_line(base) if base else ""))
for case in json.loads((conformance / "toascii.json").read_text()):
    if isinstance(case, dict):
        seeds.append(f"http://{one_line(case['input'])}/")

out.mkdir(parents=True, exist_ok=True)
for i, seed in enumerate(dict.fromkeys(seeds)):
    # A lone surrogate of the data goes as its three bytes, which the parser
    # reads as U+FFFD, as a browser's string conversion does.
    (out / f"seed-{i:04}").write_bytes(seed.encode("utf-8", "surrogatepass"))

#!/usr/bin/env python3
"""Runs clang-tidy (Debian's clang-tidy 14, the checks of .clang-tidy) over
the project's own sources, as the default build compiles them, and fails on
any finding.

  scripts/check-tidy.py [--all] [--jobs N] [FILE...]

Only what changed since it was last found clean is checked again: each
source's compile command, its text, the text of every header it read (as
the build's last compile of it recorded) and the checks make a key, and a
source found clean is kept by its key in a cache outside the tree
(${XDG_CACHE_HOME:-~/.cache}/orvik/clang-tidy). So a fresh clone of a tree
checked before checks only what its change touched, headers included, and a
first run checks the whole tree. --all checks everything again; FILEs, only
those sources. Run it after the default build (scripts/build.sh).
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "default"
TIDY = "clang-tidy-14"
# A clean result not met again for this long is dropped from the cache.
KEEP_SECONDS = 60 * 24 * 3600
DIAGNOSTIC = re.compile(r"^\S+:\d+:\d+: (error|warning): ")
# clang 14 reads no std::source_location from GCC 12's library (it lacks the
# builtin the header needs): sources that include it do not parse here.
UNPARSED_HEADER = "/usr/include/c++/12/source_location"


def cache_folder():
    base = os.environ.get("XDG_CACHE_HOME", "")
    base = Path(base) if base.startswith("/") else Path.home() / ".cache"
    return base / "orvik" / "clang-tidy"


def recorded_deps():
    """Each object file's inputs, as ninja recorded them at its last compile."""
    listing = subprocess.run(["ninja", "-C", str(BUILD), "-t", "deps"], check=True, capture_output=True, text=True)
    deps, current = {}, None
    for line in listing.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(": #deps", 1)[0]
            deps[current] = []
        elif current is not None:
            deps[current].append(line.strip())
    return deps


def units(wanted):
    """The project's own sources of the compile commands, first command of each."""
    with open(BUILD / "compile_commands.json", encoding="utf-8") as f:
        commands = json.load(f)
    chosen = {}
    for entry in commands:
        source = Path(entry["file"])
        if BUILD in source.parents or ROOT not in source.parents or source in chosen:
            continue
        if wanted and source not in wanted:
            continue
        words = shlex.split(entry["command"])
        chosen[source] = {"command": entry["command"], "object": words[words.index("-o") + 1]}
    return chosen


class Digests:
    """Each file's SHA-256, read once."""

    def __init__(self):
        self.known = {}

    def __call__(self, path):
        if path not in self.known:
            try:
                self.known[path] = hashlib.sha256(path.read_bytes()).hexdigest()
            except OSError:
                self.known[path] = "missing"
        return self.known[path]


def key_of(unit, inputs, digest, common):
    """The source's key: the same for the same command, texts and checks,
    wherever the tree is."""
    h = hashlib.sha256(common.encode())
    h.update(unit["command"].replace(str(ROOT), "@").encode())
    for name in inputs:
        path = (BUILD / name).resolve()
        shown = str(path).replace(str(ROOT), "@")
        h.update(f"\n{shown} {digest(path)}".encode())
    return h.hexdigest()


def check(source):
    run = subprocess.run([TIDY, "-p", str(BUILD), "--quiet", str(source)], capture_output=True, text=True,
                         cwd=ROOT)
    return run.returncode, run.stdout


def findings(output):
    """The output's diagnostics, each with the notes under it."""
    found, block = [], []
    for line in output.splitlines():
        if DIAGNOSTIC.match(line):
            if block:
                found.append("\n".join(block))
            block = [line]
        elif block:
            block.append(line)
    if block:
        found.append("\n".join(block))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--all", action="store_true", help="check every source again")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("files", nargs="*", type=Path)
    args = parser.parse_args()
    if not (BUILD / "compile_commands.json").exists():
        print("check-tidy: no build/default: run scripts/build.sh first", file=sys.stderr)
        return 2
    wanted = {f.resolve() for f in args.files}
    chosen = units(wanted)
    deps = recorded_deps()
    digest = Digests()
    version = subprocess.run([TIDY, "--version"], check=True, capture_output=True, text=True).stdout
    common = version + (ROOT / ".clang-tidy").read_text(encoding="utf-8")
    cache = cache_folder()
    cache.mkdir(parents=True, exist_ok=True)

    to_check, unparsed, unbuilt = {}, [], []
    for source, unit in sorted(chosen.items()):
        inputs = deps.get(unit["object"])
        if inputs is None:
            unbuilt.append(source)
            continue
        if UNPARSED_HEADER in inputs:
            unparsed.append(source)
            continue
        key = key_of(unit, inputs, digest, common)
        if not args.all and (cache / key).exists():
            (cache / key).touch()
            continue
        to_check[source] = key
    if unbuilt:
        print(f"check-tidy: not built yet, so not checked: {' '.join(str(s.relative_to(ROOT)) for s in unbuilt)}",
              file=sys.stderr)
        return 2
    print(f"check-tidy: {len(to_check)} of {len(chosen)} sources changed since they were found clean"
          f" ({len(unparsed)} left out: they include <source_location>, which clang 14 cannot read)")

    failed, seen = [], set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = {pool.submit(check, source): source for source in to_check}
        for done in concurrent.futures.as_completed(results):
            source = results[done]
            code, output = done.result()
            if code == 0 and not findings(output):
                (cache / to_check[source]).touch()
                continue
            failed.append(source)
            # a header's finding comes from each source that includes it: shown once
            for finding in findings(output) or [output.strip() or f"{source}: clang-tidy exit status {code}"]:
                if finding not in seen:
                    seen.add(finding)
                    print(finding, flush=True)
    for entry in cache.iterdir():
        if entry.stat().st_mtime < time.time() - KEEP_SECONDS:
            entry.unlink(missing_ok=True)
    if failed:
        print(f"check-tidy: findings in {len(failed)} sources (or the headers they include)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

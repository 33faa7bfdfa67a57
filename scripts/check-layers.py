#!/usr/bin/env python3
"""Holds every #include of the desktop sources to the layers of src/CMakeLists.txt.

Each orvik_layer(<folder> DEPS <folder>...) call there declares one layer,
bottom-up. A layer may list only layers declared above it, and a file may
include only headers of its own layer and of the layers its layer builds on
(DEPS, followed through). A file belongs to the layer of the longest declared
folder that holds it; a file directly in the source root is a program's entry
and may include anything. The linker only catches an upward dependency whose
symbols it needs; this catches a header-only one too.

Usage: check-layers.py [SOURCE_ROOT]   (default: desktop/src of this checkout)
Exit status 0 when every include points down, 1 with one line per fault.
"""
import pathlib
import re
import sys

LAYER_CALL = re.compile(r"\borvik_layer\(([^)]*)\)")
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


class Layers:
    def __init__(self, cmake_file):
        self.order = []  # folders, bottom-up
        self.deps = {}
        self.faults = []
        text = "\n".join(line.split("#", 1)[0] for line in cmake_file.read_text().splitlines())
        calls = []
        for call in LAYER_CALL.finditer(text):
            words = call.group(1).split()
            if words and not words[0].startswith("$"):  # not the function's own definition
                calls.append(words)
        declared = [words[0] for words in calls]
        for words in calls:
            folder, deps, section = words[0], [], None
            for word in words[1:]:
                if word in ("DEPS", "LIBS"):
                    section = word
                elif section == "DEPS":
                    deps.append(word)
            for dep in deps:
                if dep not in self.deps:
                    where = "below it" if dep in declared else "nowhere"
                    self.faults.append(f"{cmake_file.name}: layer {folder} builds on {dep}, which is declared {where}")
            self.order.append(folder)
            self.deps[folder] = [d for d in deps if d in self.deps]
        self.below = {folder: self.closure(folder) for folder in self.order}

    def closure(self, folder):
        seen, todo = set(), list(self.deps[folder])
        while todo:
            dep = todo.pop()
            if dep not in seen:
                seen.add(dep)
                todo.extend(self.deps[dep])
        return seen

    def owner(self, relative_dir):
        """The declared folder holding `relative_dir`, the longest one; None outside all."""
        best = None
        for folder in self.order:
            if relative_dir == folder or relative_dir.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
        return best


def check(root):
    root = root.resolve()
    cmake_file = root / "CMakeLists.txt"
    if not cmake_file.is_file():
        return [f"{cmake_file}: no layer declarations"], 0
    layers = Layers(cmake_file)
    faults = list(layers.faults)
    checked = 0
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root)
        if len(relative.parts) == 1:
            continue  # a program's entry point
        own = layers.owner(relative.parent.as_posix())
        if own is None:
            faults.append(f"{relative}: its folder is no layer; declare it in {cmake_file.name}")
            continue
        text = path.read_text(errors="replace")
        for match in INCLUDE.finditer(text):
            quote, name = match.groups()
            candidates = [root / name] + ([path.parent / name] if quote == '"' else [])
            target = next((c.resolve() for c in candidates if c.is_file()), None)
            if target is None or root not in target.parents:
                continue  # a system, outside or generated header
            target_layer = layers.owner(target.parent.relative_to(root).as_posix())
            checked += 1
            if target_layer is None or target_layer == own or target_layer in layers.below[own]:
                continue
            line = text.count("\n", 0, match.start()) + 1
            if layers.order.index(target_layer) > layers.order.index(own):
                why = f"layer {target_layer}, above layer {own}"
            else:
                why = f"layer {target_layer}, which layer {own} does not build on"
            faults.append(f"{relative}:{line}: includes {name} of {why}")
    return faults, checked


def main():
    default = pathlib.Path(__file__).resolve().parent.parent / "desktop" / "src"
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    faults, checked = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} fault(s)")
        return 1
    print(f"layers: {checked} includes point down")
    return 0


if __name__ == "__main__":
    sys.exit(main())

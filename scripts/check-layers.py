#!/usr/bin/env python3
"""Holds every #include of the desktop sources and of services/ to the layers.

Each orvik_layer(<folder> [FOUNDATION] [GROUP] DEPS <folder>...) call of
src/CMakeLists.txt declares one layer, bottom-up. A layer may list only
layers declared above it, a FOUNDATION only foundations, a GROUP (a command
group) no other group, directly or through another layer, and a file may
include only headers of its own layer and of the layers its layer builds on
(DEPS, followed through). A file belongs to the layer of the longest declared
folder that holds it; a file directly in the source root is a program's entry
and may include anything. Every C++ file is read, and every file an include
reaches whatever its name; an include must name its header ("..." or <...>),
not a macro. The build holds each layer to its own include folders and links
each layer's whole code against what it builds on (cmake/Layers.cmake); this
also catches an include relative to the file.

Each orvik_service(<folder> LAYERS <layer>... SERVICES <folder>...) call of
services/CMakeLists.txt declares one folder of services/: the foundations it
builds on and the services declared above it whose headers it includes. A
file of a service may include its own service's headers, those of the
layers it builds on (followed through) and those of the services it names;
never a layer above the foundations.

Usage: check-layers.py [SOURCE_ROOT [SERVICES_ROOT]]
  (default: desktop/src and services of this checkout; a SOURCE_ROOT alone
  checks it alone)
Exit status 0 when every include points down, 1 with one line per fault.
"""
import pathlib
import re
import sys

LAYER_CALL = re.compile(r"\borvik_layer\(([^)]*)\)")
SERVICE_CALL = re.compile(r"\borvik_service\(([^)]*)\)")
INCLUDE = re.compile(r"^[ \t]*#[ \t]*(?:include|include_next|import)\b[ \t]*(.*)$", re.MULTILINE)
NAMED = re.compile(r'(["<])([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".ipp", ".tpp", ".inl", ".inc", ".cpp", ".cc", ".cxx", ".c"}


def calls(cmake_file, pattern):
    """The word lists of each call, comments left out, the function's own definition too."""
    text = "\n".join(line.split("#", 1)[0] for line in cmake_file.read_text().splitlines())
    found = []
    for call in pattern.finditer(text):
        words = call.group(1).split()
        if words and not words[0].startswith("$"):
            found.append(words)
    return found


def sections(words, keywords, flags=()):
    """{keyword: [words after it]} of a call's arguments, and the flags among them."""
    out, section, seen = {keyword: [] for keyword in keywords}, None, set()
    for word in words:
        if word in keywords:
            section = word
        elif word in flags:
            seen.add(word)
            section = None
        elif section:
            out[section].append(word)
    return out, seen


def closure(deps, start):
    seen, todo = set(), list(start)
    while todo:
        dep = todo.pop()
        if dep not in seen:
            seen.add(dep)
            todo.extend(deps.get(dep, []))
    return seen


def longest_owner(folders, relative_dir):
    """The folder of `folders` holding `relative_dir`, the longest one; None outside all."""
    best = None
    for folder in folders:
        if relative_dir == folder or relative_dir.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


class Layers:
    def __init__(self, cmake_file):
        self.order = []  # folders, bottom-up
        self.deps = {}
        self.foundations = set()
        self.groups = set()
        self.faults = []
        found = calls(cmake_file, LAYER_CALL)
        declared = [words[0] for words in found]
        for words in found:
            folder = words[0]
            parts, flags = sections(words[1:], ("DEPS", "LIBS"), ("FOUNDATION", "GROUP"))
            deps = parts["DEPS"]
            for dep in deps:
                if dep not in self.deps:
                    where = "below it" if dep in declared else "nowhere"
                    self.faults.append(f"{cmake_file.name}: layer {folder} builds on {dep}, which is declared {where}")
                elif "FOUNDATION" in flags and dep not in self.foundations:
                    self.faults.append(f"{cmake_file.name}: layer {folder} is a foundation but builds on {dep}, which is none")
            self.order.append(folder)
            self.deps[folder] = [d for d in deps if d in self.deps]
            if "FOUNDATION" in flags:
                self.foundations.add(folder)
            if "GROUP" in flags:
                for group in sorted(closure(self.deps, self.deps[folder]) & self.groups):
                    self.faults.append(f"{cmake_file.name}: layer {folder} builds on {group}: command groups stand side by side")
                self.groups.add(folder)
        self.below = {folder: closure(self.deps, self.deps[folder]) for folder in self.order}

    def owner(self, relative_dir):
        return longest_owner(self.order, relative_dir)


class Services:
    def __init__(self, cmake_file, layers):
        self.order = []
        self.layers = {}  # service: the desktop layers it may include, followed through
        self.services = {}  # service: the services it may include
        self.faults = []
        found = calls(cmake_file, SERVICE_CALL)
        declared = [words[0] for words in found]
        where = f"services/{cmake_file.name}"
        for words in found:
            folder = words[0]
            parts, _ = sections(words[1:], ("LAYERS", "SERVICES"))
            for layer in parts["LAYERS"]:
                if layer not in layers.deps:
                    self.faults.append(f"{where}: service {folder} builds on {layer}, which is no layer")
                elif layer not in layers.foundations:
                    self.faults.append(f"{where}: service {folder} builds on {layer}, which is no foundation")
            for service in parts["SERVICES"]:
                if service not in self.services:
                    place = "below it" if service in declared else "nowhere"
                    self.faults.append(f"{where}: service {folder} builds on {service}, which is declared {place}")
            good = [layer for layer in parts["LAYERS"] if layer in layers.foundations]
            self.layers[folder] = set(good) | closure(layers.deps, good)
            self.services[folder] = {s for s in parts["SERVICES"] if s in self.services}
            self.order.append(folder)


def source_files(root):
    for path in sorted(root.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield path


def files_to_read(root, reached):
    """The C++ files under root, then each file under root their includes reach (`reached`, filled as they are read), once each."""
    done = set()
    pending = list(source_files(root))
    while pending:
        path = pending.pop(0)
        if path.resolve() in done:
            continue
        done.add(path.resolve())
        yield path
        pending += sorted(p for p in reached if root in p.parents and p not in done)
        reached.clear()


def include_faults(text, resolve, judge, relative, reached):
    """Faults of the includes in `text`: `resolve` finds a name's file, `judge` says why it may not be included."""
    faults, checked = [], 0
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        named = NAMED.match(match.group(1))
        if not named:
            faults.append(f"{relative}:{line}: includes {match.group(1).strip()}, which names no header: name it")
            continue
        quote, name = named.groups()
        target = resolve(quote, name)
        if target is None:
            continue  # a system, outside or generated header
        checked += 1
        reached.add(target)
        why = judge(target)
        if why:
            faults.append(f"{relative}:{line}: includes {name} of {why}")
    return faults, checked


def check_desktop(root, layers):
    faults, checked = [], 0
    reached = set()
    for path in files_to_read(root, reached):
        relative = path.relative_to(root)
        if len(relative.parts) == 1:
            continue  # a program's entry point
        own = layers.owner(relative.parent.as_posix())
        if own is None:
            faults.append(f"{relative}: its folder is no layer; declare it in CMakeLists.txt")
            continue

        def resolve(quote, name, path=path):
            candidates = [root / name] + ([path.parent / name] if quote == '"' else [])
            target = next((c.resolve() for c in candidates if c.is_file()), None)
            return target if target is not None and root in target.parents else None

        def judge(target, own=own):
            target_layer = layers.owner(target.parent.relative_to(root).as_posix())
            if target_layer is None or target_layer == own or target_layer in layers.below[own]:
                return None
            if layers.order.index(target_layer) > layers.order.index(own):
                return f"layer {target_layer}, above layer {own}"
            return f"layer {target_layer}, which layer {own} does not build on"

        found, count = include_faults(path.read_text(errors="replace"), resolve, judge, relative, reached)
        faults += found
        checked += count
    return faults, checked


def check_services(services_root, desktop_root, layers):
    cmake_file = services_root / "CMakeLists.txt"
    if not cmake_file.is_file():
        return [f"{cmake_file}: no service declarations"], 0
    services = Services(cmake_file, layers)
    faults, checked = list(services.faults), 0
    reached = set()
    for path in files_to_read(services_root, reached):
        relative = path.relative_to(services_root)
        shown = pathlib.Path(services_root.name) / relative
        if len(relative.parts) == 1:
            continue
        own = relative.parts[0]
        if own not in services.layers:
            faults.append(f"{shown}: its folder is no service; declare it in {services_root.name}/CMakeLists.txt")
            continue
        # Includes are looked for from the file's folder up to the service's,
        # with their "src" folders, then from services/, then from the
        # desktop sources.
        folders = [path.parent]
        while folders[-1] != services_root / own:
            folders.append(folders[-1].parent)
        bases = [base for folder in folders for base in (folder, folder / "src")] + [services_root, desktop_root]

        def resolve(quote, name, bases=bases):
            return next((c.resolve() for c in (base / name for base in bases) if c.is_file()), None)

        def judge(target, own=own):
            if services_root.resolve() in target.parents:
                service = target.relative_to(services_root.resolve()).parts[0]
                if service == own or service in services.services[own]:
                    return None
                return f"service {service}, which service {own} does not build on"
            if desktop_root.resolve() not in target.parents:
                return None
            layer = layers.owner(target.parent.relative_to(desktop_root.resolve()).as_posix())
            if layer is None or layer in services.layers[own]:
                return None
            return f"layer {layer}, which service {own} does not build on"

        found, count = include_faults(path.read_text(errors="replace"), resolve, judge, shown, reached)
        faults += found
        checked += count
    return faults, checked


def check(root, services_root=None):
    root = root.resolve()
    cmake_file = root / "CMakeLists.txt"
    if not cmake_file.is_file():
        return [f"{cmake_file}: no layer declarations"], 0
    layers = Layers(cmake_file)
    faults, checked = check_desktop(root, layers)
    faults = layers.faults + faults
    if services_root is not None:
        found, count = check_services(services_root.resolve(), root, layers)
        faults += found
        checked += count
    return faults, checked


def main():
    checkout = pathlib.Path(__file__).resolve().parent.parent
    if len(sys.argv) > 1:
        root = pathlib.Path(sys.argv[1])
        services_root = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    else:
        root, services_root = checkout / "desktop" / "src", checkout / "services"
    faults, checked = check(root, services_root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} fault(s)")
        return 1
    print(f"layers: {checked} includes point down")
    return 0


if __name__ == "__main__":
    sys.exit(main())

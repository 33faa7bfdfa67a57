#!/usr/bin/env python3
"""Holds every #include of the programs' sources to the layers.

The layers: each orvik_layer(<folder> [FOUNDATION] [GROUP] [ABOVE_FAMILIES] DEPS <folder>...)
call of foundation/src/CMakeLists.txt (the foundation's) and then of
desktop/src/CMakeLists.txt (the console's) declares one layer, bottom-up,
and an orvik_families(<folder> ...) call one GROUP layer <folder>/<family>
for each family of commands of contract/contract.json, building on <folder>
and the layers the contract gives the family (a layer ABOVE_FAMILIES builds
on all of them). A folder of <folder> that no family names, and a family
without its folder, are faults. A layer may list only layers declared above
it, a FOUNDATION only foundations, a GROUP (a command group) no other group,
directly or through another layer, and a file may include only headers of
its own layer and of the layers its layer builds on (DEPS, followed
through). A file belongs to the layer of the longest declared folder of its
source folder that holds it; a file directly in a source folder is a
program's entry and may include anything.

The foundation (foundation/, its sources and its tests) includes no
program's header: none of the console (desktop/) or of a service
(services/), nor one the console's build generates (its build settings, the
contract's headers).

The services: each orvik_service(<folder> LAYERS <layer>... SERVICES <folder>...)
call of services/CMakeLists.txt declares one folder of services/: the
foundations it builds on and the services declared above it whose headers
it includes. A file of a service may include its own service's headers,
those of the layers it builds on (followed through), those of the services
it names, the test support every program's tests share (foundation/tests)
and the frames' words the contract generates for every program
(contract/frames.h); never another layer or a header the console's build
generates.

Every C++ file is read, and every file an include reaches whatever its
name; an include must name its header ("..." or <...>), not a macro. The
build holds each layer to its own include folders and links each layer's
whole code against what it builds on (cmake/Layers.cmake); this also
catches an include relative to the file.

Usage: check-layers.py [CHECKOUT]  (default: this one; a checkout without
foundation/ or services/ is checked without them)
Exit status 0 when every include points down, 1 with one line per fault.
"""
import importlib.util
import pathlib
import re
import sys

LAYER_CALL = re.compile(r"\borvik_(layer|families)\(([^)]*)\)")
SERVICE_CALL = re.compile(r"\borvik_(service)\(([^)]*)\)")
INCLUDE = re.compile(r"^[ \t]*#[ \t]*(?:include|include_next|import)\b[ \t]*(.*)$", re.MULTILINE)
NAMED = re.compile(r'(["<])([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".ipp", ".tpp", ".inl", ".inc", ".cpp", ".cc", ".cxx", ".c"}
CHECKOUT = pathlib.Path(__file__).resolve().parent.parent


def load_generator():
    """The contract's generator of this checkout, as a module: the one reader of contract.json."""
    spec = importlib.util.spec_from_file_location("contract_generator", CHECKOUT / "contract" / "generate.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def calls(cmake_file, pattern):
    """(function, word list) of each call, comments left out, the function's own definition too."""
    text = "\n".join(line.split("#", 1)[0] for line in cmake_file.read_text().splitlines())
    found = []
    for call in pattern.finditer(text):
        words = call.group(2).split()
        if words and not words[0].startswith("$"):
            found.append((call.group(1), words))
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


def under(path, folder):
    return folder in path.parents


class Checkout:
    """Where the parts of a checkout lie."""

    def __init__(self, root):
        self.root = root
        self.foundation = root / "foundation"
        self.foundation_src = self.foundation / "src"
        self.foundation_tests = self.foundation / "tests"
        self.console = root / "desktop"
        self.console_src = self.console / "src"
        self.services = root / "services"
        self.contract = root / "contract" / "contract.json"
        self.console_cmake = self.console / "cmake"  # the templates of its generated headers

    def shown(self, path):
        return path.relative_to(self.root).as_posix()

    def source_roots(self):
        """The source folders that declare layers, bottom-up."""
        return [r for r in (self.foundation_src, self.console_src) if r == self.console_src or self.foundation.is_dir()]

    def service_sources(self):
        """Each folder of services/ with the folder its headers are included from (<service>/<path>)."""
        if not self.services.is_dir():
            return {}
        folders = [p for p in self.services.iterdir() if p.is_dir()]
        return {p.name: (p / "src" if (p / "src").is_dir() else p) for p in folders}

    def program_bases(self):
        """Where the programs' headers are looked for, to tell the foundation's includes of them: the
        console's sources, services/ and each service's sources."""
        bases = [self.console_src]
        if self.services.is_dir():
            bases += [self.services] + sorted(p for p in self.services.glob("*/src") if p.is_dir())
        return bases

    def read_contract(self):
        """The contract's description, or the faults that keep it from being read."""
        if not self.contract.is_file():
            return None, [f"{self.shown(self.contract)}: no contract to name the families of commands"]
        generator = load_generator()
        try:
            description = generator.json.loads(self.contract.read_text(encoding="utf-8"))
        except ValueError as error:
            return None, [f"{self.shown(self.contract)}: {error}"]
        faults = generator.faults_of(description)
        if faults:
            return None, [f"{self.shown(self.contract)}: {fault}" for fault in faults]
        return description, []

    def generated(self, description):
        """The headers the console's build generates, as an include names them."""
        names = {path.name[: -len(".in")] for path in self.console_cmake.glob("*.h.in")}
        if description is not None:
            generator = load_generator()
            names.update(generator.cpp_outputs(description) + generator.WORD_OUTPUTS)
        return names


class Layers:
    def __init__(self, checkout, contract):
        self.order = []  # folders, bottom-up
        self.deps = {}
        self.roots = {}  # folder: its source folder
        self.foundations = set()
        self.groups = set()
        self.families = []  # the family layers, bottom-up
        self.faults = []
        found = []
        for source_root in checkout.source_roots():
            cmake_file = source_root / "CMakeLists.txt"
            if not cmake_file.is_file():
                self.faults.append(f"{checkout.shown(cmake_file)}: no layer declarations")
                continue
            for function, words in calls(cmake_file, LAYER_CALL):
                if function == "layer":
                    parts, flags = sections(words[1:], ("DEPS", "LIBS"), ("FOUNDATION", "GROUP", "ABOVE_FAMILIES"))
                    found.append((cmake_file, source_root, words[0], parts["DEPS"], flags))
                else:
                    found += self.families_of(checkout, cmake_file, source_root, words[0], contract)
        self.declared = [folder for _, _, folder, _, _ in found]
        for cmake_file, source_root, folder, deps, flags in found:
            self.declare(checkout.shown(cmake_file), source_root, folder, deps, flags)
        self.below = {folder: closure(self.deps, self.deps[folder]) for folder in self.order}

    def families_of(self, checkout, cmake_file, source_root, parent, contract):
        """The layers of an orvik_families call: one GROUP per family of the contract, in a folder of its own."""
        description, faults = contract
        if description is None:
            self.faults += faults
            return []
        families = description["families"]
        found = [(cmake_file, source_root, f"{parent}/{family}", [parent] + described["buildsOn"], {"GROUP", "FAMILY"})
                 for family, described in families.items()]
        contract = checkout.shown(checkout.contract)
        for family in families:
            if not (source_root / parent / family).is_dir():
                self.faults.append(f"{contract}: family {family} has no folder {checkout.shown(source_root / parent / family)}")
        for folder in sorted(p for p in (source_root / parent).iterdir() if p.is_dir() and p.name not in families):
            self.faults.append(f"{checkout.shown(folder)}: no family of {contract} names it; describe the family "
                               "there, or move the folder")
        return found

    def declare(self, where_declared, source_root, folder, deps, flags):
        if folder in self.deps:
            self.faults.append(f"{where_declared}: layer {folder} is declared twice")
            return
        if "ABOVE_FAMILIES" in flags:
            if not self.families:
                self.faults.append(f"{where_declared}: layer {folder} stands above the families, but none is declared "
                                   "before it")
            deps = deps + self.families
        for dep in deps:
            if dep not in self.deps:
                where = "below it" if dep in self.declared else "nowhere"
                self.faults.append(f"{where_declared}: layer {folder} builds on {dep}, which is declared {where}")
            elif "FOUNDATION" in flags and dep not in self.foundations:
                self.faults.append(f"{where_declared}: layer {folder} is a foundation but builds on {dep}, which is none")
        self.order.append(folder)
        self.roots[folder] = source_root
        self.deps[folder] = [d for d in deps if d in self.deps]
        if "FOUNDATION" in flags:
            self.foundations.add(folder)
        if "GROUP" in flags:
            for group in sorted(closure(self.deps, self.deps[folder]) & self.groups):
                self.faults.append(f"{where_declared}: layer {folder} builds on {group}: command groups stand side by side")
            self.groups.add(folder)
        if "FAMILY" in flags:
            self.families.append(folder)

    def owner(self, path):
        """The layer of the file `path`; None outside every layer."""
        for source_root in set(self.roots.values()):
            if under(path, source_root):
                here = [folder for folder in self.order if self.roots[folder] == source_root]
                return longest_owner(here, path.parent.relative_to(source_root).as_posix())
        return None


class Services:
    def __init__(self, checkout, layers):
        self.order = []
        self.layers = {}  # service: the layers it may include, followed through
        self.services = {}  # service: the services it may include
        self.faults = []
        cmake_file = checkout.services / "CMakeLists.txt"
        if not cmake_file.is_file():
            self.faults.append(f"{checkout.shown(cmake_file)}: no service declarations")
            return
        found = [words for _, words in calls(cmake_file, SERVICE_CALL)]
        declared = [words[0] for words in found]
        where = checkout.shown(cmake_file)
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


def files_to_read(roots, reached):
    """The C++ files under the roots, then each file under them their includes reach (`reached`, filled as they
    are read), once each."""
    done = set()
    pending = [path for root in roots for path in source_files(root)]
    while pending:
        path = pending.pop(0)
        if path.resolve() in done:
            continue
        done.add(path.resolve())
        yield path
        pending += sorted(p for p in reached if any(under(p, root) for root in roots) and p not in done)
        reached.clear()


def include_faults(text, resolve, judge, shown, reached):
    """Faults of the includes in `text`: `resolve` finds a name's file (or the name of a generated header),
    `judge` says why it may not be included."""
    faults, checked = [], 0
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        named = NAMED.match(match.group(1))
        if not named:
            faults.append(f"{shown}:{line}: includes {match.group(1).strip()}, which names no header: name it")
            continue
        quote, name = named.groups()
        target = resolve(quote, name)
        if target is None:
            continue  # a system or outside header
        checked += 1
        if isinstance(target, pathlib.Path):
            reached.add(target)
        why = judge(target)
        if why:
            faults.append(f"{shown}:{line}: includes {name}{'' if why.startswith(',') else ' '}{why}")
    return faults, checked


class Resolver:
    """Finds the file an include names: from the file's folder for a quoted name, then in each base folder, then
    as <service>/<path> in a service's sources; a header the console's build generates stands as its name."""

    def __init__(self, generated, services):
        self.generated = generated
        self.services = services  # service: its sources

    def __call__(self, path, bases):
        def resolve(quote, name):
            folders = ([path.parent] if quote == '"' else []) + bases
            candidates = [folder / name for folder in folders]
            first, _, rest = name.partition("/")
            if first in self.services and rest:
                candidates.append(self.services[first] / rest)
            found = next((c.resolve() for c in candidates if c.is_file()), None)
            if found is None and name in self.generated:
                return name
            return found

        return resolve


def check_layered(checkout, layers, resolver):
    """The layers' own files: each include of a layer's file names a header of its layer or one below."""
    faults, checked = [], 0
    reached = set()
    roots = [r for r in checkout.source_roots() if r.is_dir()]
    for path in files_to_read(roots, reached):
        path = path.resolve()
        if any(path.parent == root for root in roots):
            continue  # a program's entry point
        # Its own source folder first, then the others, then the programs'.
        bases = sorted(roots, key=lambda root: not under(path, root)) + checkout.program_bases()
        own = layers.owner(path)
        shown = checkout.shown(path)
        if own is None:
            cmake_file = next(checkout.shown(root / "CMakeLists.txt") for root in roots if under(path, root))
            faults.append(f"{shown}: its folder is no layer; declare it in {cmake_file}")
            continue

        def judge(target, own=own):
            if not isinstance(target, pathlib.Path):
                return f", which the console's build generates: {FOUNDATION_ALONE}" if own in layers.foundations else None
            if layers.roots[own] == checkout.foundation_src:
                program = program_of(checkout, target)
                if program:
                    return f"of {program}: {FOUNDATION_ALONE}"
            target_layer = layers.owner(target)
            if target_layer is None:
                return None
            if target_layer == own or target_layer in layers.below[own]:
                return None
            if layers.order.index(target_layer) > layers.order.index(own):
                return f"of layer {target_layer}, above layer {own}"
            return f"of layer {target_layer}, which layer {own} does not build on"

        found, count = include_faults(path.read_text(errors="replace"), resolver(path, bases), judge, shown, reached)
        faults += found
        checked += count
    return faults, checked


FOUNDATION_ALONE = "the foundation builds on no program"


def program_of(checkout, target):
    """The program `target` is a file of ("the console", "service <folder>"); None for none."""
    if under(target, checkout.console):
        return "the console"
    if under(target, checkout.services):
        return f"service {target.relative_to(checkout.services).parts[0]}"
    return None


def check_foundation_tests(checkout, resolver):
    """The foundation's tests and test support: no program's header."""
    faults, checked = [], 0
    reached = set()
    tests = checkout.foundation_tests
    bases = [tests, checkout.foundation_src] + checkout.program_bases()
    for path in files_to_read([tests], reached):

        def judge(target):
            if not isinstance(target, pathlib.Path):
                return f", which the console's build generates: {FOUNDATION_ALONE}"
            program = program_of(checkout, target)
            return f"of {program}: {FOUNDATION_ALONE}" if program else None

        found, count = include_faults(path.read_text(errors="replace"), resolver(path, bases), judge,
                                      checkout.shown(path), reached)
        faults += found
        checked += count
    return faults, checked


def check_services(checkout, layers, resolver):
    services = Services(checkout, layers)
    words = set(load_generator().WORD_OUTPUTS)
    faults, checked = list(services.faults), 0
    if not services.order and faults:
        return faults, checked
    root = checkout.services
    reached = set()
    layer_roots = [r for r in checkout.source_roots() if r.is_dir()]
    for path in files_to_read([root], reached):
        relative = path.relative_to(root)
        shown = checkout.shown(path)
        if len(relative.parts) == 1:
            continue
        own = relative.parts[0]
        if own not in services.layers:
            faults.append(f"{shown}: its folder is no service; declare it in {checkout.shown(root / 'CMakeLists.txt')}")
            continue
        # Includes are looked for from the file's folder up to the service's,
        # with their "src" folders, then in services/, the layers' sources
        # and the shared test support, then as <service>/<path> in a
        # service's sources.
        folders = [path.parent]
        while folders[-1] != root / own:
            folders.append(folders[-1].parent)
        bases = [base for folder in folders for base in (folder, folder / "src")]
        bases += [root] + list(reversed(layer_roots)) + [checkout.foundation_tests]

        def judge(target, own=own):
            if target in words:
                return None
            if not isinstance(target, pathlib.Path):
                return f", which the console's build generates: service {own} does not build on the console"
            if under(target, root):
                service = target.relative_to(root).parts[0]
                if service == own or service in services.services[own]:
                    return None
                return f"of service {service}, which service {own} does not build on"
            layer = layers.owner(target)
            if layer is None or layer in services.layers[own]:
                return None
            return f"of layer {layer}, which service {own} does not build on"

        found, count = include_faults(path.read_text(errors="replace"), resolver(path, bases), judge, shown, reached)
        faults += found
        checked += count
    return faults, checked


def check(root):
    checkout = Checkout(root.resolve())
    contract = checkout.read_contract()
    layers = Layers(checkout, contract)
    resolver = Resolver(checkout.generated(contract[0]), checkout.service_sources())
    faults, checked = check_layered(checkout, layers, resolver)
    faults = layers.faults + faults
    if checkout.foundation_tests.is_dir():
        found, count = check_foundation_tests(checkout, resolver)
        faults += found
        checked += count
    if checkout.services.is_dir():
        found, count = check_services(checkout, layers, resolver)
        faults += found
        checked += count
    return faults, checked


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else CHECKOUT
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

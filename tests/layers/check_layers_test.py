#!/usr/bin/env python3
"""The layer check on small checkouts, one fault each, and on this one."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

from contract_fixture import contract

HERE = pathlib.Path(__file__).resolve()
CHECKOUT = HERE.parents[2]
SCRIPT = CHECKOUT / "scripts" / "check-layers.py"

LAYERS = """\
# orvik_layer(<folder> DEPS ...) as the real file writes it
orvik_layer(core LIBS Threads::Threads)
orvik_layer(net DEPS core)
orvik_layer(left GROUP DEPS core)
orvik_layer(right GROUP DEPS core)
orvik_layer(app
  DEPS net)
orvik_layer(shell DEPS app)
"""

# The console's sources alone (desktop/src): every include points down;
# shell reaches core only through app and net.
SOURCES = {
    "CMakeLists.txt": LAYERS,
    "core/text.h": "#pragma once\n#include <string>\n",
    "net/http.h": '#pragma once\n#include "core/text.h"\n',
    "left/left.h": "#pragma once\n",
    "right/right.h": "#pragma once\n",
    "app/app.h": '#pragma once\n#include "net/http.h"\n',
    "app/app.cpp": '#include "app/app.h"\n#include "build_settings.h"\n',
    "shell/window.cpp": '#include "app/app.h"\n#include "core/text.h"\n',
    "shell/embed/tool.cpp": '#include "shell/window.h"\n',
    "shell/window.h": "#pragma once\n",
    "main.cpp": '#include "shell/window.h"\n',
}

# name, changed or added files, the fault the check must report
FAULTS = [
    ("header-only upward include", {"net/http.h": '#pragma once\n#include "core/text.h"\n#include "app/app.h"\n'},
     "net/http.h:3: includes app/app.h of layer app, above layer net"),
    ("include relative to the file", {"core/text.cpp": '#include "../app/app.h"\n'},
     "core/text.cpp:1: includes ../app/app.h of layer app, above layer core"),
    ("angle-bracket include", {"net/http.cpp": "#include <shell/window.h>\n"},
     "net/http.cpp:1: includes shell/window.h of layer shell, above layer net"),
    ("sibling declared earlier", {"right/right.cpp": '#include "left/left.h"\n'},
     "right/right.cpp:1: includes left/left.h of layer left, which layer right does not build on"),
    ("folder of no layer", {"tools/runner.cpp": '#include "app/app.h"\n'},
     "tools/runner.cpp: its folder is no layer"),
    ("layer building on a later one", {"CMakeLists.txt": LAYERS.replace("orvik_layer(net DEPS core)", "orvik_layer(net DEPS core app)")},
     "layer net builds on app, which is declared below it"),
    ("layer building on an unknown one", {"CMakeLists.txt": LAYERS.replace("orvik_layer(shell DEPS app)", "orvik_layer(shell DEPS app gui)")},
     "layer shell builds on gui, which is declared nowhere"),
    ("header of another extension", {"core/text.h": '#pragma once\n#include "core/text.ipp"\n', "core/text.ipp": '#include "app/app.h"\n'},
     "core/text.ipp:1: includes app/app.h of layer app, above layer core"),
    ("file of no C++ name that an include reaches",
     {"net/http.h": '#pragma once\n#include "net/http.parts"\n', "net/http.parts": '#include <shell/window.h>\n'},
     "net/http.parts:1: includes shell/window.h of layer shell, above layer net"),
    ("include by a macro", {"core/text.cpp": '#define UPPER "app/app.h"\n#  include UPPER\n'},
     "core/text.cpp:2: includes UPPER, which names no header: name it"),
    ("command groups building on each other",
     {"CMakeLists.txt": LAYERS.replace("orvik_layer(right GROUP DEPS core)", "orvik_layer(right GROUP DEPS core left)")},
     "layer right builds on left: command groups stand side by side"),
    ("command groups joined through another layer",
     {"CMakeLists.txt": LAYERS.replace("orvik_layer(right GROUP DEPS core)", "orvik_layer(middle DEPS left)\norvik_layer(right GROUP DEPS middle)"),
      "middle/middle.h": "#pragma once\n"},
     "layer right builds on left: command groups stand side by side"),
    ("foundation building on a layer that is none",
     {"CMakeLists.txt": LAYERS.replace("orvik_layer(core LIBS", "orvik_layer(core FOUNDATION LIBS")
      .replace("orvik_layer(right GROUP DEPS core)", "orvik_layer(right FOUNDATION DEPS core left)")},
     "layer right is a foundation but builds on left, which is none"),
]


def console(files):
    return {"desktop/src/" + name: text for name, text in files.items()}


CLEAN = console(SOURCES)

# The same layers with foundations, beside services/: the services build on
# foundations (core, net) and on the kit; each includes from its own folder,
# the "src" folders on the way and services/.
FOUNDATIONS = (LAYERS.replace("orvik_layer(core LIBS", "orvik_layer(core FOUNDATION LIBS")
               .replace("orvik_layer(net DEPS core)", "orvik_layer(net FOUNDATION DEPS core)"))
SERVICE_DECLARATIONS = """\
# orvik_service(<folder> LAYERS ... SERVICES ...) as the real file writes it
orvik_service(kit)
orvik_service(agent LAYERS net SERVICES kit)
orvik_service(other
  LAYERS core)
"""
WITH_SERVICES = {
    **CLEAN,
    "desktop/src/CMakeLists.txt": FOUNDATIONS,
    "services/CMakeLists.txt": SERVICE_DECLARATIONS,
    "services/kit/server.h": "#pragma once\n#include <string>\n",
    "services/agent/routes.h": '#pragma once\n#include "kit/server.h"\n#include "net/http.h"\n',
    "services/agent/main.cpp": '#include "agent/routes.h"\n#include "core/text.h"\n',
    "services/agent/tests/agent_client.h": "#pragma once\n",
    "services/agent/tests/agent_test.cpp": '#include "agent_client.h"\n#include "agent/routes.h"\n',
    "services/other/src/text/cut.h": '#pragma once\n#include "core/text.h"\n',
    "services/other/src/service/main.cpp": '#include "text/cut.h"\n#include <core/text.h>\n',
    "services/other/tests/cut_test.cpp": '#include "text/cut.h"\n',
}

SERVICE_FAULTS = [
    ("a layer above the foundations", {"services/agent/main.cpp": '#include "agent/routes.h"\n#include "app/app.h"\n'},
     "services/agent/main.cpp:2: includes app/app.h of layer app, which service agent does not build on"),
    ("a foundation the service does not build on", {"services/other/tests/cut_test.cpp": '#include "net/http.h"\n'},
     "services/other/tests/cut_test.cpp:1: includes net/http.h of layer net, which service other does not build on"),
    ("a service it does not name", {"services/other/src/service/main.cpp": "#include <kit/server.h>\n"},
     "services/other/src/service/main.cpp:1: includes kit/server.h of service kit, which service other does not build on"),
    ("a service that names a layer that is no foundation",
     {"services/CMakeLists.txt": SERVICE_DECLARATIONS.replace("LAYERS core)", "LAYERS core app)")},
     "service other builds on app, which is no foundation"),
    ("a service building on one declared after it",
     {"services/CMakeLists.txt": SERVICE_DECLARATIONS.replace("LAYERS core)", "LAYERS core SERVICES late)")
      + "orvik_service(late)\n"},
     "service other builds on late, which is declared below it"),
    ("a folder of no service", {"services/stray/main.cpp": '#include "core/text.h"\n'},
     "services/stray/main.cpp: its folder is no service"),
]


FAMILIES = {"left": ["net"], "right": []}
CONSOLE_LAYERS = """\
orvik_layer(app DEPS net)
orvik_layer(commands DEPS app)
orvik_families(commands FROM ${ORVIK_CONTRACT_DIR}/contract.json)
orvik_layer(shell ABOVE_FAMILIES DEPS app)
"""

# A checkout as this one is laid out: the foundation (foundation/src and its
# tests), the console over it (desktop/src, with the build settings its build
# generates a header from, and its command families as the contract names
# them) and a service beside it.
WITH_FOUNDATION = {
    "contract/contract.json": contract(FAMILIES),
    "foundation/src/CMakeLists.txt": "orvik_layer(core FOUNDATION)\norvik_layer(net FOUNDATION DEPS core)\n",
    "foundation/src/core/text.h": "#pragma once\n#include <string>\n",
    "foundation/src/core/text.cpp": '#include "core/text.h"\n',
    "foundation/src/net/http.h": '#pragma once\n#include "core/text.h"\n',
    "foundation/src/net/http.cpp": '#include "net/http.h"\n',
    "foundation/tests/support/loopback.h": '#pragma once\n#include "net/http.h"\n',
    "foundation/tests/core/text_test.cpp": '#include "core/text.h"\n#include "support/loopback.h"\n',
    "desktop/cmake/build_settings.h.in": "#pragma once\n",
    "desktop/src/CMakeLists.txt": CONSOLE_LAYERS,
    "desktop/src/app/app.h": '#pragma once\n#include "net/http.h"\n#include "build_settings.h"\n',
    "desktop/src/commands/command.h": '#pragma once\n#include "app/app.h"\n',
    "desktop/src/commands/left/left.h": '#pragma once\n#include "commands/command.h"\n#include "net/http.h"\n',
    "desktop/src/commands/right/right.cpp": '#include "commands/command.h"\n',
    "desktop/src/shell/tray.cpp": '#include "commands/left/left.h"\n',

    "desktop/src/shell/window.h": "#pragma once\n",
    "desktop/src/shell/window.cpp": '#include "app/app.h"\n#include "core/text.h"\n',
    "desktop/src/main.cpp": '#include "shell/window.h"\n',
    "services/CMakeLists.txt": "orvik_service(kit LAYERS core)\norvik_service(agent LAYERS net SERVICES kit)\n",
    "services/kit/src/server.h": '#pragma once\n#include "core/text.h"\n',
    "services/agent/src/routes.h": '#pragma once\n#include "kit/server.h"\n#include "net/http.h"\n',
    "services/agent/tests/routes_test.cpp": '#include "agent/routes.h"\n#include "support/loopback.h"\n',
    # The frames' words are generated for every program.
    "services/agent/src/routes.cpp": '#include "agent/routes.h"\n#include "contract/frames.h"\n',
    "desktop/src/commands/right/right.h": '#pragma once\n#include "contract/frames.h"\n',
}

# name, changed or added files, the fault the check must report
FOUNDATION_FAULTS = [
    ("a foundation file naming the frames' words", {"foundation/src/net/http.cpp": '#include "contract/frames.h"\n'},
     "foundation/src/net/http.cpp:1: includes contract/frames.h, which the console's build generates"),
    ("a foundation header naming a header of the console",
     {"foundation/src/net/http.h": '#pragma once\n#include "core/text.h"\n#include "app/app.h"\n'},
     "foundation/src/net/http.h:3: includes app/app.h of the console: the foundation builds on no program"),
    ("a foundation file reaching the console by a path from the file",
     {"foundation/src/core/text.cpp": '#include "../../../desktop/src/app/app.h"\n'},
     "foundation/src/core/text.cpp:1: includes ../../../desktop/src/app/app.h of the console"),
    ("a foundation file naming a service's header", {"foundation/src/net/http.cpp": '#include <kit/server.h>\n'},
     "foundation/src/net/http.cpp:1: includes kit/server.h of service kit: the foundation builds on no program"),
    ("a foundation file naming a header the console's build generates",
     {"foundation/src/core/text.cpp": '#include "core/text.h"\n#include "build_settings.h"\n'},
     "foundation/src/core/text.cpp:2: includes build_settings.h, which the console's build generates"),
    ("a test of the foundation naming a header of the console",
     {"foundation/tests/core/text_test.cpp": '#include "core/text.h"\n#include "shell/window.h"\n'},
     "foundation/tests/core/text_test.cpp:2: includes shell/window.h of the console"),
    ("the foundation's test support naming a service's header",
     {"foundation/tests/support/loopback.h": '#pragma once\n#include "agent/routes.h"\n'},
     "foundation/tests/support/loopback.h:2: includes agent/routes.h of service agent"),
    ("a folder of commands that no family names", {"desktop/src/commands/stray/stray.cpp": '#include "app/app.h"\n'},
     "desktop/src/commands/stray: no family of contract/contract.json names it"),
    ("a family of the contract without its folder", {"contract/contract.json": contract({**FAMILIES, "middle": []})},
     "contract/contract.json: family middle has no folder desktop/src/commands/middle"),
    ("a family naming another family's header",
     {"desktop/src/commands/right/right.cpp": '#include "commands/command.h"\n#include "commands/left/left.h"\n'},
     "desktop/src/commands/right/right.cpp:2: includes commands/left/left.h of layer commands/left, which layer "
     "commands/right does not build on"),
    ("a family the contract builds on another", {"contract/contract.json": contract({**FAMILIES, "right": ["commands/left"]})},
     "layer commands/right builds on commands/left: command groups stand side by side"),
    ("the command glue naming a family's header",
     {"desktop/src/commands/command.h": '#pragma once\n#include "app/app.h"\n#include "commands/left/left.h"\n'},
     "desktop/src/commands/command.h:3: includes commands/left/left.h of layer commands/left, above layer commands"),
    ("a service naming a header the console's build generates",
     {"services/agent/tests/routes_test.cpp": '#include "agent/routes.h"\n#include "build_settings.h"\n'},
     "services/agent/tests/routes_test.cpp:2: includes build_settings.h, which the console's build generates: "
     "service agent does not build on the console"),
]


def run(*roots):
    done = subprocess.run([sys.executable, str(SCRIPT), *map(str, roots)], capture_output=True, text=True)
    return done.returncode, done.stdout


def tree(files):
    folder = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = pathlib.Path(folder.name) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return folder


class LayerCheck(unittest.TestCase):
    def test_clean_checkouts_pass(self):
        for name, files in (("console", CLEAN), ("services", WITH_SERVICES), ("foundation", WITH_FOUNDATION)):
            with self.subTest(name), tree(files) as root:
                code, out = run(root)
                self.assertEqual(code, 0, out)
                self.assertIn("includes point down", out)

    def test_each_fault_fails_the_check(self):
        cases = [(name, {**CLEAN, **console(change)}, fault) for name, change, fault in FAULTS]
        cases += [(name, {**WITH_SERVICES, **change}, fault) for name, change, fault in SERVICE_FAULTS]
        cases += [(name, {**WITH_FOUNDATION, **change}, fault) for name, change, fault in FOUNDATION_FAULTS]
        for name, files, fault in cases:
            with self.subTest(name), tree(files) as root:
                code, out = run(root)
                self.assertEqual(code, 1, out)
                self.assertIn(fault, out)
                self.assertIn("layers: 1 fault(s)", out)

    def test_this_checkout_passes(self):
        code, out = run(CHECKOUT)
        self.assertEqual(code, 0, out)
        code, out = run()
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()

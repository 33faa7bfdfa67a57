#!/usr/bin/env python3
"""The layer check on small trees, one fault each, and on this tree."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve()
SCRIPT = HERE.parents[3] / "scripts" / "check-layers.py"
REAL_TREE = HERE.parents[2] / "src"

LAYERS = """\
# orvik_layer(<folder> DEPS ...) as the real file writes it
orvik_layer(core LIBS Threads::Threads)
orvik_layer(net DEPS core)
orvik_layer(left DEPS core)
orvik_layer(right DEPS core)
orvik_layer(app
  DEPS net)
orvik_layer(shell DEPS app)
"""

# Every include points down; shell reaches core only through app and net.
CLEAN = {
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
]


def run(root):
    done = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout


def tree(files):
    folder = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = pathlib.Path(folder.name) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return folder


class LayerCheck(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tree(CLEAN) as root:
            code, out = run(root)
        self.assertEqual(code, 0, out)
        self.assertIn("includes point down", out)

    def test_each_fault_fails_the_check(self):
        for name, change, fault in FAULTS:
            with self.subTest(name), tree({**CLEAN, **change}) as root:
                code, out = run(root)
                self.assertEqual(code, 1, out)
                self.assertIn(fault, out)
                self.assertIn("layers: 1 fault(s)", out)

    def test_this_tree_passes(self):
        code, out = run(REAL_TREE)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()

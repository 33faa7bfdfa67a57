#!/usr/bin/env python3
"""The build's own hold on the layers (cmake/Layers.cmake), on small projects, one bypass each.

Each layer sees only the headers of the layers it builds on and links its
whole code against them alone, so an upward dependency fails to compile or to
link however it is written; command groups that build on each other fail to
configure. A foundation, declared in a source folder of its own below a
program's, sees no header of the program, and a program's folder handed to
it fails to configure. The command families are the contract's: a folder of
commands/ that no family names, or a family without its folder, fails to
configure.
"""
import concurrent.futures
import os
import pathlib
import subprocess
import tempfile
import unittest

from contract_fixture import contract

HERE = pathlib.Path(__file__).resolve()
LAYERS_CMAKE = HERE.parents[2] / "cmake" / "Layers.cmake"
CMAKE = os.environ.get("ORVIK_CMAKE", "cmake")

LAYERS = """\
orvik_layer(core FOUNDATION)
orvik_layer(net FOUNDATION DEPS core)
orvik_layer(left GROUP DEPS core)
orvik_layer(right GROUP DEPS core)
orvik_layer(app DEPS net left right)
"""


def project(layers):
    return (f"cmake_minimum_required(VERSION 3.25)\nproject(layers CXX)\ninclude({LAYERS_CMAKE.as_posix()})\n"
            f"{layers}orvik_layers_done()\n")


# Every include points down; core's subfolder belongs to core.
CLEAN = {
    "CMakeLists.txt": project(LAYERS),
    "core/text.h": "#pragma once\nint core_answer();\n",
    "core/text.cpp": '#include "core/text.h"\n#include "core/detail/parts.h"\nint core_answer() { return kParts; }\n',
    "core/detail/parts.h": "#pragma once\nconstexpr int kParts = 2;\n",
    "net/http.h": '#pragma once\n#include "core/text.h"\nint net_answer();\n',
    "net/http.cpp": '#include "net/http.h"\nint net_answer() { return core_answer(); }\n',
    "left/left.h": "#pragma once\nint left_answer();\n",
    "left/left.cpp": '#include "left/left.h"\n#include "core/text.h"\nint left_answer() { return core_answer(); }\n',
    "right/right.h": "#pragma once\nint right_answer();\n",
    "right/right.cpp": '#include "right/right.h"\nint right_answer() { return 3; }\n',
    "app/app.h": "#pragma once\nint app_answer();\n",
    "app/app.cpp": ('#include "app/app.h"\n#include "left/left.h"\n#include "net/http.h"\n#include "right/right.h"\n'
                    "int app_answer() { return net_answer() + left_answer() + right_answer(); }\n"),
}

# name, changed or added files, what the build says
BYPASSES = [
    ("upward include", {"net/http.cpp": '#include "net/http.h"\n#include "app/app.h"\nint net_answer() { return 1; }\n'},
     "app/app.h: No such file or directory"),
    ("include of a sibling", {"right/right.cpp": '#include "right/right.h"\n#include "left/left.h"\nint right_answer() { return 3; }\n'},
     "left/left.h: No such file or directory"),
    ("header of another extension", {"core/text.h": '#pragma once\n#include "core/text.ipp"\nint core_answer();\n',
                                     "core/text.ipp": '#include "app/app.h"\n'},
     "app/app.h: No such file or directory"),
    ("include by a macro", {"core/text.cpp": '#define UPPER "app/app.h"\n#include UPPER\nint core_answer() { return 1; }\n'},
     "app/app.h: No such file or directory"),
    ("upper function declared by hand",
     {"core/text.cpp": "int app_answer();\nint core_answer() { return 1; }\nint core_twice() { return app_answer(); }\n"},
     "undefined reference to `app_answer()'"),
    ("command groups building on each other",
     {"CMakeLists.txt": project(LAYERS.replace("orvik_layer(right GROUP DEPS core)", "orvik_layer(right GROUP DEPS core left)"))},
     "layer right builds on left: command groups stand side by side"),
    ("command groups joined through another layer",
     {"CMakeLists.txt": project(LAYERS.replace("orvik_layer(right GROUP DEPS core)",
                                               "orvik_layer(middle DEPS left)\norvik_layer(right GROUP DEPS core middle)")),
      "middle/middle.cpp": "int middle_answer() { return 4; }\n"},
     "layer right builds on left: command groups stand side by side"),
    ("foundation on a layer above the foundations",
     {"CMakeLists.txt": project(LAYERS.replace("orvik_layer(net FOUNDATION DEPS core)\n", "").replace(
         "orvik_layer(right GROUP DEPS core)\n", "orvik_layer(right GROUP DEPS core)\norvik_layer(net FOUNDATION DEPS core left)\n"))},
     "layer net is a foundation but builds on left, which is none"),
    ("layer building on a later one",
     {"CMakeLists.txt": project(LAYERS.replace("orvik_layer(net FOUNDATION DEPS core)", "orvik_layer(net FOUNDATION DEPS core app)"))},
     "layer net builds on app, which is not declared before it"),
]


# The foundation in a source folder of its own, the console's layers over it
# in another, as this checkout declares them.
FOUNDATION_LAYERS = "orvik_layer(core FOUNDATION)\norvik_layer(net FOUNDATION DEPS core)\norvik_layers_done()\n"
CONSOLE_LAYERS = "orvik_layer(app DEPS net)\norvik_layers_done()\n"
WITH_FOUNDATION = {
    "CMakeLists.txt": (f"cmake_minimum_required(VERSION 3.25)\nproject(layers CXX)\ninclude({LAYERS_CMAKE.as_posix()})\n"
                       "add_subdirectory(foundation/src)\nadd_subdirectory(desktop/src)\n"),
    "foundation/src/CMakeLists.txt": FOUNDATION_LAYERS,
    "foundation/src/core/text.h": "#pragma once\nint core_answer();\n",
    "foundation/src/core/text.cpp": '#include "core/text.h"\nint core_answer() { return 2; }\n',
    "foundation/src/net/http.h": '#pragma once\n#include "core/text.h"\nint net_answer();\n',
    "foundation/src/net/http.cpp": '#include "net/http.h"\nint net_answer() { return core_answer(); }\n',
    "desktop/src/CMakeLists.txt": CONSOLE_LAYERS,
    "desktop/src/app/app.h": "#pragma once\nint app_answer();\n",
    "desktop/src/app/app.cpp": '#include "app/app.h"\n#include "net/http.h"\nint app_answer() { return net_answer(); }\n',
    "desktop/src/generated/settings.h": "#pragma once\nconstexpr int kSetting = 1;\n",
}

FOUNDATION_BYPASSES = [
    ("foundation naming a header of the console",
     {"foundation/src/net/http.cpp": '#include "net/http.h"\n#include "app/app.h"\nint net_answer() { return 1; }\n'},
     "app/app.h: No such file or directory"),
    ("console's folder handed to a foundation",
     {"desktop/src/CMakeLists.txt": CONSOLE_LAYERS + "target_include_directories(orvik_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/generated)\n",
      "foundation/src/core/text.cpp": '#include "core/text.h"\n#include "settings.h"\nint core_answer() { return kSetting; }\n'},
     "layer core is a foundation but sees"),
]


# The command families declared from the contract: one folder of commands/
# each, the start-up wiring over all of them.
FAMILIES = {"left": ["core"], "right": []}


def answering(path, name, answer, *includes):
    """A header declaring {name}_answer() and its code returning `answer`, with these includes."""
    lines = "".join(f'#include "{header}"\n' for header in (f"{path}.h", *includes))
    return {f"{path}.h": f"#pragma once\nint {name}_answer();\n",
            f"{path}.cpp": f"{lines}int {name}_answer() {{ return {answer}; }}\n"}


WITH_FAMILIES = {
    "CMakeLists.txt": project("orvik_layer(core FOUNDATION)\norvik_layer(commands DEPS core)\n"
                              "orvik_families(commands FROM ${CMAKE_CURRENT_SOURCE_DIR}/contract.json)\n"
                              "orvik_layer(startup ABOVE_FAMILIES)\n"),
    "contract.json": contract(FAMILIES),
    **{name: CLEAN[name] for name in ("core/text.h", "core/text.cpp", "core/detail/parts.h")},
    **answering("commands/command", "glue", "1"),
    **answering("commands/left/left", "left", "glue_answer() + core_answer()", "commands/command.h", "core/text.h"),
    **answering("commands/right/right", "right", "3"),
    "startup/startup.cpp": ('#include "commands/left/left.h"\n#include "commands/right/right.h"\n'
                            "int startup_answer() { return left_answer() + right_answer(); }\n"),
}

# name, changed or added files, what the build says
FAMILY_BYPASSES = [
    ("a folder of commands that no family names", {"commands/stray/stray.cpp": "int stray_answer() { return 4; }\n"},
     "commands/stray is no family of"),
    ("a family of the contract without its folder", {"contract.json": contract({**FAMILIES, "middle": []})},
     "family middle of"),
    ("a family naming another family's header",
     {"commands/right/right.cpp": '#include "commands/right/right.h"\n#include "commands/left/left.h"\n'
                                  "int right_answer() { return left_answer(); }\n"},
     "commands/left/left.h: No such file or directory"),
    ("a family the contract builds on another", {"contract.json": contract({**FAMILIES, "right": ["commands/left"]})},
     "layer commands/right builds on commands/left: command groups stand side by"),
]


def build(files):
    """Exit status and output of configuring and building a project of these files."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder) / "src"
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        binary = pathlib.Path(folder) / "build"
        output = ""
        for step in ([CMAKE, "-S", str(root), "-B", str(binary), "-G", "Ninja"], [CMAKE, "--build", str(binary)]):
            done = subprocess.run(step, capture_output=True, text=True)
            output += done.stdout + done.stderr
            if done.returncode != 0:
                return done.returncode, output
        return 0, output


class LayerBuild(unittest.TestCase):
    def test_each_bypass_fails_the_build(self):
        with concurrent.futures.ThreadPoolExecutor() as pool:
            clean = [pool.submit(build, files) for files in (CLEAN, WITH_FOUNDATION, WITH_FAMILIES)]
            runs = [(name, fault, pool.submit(build, {**CLEAN, **change})) for name, change, fault in BYPASSES]
            runs += [(name, fault, pool.submit(build, {**WITH_FOUNDATION, **change}))
                     for name, change, fault in FOUNDATION_BYPASSES]
            runs += [(name, fault, pool.submit(build, {**WITH_FAMILIES, **change})) for name, change, fault in FAMILY_BYPASSES]
            for project in clean:
                code, out = project.result()
                self.assertEqual(code, 0, "the clean project builds:\n" + out)
            for name, fault, run in runs:
                with self.subTest(name):
                    code, out = run.result()
                    self.assertNotEqual(code, 0, out)
                    self.assertIn(fault, out)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The build files of this tree, configured on copies with one file missing or wrong, and again unchanged.

A build file of the tree that is gone, or a VERSION that holds no semantic
version, fails the configure step with the file's name instead of silently
leaving out the executable, the window tests or the version. Configured and
generated again with nothing changed, the copy's generated sources keep
their times, so a start after the first builds nothing again.
"""
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve()
TREE = HERE.parents[2]
CMAKE = os.environ.get("ORVIK_CMAKE", "cmake")
# What configuring reads: the build files, the sources they list, and the
# event fixture the console embeds.
COPIED = ["CMakeLists.txt", "VERSION", "CHANGELOG.md", "cmake", "contract", "foundation", "desktop", "services", "tests",
          "web/bridge/fixtures"]

# name, file, its text in the copy (None: removed), what the configure step says
BROKEN = [
    ("shell build file missing", "desktop/cmake/Shell.cmake", None, "cmake/Shell.cmake"),
    ("window tests' build file missing", "desktop/cmake/WindowTests.cmake", None, "cmake/WindowTests.cmake"),
    ("no VERSION", "VERSION", None, "/VERSION\" cannot be read"),
    ("VERSION without its patch", "VERSION", "0.6\n", 'VERSION holds no semantic version: "0.6"'),
    ("changelog behind the version", "CHANGELOG.md", "# Changelog\n\n## [0.0.1] - 2026-01-01\n",
     "CHANGELOG.md's top entry is not"),
]


def copy_tree(folder):
    for name in COPIED:
        source, target = TREE / name, folder / name
        if source.is_dir():
            shutil.copytree(source, target, ignore=shutil.ignore_patterns("__pycache__"))
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target)


def configure(change=None):
    """Exit status and output of configuring a copy of the tree, with change = (file, text or None) applied."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder) / "src"
        copy_tree(root)
        if change:
            name, text = change
            if text is None:
                (root / name).unlink()
            else:
                (root / name).write_text(text)
        done = subprocess.run([CMAKE, "-S", str(root), "-B", str(pathlib.Path(folder) / "build"), "-G", "Ninja",
                               "-DORVIK_BUILD_BENCH=OFF"], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def generated_times(build):
    """Each generated source of the build folder, with its modification time."""
    return {path: path.stat().st_mtime_ns for path in (build / "desktop" / "generated").rglob("*")
            if path.is_file() and path.suffix in (".h", ".cpp")}


class BuildFiles(unittest.TestCase):
    def test_nothing_unchanged_is_generated_again(self):
        with tempfile.TemporaryDirectory() as folder:
            root, build = pathlib.Path(folder) / "src", pathlib.Path(folder) / "build"
            copy_tree(root)
            steps = [[CMAKE, "-S", str(root), "-B", str(build), "-G", "Ninja", "-DORVIK_BUILD_BENCH=OFF"],
                     [CMAKE, "--build", str(build), "--target", "orvik_contract"]]
            for step in steps:
                done = subprocess.run(step, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            before = generated_times(build)
            self.assertIn(build / "desktop" / "generated" / "desktop_events_fixture.cpp", before)
            self.assertIn(build / "desktop" / "generated" / "contract" / "command_table.cpp", before)
            # The description touched but not changed: its generator runs again, and so does the configure step.
            os.utime(root / "contract" / "contract.json")
            for step in reversed(steps):
                done = subprocess.run(step, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            after = generated_times(build)
            self.assertEqual({p.relative_to(build): t for p, t in after.items() if before.get(p) != t}, {})

    def test_a_missing_or_wrong_build_file_fails_the_configure_step(self):
        with concurrent.futures.ThreadPoolExecutor() as pool:
            whole = pool.submit(configure)
            broken = [(name, expected, pool.submit(configure, (path, text))) for name, path, text, expected in BROKEN]
            code, out = whole.result()
            self.assertEqual(code, 0, "the copy itself configures:\n" + out)
            for name, expected, run in broken:
                with self.subTest(name):
                    code, out = run.result()
                    self.assertNotEqual(code, 0, out)
                    self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()

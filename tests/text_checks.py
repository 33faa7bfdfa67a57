"""What the tests of the tree's text checks (scripts/check-*.py) share: a small tree written from a table
of files, and a check run on it."""
import pathlib
import subprocess
import sys

TREE = pathlib.Path(__file__).resolve().parents[1]


def run_check(script, root):
    """The check's exit status and output on the tree at `root`."""
    result = subprocess.run([sys.executable, str(script), str(root)], capture_output=True, text=True, check=False)
    return result.returncode, result.stdout


def write_tree(root, files):
    """Writes each file of `files` (its path under `root`: its text)."""
    for name, text in files.items():
        path = pathlib.Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

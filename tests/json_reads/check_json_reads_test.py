#!/usr/bin/env python3
"""The JSON-read check (scripts/check-json-reads.py) on small trees, and on this tree."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from text_checks import TREE, run_check, write_tree  # noqa: E402

SCRIPT = TREE / "scripts" / "check-json-reads.py"

# Files that read JSON as they may: core's reader itself, tests, comments,
# other types' parse, the reader's functions.
CLEAN = {
    "foundation/src/core/json_read.cpp": "Result<json> f(std::string_view t) { return json::parse(t); }\n",
    "desktop/src/update/semver.cpp": "auto v = SemVer::parse(text);\nauto u = url::Url::parse(text);\n",
    "desktop/src/commands/a.cpp": "// not json::parse(text) but:\nauto v = read_json(text);\n/* nor Json::parse(x) */\n",
    "desktop/tests/unit/a_test.cpp": "auto v = nlohmann::json::parse(text);\n",
    "services/agent/tests/b_test.cpp": "auto v = json::parse(text);\n",
    "bench/c.cpp": "auto v = nlohmann::json::parse(text);\n",
}

# name, the file added, its text, the fault the check must report
FAULTS = [
    ("a value read in the console", "desktop/src/app/port.h", "x;\nemit(nlohmann::json::parse(*text));\n",
     "desktop/src/app/port.h:2: calls nlohmann::json::parse"),
    ("a body read in a service", "services/agent/routes.cpp", "Json v = Json::parse(body, nullptr, false);\n",
     "services/agent/routes.cpp:1: calls Json::parse"),
    ("an ordered value checked by a tool", "desktop/tools/runner.cpp", "if (nlohmann::ordered_json::accept(t)) {}\n",
     "desktop/tools/runner.cpp:1: calls nlohmann::ordered_json::accept"),
    ("a handler of its own", "services/iv/src/socket.cpp", "json::sax_parse(text.begin(), text.end(), &mine);\n",
     "services/iv/src/socket.cpp:1: calls json::sax_parse"),
    ("a binary format", "desktop/src/commands/neural/frames.cpp", "auto v = nlohmann::json::from_cbor(bytes);\n",
     "desktop/src/commands/neural/frames.cpp:1: calls nlohmann::json::from_cbor"),
    ("a value read in the foundation", "foundation/src/net/reply.h", "auto v = json::parse(body);\n",
     "foundation/src/net/reply.h:1: calls json::parse"),
    ("a call over two lines", "desktop/src/backend/reply.cpp", "a;\nb;\nauto v = nlohmann::json::\n    parse(text);\n",
     "desktop/src/backend/reply.cpp:3: calls nlohmann::json::parse"),
    ("the type written whole", "services/http/x.cpp", "auto v = nlohmann::basic_json<>::parse(t);\n",
     "services/http/x.cpp:1: calls nlohmann::basic_json<>::parse"),
]


def run(root):
    return run_check(SCRIPT, root)


class CheckJsonReads(unittest.TestCase):
    def test_reads_of_the_readers_own_tests_and_other_types_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            write_tree(pathlib.Path(folder), CLEAN)
            self.assertEqual(run(folder), (0, ""))

    def test_each_other_read_is_reported_with_its_place(self):
        for name, file, text, fault in FAULTS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                write_tree(pathlib.Path(folder), {**CLEAN, file: text})
                status, out = run(folder)
                self.assertEqual(status, 1)
                self.assertEqual(out, fault + "; read JSON with core/json_read.h\n")

    def test_this_tree_reads_json_only_through_the_reader(self):
        self.assertEqual(run(TREE), (0, ""))


if __name__ == "__main__":
    unittest.main()

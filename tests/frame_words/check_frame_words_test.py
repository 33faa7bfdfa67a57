#!/usr/bin/env python3
"""The frame-word check (scripts/check-frame-words.py) on small trees with this tree's contract, and on this tree."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from text_checks import TREE, run_check, write_tree  # noqa: E402

SCRIPT = TREE / "scripts" / "check-frame-words.py"

# Files that name the words as they may: from the generated names, in
# comments, in tests and benchmarks, in generated code; texts that only look alike.
CLEAN = {
    "desktop/src/commands/interview/turn_events.cpp": "// ends at \"turn.done\"\nbool e = w == frames::turn::kDone;\n",
    "services/interview/src/service/turn_stream.cpp": "/* sends \"turn.thinking\" */ send(frames::turn::kThinking);\n",
    "services/interview/tests/service_test.cpp": "EXPECT_EQ(names.front(), \"turn.thinking\");\n",
    "web/interview/streams/asrStream.ts": "switch (e) { case FRAMES.asr.final: break; } // \"asr.final\"\n",
    "web/interview/streams/streams.test.ts": "emit({ event: \"asr.final\" });\n",
    "web/neural/model/reduce.bench.ts": "bench(\"turn.reduce\", run);\n",
    "web/bridge/generated/contract.ts": "export const FRAMES = { asr: { final: \"asr.final\" } };\n",
    "desktop/src/commands/speech/moss_session.cpp": "const char* a[] = {\"session.update\", \"mic_state\", \"http://x//y\"};\n",
}

# name, the file added, its text, the fault the check must report
FAULTS = [
    ("a closing word in the console", "desktop/src/commands/interview/turn_events.cpp",
     "bool e = w == \"turn.done\";\n", "desktop/src/commands/interview/turn_events.cpp:1: spells the frame word 'turn.done'"),
    ("a word that drifted", "desktop/src/commands/interview/turn_events.cpp",
     "x;\nbool e = w == \"turn.interupted\";\n",
     "desktop/src/commands/interview/turn_events.cpp:2: spells the frame word 'turn.interupted'"),
    ("a type the service sends", "services/interview/src/service/speech_sockets.cpp",
     "send(Json{{\"type\", \"chat_ended\"}});\n",
     "services/interview/src/service/speech_sockets.cpp:1: spells the frame word 'chat_ended'"),
    ("a prefix built by hand", "desktop/src/commands/speech/asr_stream.cpp", "return \"asr.\" + type;\n",
     "desktop/src/commands/speech/asr_stream.cpp:1: spells the frame word 'asr.'"),
    ("a case of the page", "web/interview/call/mossLive.ts", "switch (e) {\n  case 'moss.audio':\n}\n",
     "web/interview/call/mossLive.ts:2: spells the frame word 'moss.audio'"),
    ("an outside word the page reads", "web/interview/call/mossLive.ts", "if (e === `response.audio.done`) {}\n",
     "web/interview/call/mossLive.ts:1: spells the frame word 'response.audio.done'"),
]


def checked(files, checkout=False):
    """The check on a tree of `files` and this tree's contract, a git checkout or none."""
    with tempfile.TemporaryDirectory() as folder:
        shutil.copytree(TREE / "contract", pathlib.Path(folder) / "contract", ignore=shutil.ignore_patterns("__pycache__"))
        write_tree(folder, files)
        if checkout:
            subprocess.run(["git", "init", "-q", folder], check=True)
        return run_check(SCRIPT, folder)


class CheckFrameWords(unittest.TestCase):
    def test_each_spelling_is_reported_with_its_place_and_nothing_else(self):
        self.assertEqual(checked(CLEAN), (0, ""))
        for name, file, text, fault in FAULTS:
            with self.subTest(name):
                self.assertEqual(checked({**CLEAN, file: text}), (1, fault + "; name it from the contract\n"))

    def test_in_a_checkout_what_it_ignores_is_not_read(self):
        leftover = {".gitignore": "/web/test-results/\n", "web/test-results/assets/contract-x.js": 'a="turn.done"\n'}
        self.assertEqual(checked({**CLEAN, **leftover}, checkout=True), (0, ""))
        self.assertEqual(checked({**CLEAN, "web/lib/x.ts": 'a = "turn.done";\n'}, checkout=True),
                         (1, "web/lib/x.ts:1: spells the frame word 'turn.done'; name it from the contract\n"))

    def test_this_tree_spells_no_frame_word(self):
        self.assertEqual(run_check(SCRIPT, TREE), (0, ""))


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The frame-word check (scripts/check-frame-words.py) on small trees with this tree's contract, and on this tree."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve()
TREE = HERE.parents[2]
SCRIPT = TREE / "scripts" / "check-frame-words.py"

# Files that name the words as they may: from the generated names, in
# comments, in tests and benchmarks, in generated code; texts that only look alike.
CLEAN = {
    "desktop/src/commands/interview/turn_events.cpp": "// ends at \"turn.done\"\nbool e = w == frames::turn::kDone;\n",
    "services/interview/src/service/turn_stream.cpp": "/* sends \"turn.thinking\" */ send(frames::turn::kThinking);\n",
    "services/interview/tests/service_test.cpp": "EXPECT_EQ(names.front(), \"turn.thinking\");\n",
    "web/lib/interview/asrStream.ts": "switch (e) { case FRAMES.asr.final: break; } // \"asr.final\"\n",
    "web/lib/interview/streams.test.ts": "emit({ event: \"asr.final\" });\n",
    "web/lib/neural/reduce.bench.ts": "bench(\"turn.reduce\", run);\n",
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


def run(root):
    result = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True, check=False)
    return result.returncode, result.stdout


def write_tree(root, files):
    shutil.copytree(TREE / "contract", root / "contract", ignore=shutil.ignore_patterns("__pycache__"))
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class CheckFrameWords(unittest.TestCase):
    def test_generated_names_comments_tests_and_lookalikes_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            write_tree(pathlib.Path(folder), CLEAN)
            self.assertEqual(run(folder), (0, ""))

    def test_each_spelling_is_reported_with_its_place(self):
        for name, file, text, fault in FAULTS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                write_tree(pathlib.Path(folder), {**CLEAN, file: text})
                self.assertEqual(run(folder), (1, fault + "; name it from the contract\n"))

    def test_this_tree_spells_no_frame_word(self):
        self.assertEqual(run(TREE), (0, ""))


if __name__ == "__main__":
    unittest.main()

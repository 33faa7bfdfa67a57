#!/usr/bin/env python3
"""The build refuses a handler and a description that disagree.

Each case generates the native side from a copy of contract/contract.json
(changed or not) into a folder of its own and compiles one group's handlers
against it, with the flags the build uses; a described command whose handler
no layer defines is looked for as the linker would, among the symbols the
built layer libraries define. On the page's side, a copy of web/bridge with
its generated modules from a changed description goes through the page's
type check.

Usage: contract_check_test.py BUILD_DIR (the build tree holding compile_commands.json)
"""
import concurrent.futures
import copy
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve()
ROOT = HERE.parents[2]
GENERATOR = ROOT / "contract" / "generate.py"
DESCRIPTION = ROOT / "contract" / "contract.json"
HANDLERS = ROOT / "desktop" / "src" / "commands" / "notify" / "notify_commands.cpp"
# A file of the layer the command table is compiled into, which sees every group.
WIRING = ROOT / "desktop" / "src" / "startup" / "setup_steps.cpp"
WEB = ROOT / "web"
# Files of two programs that name the frames' words.
WORD_READERS = [ROOT / "services" / "interview" / "src" / "service" / "turn_stream.cpp",
                ROOT / "desktop" / "src" / "commands" / "speech" / "speech_kinds.cpp"]
# The stream machinery over every kind, a reader of one (neural), and a file of
# a family that reads streams, whose compile command sees the streams layer.
STREAM_MACHINERY = ROOT / "desktop" / "src" / "streams" / "streams.cpp"
STREAM_READER = ROOT / "desktop" / "src" / "commands" / "neural" / "neural_events.cpp"
STREAM_FAMILY = ROOT / "desktop" / "src" / "commands" / "neural" / "neural_streams.cpp"
BUILD = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ROOT / "build" / "default").resolve()


def compile_command(source):
    """The build's compile command of `source`, as a list, without its output."""
    for entry in json.loads((BUILD / "compile_commands.json").read_text()):
        if pathlib.Path(entry["file"]).resolve() == source.resolve():
            words = shlex.split(entry["command"])
            out = words.index("-o")
            del words[out:out + 2]
            words.remove("-c")
            words.remove(entry["file"])
            return words, entry["directory"]
    raise AssertionError(f"{source} is not in the build's compile commands")


def generate(folder, description):
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / "contract.json"
    path.write_text(json.dumps(description, ensure_ascii=False), encoding="utf-8")
    subprocess.run([sys.executable, str(GENERATOR), "cpp", str(folder / "gen"), "--description", str(path)], check=True)
    return folder / "gen"


def generate_words(folder, description):
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / "contract.json"
    path.write_text(json.dumps(description, ensure_ascii=False), encoding="utf-8")
    subprocess.run([sys.executable, str(GENERATOR), "words", str(folder / "words"), "--description", str(path)], check=True)
    return folder / "words"


def description_faults(description):
    """What the generator's check says of `description`."""
    with tempfile.TemporaryDirectory() as scratch:
        path = pathlib.Path(scratch) / "contract.json"
        path.write_text(json.dumps(description, ensure_ascii=False), encoding="utf-8")
        done = subprocess.run([sys.executable, str(GENERATOR), "check", "--description", str(path)],
                              capture_output=True, text=True)
        return done.returncode, done.stderr


def compiles(generated, source, extra=(), like=HANDLERS):
    """Compiler output when `source` fails to compile against the generated headers; None when it compiles."""
    words, directory = compile_command(like)
    # The case's generated headers come before the build's own.
    command = [words[0], "-I" + str(generated), *words[1:], *extra, "-fsyntax-only", str(source)]
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return None if done.returncode == 0 else done.stderr


def defined_handlers():
    """The handlers the built layer libraries define, as the linker sees them."""
    libraries = sorted(str(p) for p in (BUILD / "desktop" / "src").glob("liborvik_*.a"))
    assert libraries, "no layer library built"
    done = subprocess.run(["nm", "-C", "--defined-only", *libraries], capture_output=True, text=True, check=True)
    return {line.split(" ", 2)[2] for line in done.stdout.splitlines() if " T orvik::handlers::" in line}


def missing_handlers(generated):
    """The handlers the generated command table calls that no layer defines."""
    table = generated / "contract" / "command_table.cpp"
    with tempfile.TemporaryDirectory() as scratch:
        obj = pathlib.Path(scratch) / "table.o"
        words, directory = compile_command(WIRING)
        subprocess.run([words[0], "-I" + str(generated), *words[1:], "-c", str(table), "-o", str(obj)], cwd=directory,
                       check=True, capture_output=True)
        done = subprocess.run(["nm", "-C", "--undefined-only", str(obj)], capture_output=True, text=True, check=True)
    wanted = {line.split("U ", 1)[1] for line in done.stdout.splitlines() if "U orvik::handlers::" in line}
    return sorted(wanted - defined_handlers())


def page_type_check(description, reader=None):
    """The type checker's output when the page's bridge and streams (and `reader`, a module beside the streams)
    fail it over `description`; None when they pass."""
    # Inside web/, so the page's own packages and settings are found.
    folder = WEB / f".contract-check-{os.getpid()}"
    try:
        shutil.copytree(WEB / "bridge", folder / "bridge",
                        ignore=shutil.ignore_patterns("*.test.ts", "generated"))
        shutil.copytree(WEB / "lib" / "streams", folder / "lib" / "streams", ignore=shutil.ignore_patterns("*.test.ts"))
        if reader:
            (folder / "lib" / "streams" / "reader.ts").write_text(reader, encoding="utf-8")
        path = folder / "contract.json"
        path.write_text(json.dumps(description, ensure_ascii=False), encoding="utf-8")
        subprocess.run([sys.executable, str(GENERATOR), "ts", str(folder / "bridge" / "generated"), "--description", str(path)],
                       check=True)
        (folder / "tsconfig.json").write_text(json.dumps({"extends": "../tsconfig.json",
                                                          "include": ["bridge/*.ts", "lib/streams/*.ts"], "exclude": []}))
        done = subprocess.run(["node", str(WEB / "node_modules" / "typescript" / "bin" / "tsc"), "--noEmit", "-p",
                               str(folder / "tsconfig.json")], capture_output=True, text=True)
        return None if done.returncode == 0 else done.stdout + done.stderr
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def with_stream_kind(description, kind, handle_prefix=None):
    """`description` with one more stream kind, `kind`, of an event of its own."""
    description["events"].append({"id": "echoFrame", "name": "echo-frame", "payload": "R.SpeechFrame"})
    description["streams"]["echo"] = {"kind": kind, "event": "echoFrame", "onRemoval": "closeInput",
                                      "last": {"disconnected": "disconnected"}}
    if handle_prefix:
        description["streams"]["echo"]["handlePrefix"] = handle_prefix
    return description


# What a reader of the new kind does on each side.
ECHO_READER_CPP = """#include "contract/events.h"
#include "streams/stream_kinds.h"
#include "streams/streams.h"

namespace orvik {
static_assert(stream_kind(StreamKindId::EchoEvents).app_event == events::kEchoFrame);
static_assert(stream_kind(StreamKindId::EchoEvents).handle_prefix == "echo-");
static_assert(stream_kind(StreamKindId::EchoEvents).on_removal == OnRemoval::CloseInput);
std::shared_ptr<StreamRegistry> echo_streams(App& app) { return stream_registry(app, StreamKindId::EchoEvents); }
}  // namespace orvik
"""
ECHO_READER_TS = """import { STREAMS, tapStream } from "./streams";

export const handle: string | undefined = STREAMS.echoEvents.handleOf({ handleId: "echo-2" });
tapStream(STREAMS.echoEvents, () => undefined).known("echo-2");
"""


def notify_show(description):
    return next(c for c in description["commands"] if c["name"] == "notify_show")


class ContractCheck(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = pathlib.Path(self.scratch.name)
        self.description = json.loads(DESCRIPTION.read_text(encoding="utf-8"))

    def tearDown(self):
        self.scratch.cleanup()

    def test_the_handlers_and_their_description_agree(self):
        generated = generate(self.folder, self.description)
        self.assertIsNone(compiles(generated, HANDLERS))
        self.assertEqual(missing_handlers(generated), [])

    def test_a_changed_description_fails_the_handlers_build(self):
        def renamed(c):
            c["name"] = "notify_pop"

        def with_window(c):
            c["window"] = True

        def retyped(c):
            c["args"][0]["type"] = "u64"

        def without_arguments(c):
            del c["args"]

        cases = [
            (renamed, "notify_show"),
            (with_window, "notify_show"),
            (retyped, "title"),
            (without_arguments, "NotifyShowArgs"),
        ]
        generated = []
        for change, _ in cases:
            description = copy.deepcopy(self.description)
            change(notify_show(description))
            folder = self.folder / change.__name__
            folder.mkdir()
            generated.append(generate(folder, description))
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            failures = list(pool.map(lambda g: compiles(g, HANDLERS), generated))
        for (change, expected), failure in zip(cases, failures):
            with self.subTest(change.__name__):
                self.assertIsNotNone(failure)
                self.assertIn(expected, failure)

    def test_a_handler_of_another_signature_fails_its_build(self):
        generated = generate(self.folder, self.description)
        broken = self.folder / "notify_commands.cpp"
        text = HANDLERS.read_text(encoding="utf-8")
        self.assertIn("const contract::NotifyShowArgs& args", text)
        broken.write_text(text.replace("const contract::NotifyShowArgs& args", "const contract::DialogPickFileArgs& args"))
        failure = compiles(generated, broken, ["-I" + str(HANDLERS.parents[2])])
        self.assertIsNotNone(failure)
        self.assertIn("notify_show", failure)

    def test_a_described_command_without_a_handler_is_left_for_the_linker(self):
        description = copy.deepcopy(self.description)
        extra = copy.deepcopy(notify_show(description))
        extra["name"] = "notify_twice"
        description["commands"].append(extra)
        missing = missing_handlers(generate(self.folder, description))
        self.assertEqual(len(missing), 1)
        self.assertTrue(missing[0].startswith("orvik::handlers::notify_twice"), missing)


    def test_the_programs_name_the_frames_words_of_the_description(self):
        for reader in WORD_READERS:
            with self.subTest(reader.name):
                self.assertIsNone(compiles(generate_words(self.folder, self.description), reader, like=reader))
        description = copy.deepcopy(self.description)
        for kind in ("turn", "asr"):
            words = description["streams"][kind].setdefault("frames", {})
            description["streams"][kind]["frames"] = {k + "Gone": v for k, v in words.items()}
        description["streams"]["turn"]["closing"] = []
        description["streams"]["moss"]["last"] = {"gone": "disconnected"}
        generated = generate_words(self.folder / "changed", description)
        for reader, expected in zip(WORD_READERS, ["kInterrupted", "kDisconnected"]):
            with self.subTest(reader.name):
                failure = compiles(generated, reader, like=reader)
                self.assertIsNotNone(failure)
                self.assertIn(expected, failure)

    def test_a_new_stream_kind_is_its_entry_and_its_reader_on_both_sides(self):
        described = with_stream_kind(copy.deepcopy(self.description), "echoEvents", "echo-")
        generated = generate(self.folder / "new", described)
        self.assertIsNone(compiles(generated, STREAM_MACHINERY, like=STREAM_MACHINERY))
        reader = self.folder / "echo_reader.cpp"
        reader.write_text(ECHO_READER_CPP, encoding="utf-8")
        self.assertIsNone(compiles(generated, reader, like=STREAM_FAMILY))
        self.assertIsNone(page_type_check(described, ECHO_READER_TS))

        # A reader of a kind the description no longer names fails its build on each side.
        renamed = copy.deepcopy(self.description)
        renamed["streams"]["neural"]["kind"] = "neuralFeed"
        failure = compiles(generate(self.folder / "renamed", renamed), STREAM_READER, like=STREAM_READER)
        self.assertIsNotNone(failure)
        self.assertIn("NeuralEvents", failure)
        failure = page_type_check(self.description, ECHO_READER_TS)
        self.assertIsNotNone(failure)
        self.assertIn("echoEvents", failure)
        # A kind whose handle is a number gives the page's reader numbers.
        failure = page_type_check(with_stream_kind(copy.deepcopy(self.description), "echoEvents"), ECHO_READER_TS)
        self.assertIsNotNone(failure)
        self.assertIn("reader.ts", failure)

    def test_a_stream_or_shell_description_at_fault_is_refused(self):
        def unknown_event(d):
            d["streams"]["turn"]["event"] = "turnFrames"

        def no_last(d):
            del d["streams"]["asr"]["last"]

        def closing_no_frame(d):
            d["streams"]["turn"]["closing"].append("finished")

        def read_twice(d):
            d["streams"]["asr"]["made"] = {"partialAgain": "partial"}

        def no_word(d):
            d["streams"]["moss"]["outside"]["error"] = "Error!"

        def no_kind(d):
            del d["streams"]["moss"]["kind"]

        def kind_twice(d):
            d["streams"]["moss"]["kind"] = "speechRecognition"

        def unknown_removal(d):
            d["streams"]["turn"]["onRemoval"] = "forget"

        def no_handle_word(d):
            d["streams"]["neural"]["handlePrefix"] = "sse"

        def granted_twice(d):
            d["shellCalls"]["grants"]["dialog"].append("open")

        def no_plugin_name(d):
            d["shellCalls"]["grants"]["Dialog"] = ["open"]

        def no_prefix(d):
            d["shellCalls"]["prefix"] = ""

        cases = [
            (unknown_event, "stream turn: its event is no event of the description"),
            (no_last, "stream asr: no last event"),
            (closing_no_frame, "stream turn: closing 'finished' is none of its frames"),
            (read_twice, "stream asr: the page reads asr.partial twice"),
            (no_word, "stream moss: error is no word"),
            (no_kind, "stream moss: its kind is no name"),
            (kind_twice, "stream moss: the kind speechRecognition is described twice"),
            (unknown_removal, "stream turn: onRemoval is one of abortReader, closeInput"),
            (no_handle_word, "stream neural: handlePrefix is a word and a dash"),
            (granted_twice, 'shell plugin dialog: its grants are a list of distinct commands, or "*"'),
            (no_plugin_name, "shell plugin 'Dialog': not a plugin name"),
            (no_prefix, "shellCalls: a prefix and the grants of each plugin"),
        ]
        self.assertEqual(description_faults(self.description), (0, ""))
        for change, fault in cases:
            with self.subTest(change.__name__):
                description = copy.deepcopy(self.description)
                change(description)
                self.assertEqual(description_faults(description), (1, f"contract.json: {fault}\n"))

    def test_the_page_bridge_and_mock_follow_the_description(self):
        self.assertIsNone(page_type_check(self.description))
        description = copy.deepcopy(self.description)
        extra = copy.deepcopy(notify_show(description))
        extra["name"] = "notify_twice"
        description["commands"].append(extra)
        failure = page_type_check(description)
        self.assertIsNotNone(failure)
        self.assertIn("mockBridge.ts", failure)
        self.assertIn("notify_twice", failure)


if __name__ == "__main__":
    unittest.main()

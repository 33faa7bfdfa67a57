// The page's stream readers name the frames they read by the contract's
// words alone: each case of a reader's switch is one of its kind's words,
// and no reader spells a word of the contract by hand.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { FRAMES } from "../../bridge/generated/contract";

type Kind = keyof typeof FRAMES;

const READERS: { file: string; kind: Kind }[] = [
  { file: "interview/streams/turnStream.ts", kind: "turn" },
  { file: "interview/streams/asrStream.ts", kind: "asr" },
  { file: "interview/call/duplexVoice.ts", kind: "asr" },
  { file: "interview/call/mossLive.ts", kind: "moss" },
  { file: "neural/tab/neuralRun.ts", kind: "neural" },
];

const source = (file: string) => readFileSync(new URL(`../../${file}`, import.meta.url), "utf8");

/** The labels of the file's `case` clauses, as written. */
const caseLabels = (text: string) => [...text.matchAll(/\bcase\s+([^:]+):/g)].map((m) => m[1].trim());

/** The file's quoted texts ("…", '…' or `…` without substitutions). */
const quoted = (text: string) => [...text.matchAll(/(["'`])((?:(?!\1)[^\\\n$]|\\.)*)\1/g)].map((m) => m[2]);

// A word with a dot or an underscore in it cannot be an ordinary text of the page.
const SPELLED = new Set(
  Object.values(FRAMES)
    .flatMap((words) => Object.values(words) as string[])
    .filter((word) => /[._]/.test(word)),
);

function readerFaults(text: string, kind: Kind): string[] {
  const faults: string[] = [];
  const words = FRAMES[kind] as Record<string, string>;
  for (const label of caseLabels(text)) {
    const named = /^FRAMES\.(\w+)\.(\w+)$/.exec(label);
    if (!named || named[1] !== kind || !(named[2] in words)) faults.push(`case ${label} is no word of FRAMES.${kind}`);
  }
  for (const spelled of quoted(text)) if (SPELLED.has(spelled)) faults.push(`"${spelled}" is a contract word spelled by hand`);
  if (!/\b(FRAMES|LAST)\.\w+/.test(text)) faults.push("names no contract word");
  return faults;
}

describe("the page's stream readers", () => {
  it.each(READERS)("$file names only the words of FRAMES.$kind", ({ file, kind }) => {
    expect(readerFaults(source(file), kind)).toEqual([]);
  });

  it.each([
    [
      "a case spelled by hand",
      'switch (e) { case "turn.done": break; } FRAMES.turn.done',
      "turn",
      ['case "turn.done" is no word of FRAMES.turn', '"turn.done" is a contract word spelled by hand'],
    ],
    ["a word of another kind", "switch (e) { case FRAMES.asr.final: break; }", "turn", ["case FRAMES.asr.final is no word of FRAMES.turn"]],
    ["a word the contract lacks", "switch (e) { case FRAMES.turn.finished: break; }", "turn", ["case FRAMES.turn.finished is no word of FRAMES.turn"]],
    ["a comparison spelled by hand", 'if (e === "moss.audio") LAST.moss', "moss", ['"moss.audio" is a contract word spelled by hand']],
    ["no contract word at all", 'if (e === "x") {}', "asr", ["names no contract word"]],
  ] as [string, string, Kind, string[]][])("refuses %s", (_, text, kind, faults) => {
    expect(readerFaults(text, kind)).toEqual(faults);
  });
});

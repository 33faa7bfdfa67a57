// The generated score: three tracks per mode, each a tempo, a key, a chord
// cycle, an arpeggio pattern, a style and voice levels. No audio file is used.
import type { WarRoomModeKey } from "../modes";

export type TrackStyle = "ambient" | "pulse" | "techno" | "synthwave" | "cinematic" | "oriental";

export interface WarTrack {
  id: string;
  name: string;
  style: TrackStyle;
  bpm: number;
  /** MIDI note number */
  root: number;
  /** semitone offsets from the root */
  scale: readonly number[];
  /** chords as lists of scale degrees */
  chords: readonly (readonly number[])[];
  /** indexes into the current chord */
  arp: readonly number[];
  leadWave: OscillatorType;
  padLevel: number;
  arpLevel: number;
  bassLevel: number;
  drumLevel: number;
  noise: boolean;
}

export const SCALES = {
  minor: [0, 2, 3, 5, 7, 8, 10],
  dorian: [0, 2, 3, 5, 7, 9, 10],
  minorPenta: [0, 3, 5, 7, 10],
  majorPenta: [0, 2, 4, 7, 9],
  phrygian: [0, 1, 3, 5, 7, 8, 10],
  lydian: [0, 2, 4, 6, 7, 9, 11],
} as const;

type Row = [
  id: string,
  name: string,
  style: TrackStyle,
  bpm: number,
  root: number,
  scale: keyof typeof SCALES,
  chords: string,
  arp: string,
  lead: OscillatorType,
  other?: Partial<Pick<WarTrack, "padLevel" | "arpLevel" | "drumLevel" | "noise">>,
];

const degrees = (text: string) => text.trim().split(/\s+/).map(Number);

function track([id, name, style, bpm, root, scale, chords, arp, leadWave, other = {}]: Row): WarTrack {
  return {
    id,
    name,
    style,
    bpm,
    root,
    scale: SCALES[scale],
    chords: chords.split("/").map(degrees),
    arp: degrees(arp),
    leadWave,
    padLevel: 0.5,
    arpLevel: 0.4,
    bassLevel: 0.35,
    drumLevel: 0.5,
    noise: false,
    ...other,
  };
}

const ROWS: Readonly<Record<WarRoomModeKey, readonly [Row, Row, Row]>> = {
  flat: [
    ["flat-1", "楼板之间", "cinematic", 72, 50, "minor", "0 2 4 / 3 5 0 / 4 6 1 / 2 4 6", "0 2 4 2", "triangle", { drumLevel: 0.25 }],
    ["flat-2", "组织进行曲", "synthwave", 108, 50, "minor", "0 2 4 / 5 0 2 / 3 5 0 / 4 6 1", "0 4 2 6", "square"],
    ["flat-3", "传导之光", "ambient", 60, 52, "lydian", "0 2 4 6 / 1 3 5 / 3 5 0", "0 3 1 4", "sine", { arpLevel: 0.3, noise: true }],
  ],
  ring: [
    ["ring-1", "星环巡游", "ambient", 58, 50, "lydian", "0 2 4 / 3 5 1 / 4 6 2", "0 2 4 6", "sine", { noise: true }],
    ["ring-2", "中枢脉动", "pulse", 96, 45, "minor", "0 2 4 / 5 0 2", "0 4 2", "triangle", { drumLevel: 0.3 }],
    ["ring-3", "突触之光", "cinematic", 76, 48, "dorian", "0 2 4 / 1 3 5 / 4 6 1 / 3 5 0", "0 3 5 3", "triangle"],
  ],
  neural: [
    ["neural-g-1", "星云突触", "ambient", 56, 50, "lydian", "0 2 4 6 / 3 5 1 / 4 6 2", "0 2 4 6", "sine", { arpLevel: 0.32, noise: true }],
    ["neural-g-2", "神经潮汐", "pulse", 98, 45, "minor", "0 2 4 / 5 0 2 / 3 5 0", "0 4 2 5", "triangle", { drumLevel: 0.32 }],
    ["neural-g-3", "万念归一", "cinematic", 78, 48, "dorian", "0 2 4 / 1 3 5 / 4 6 1 / 3 5 0", "0 3 5 6", "triangle", { padLevel: 0.6 }],
  ],
  forge: [
    ["forge-1", "熔核", "techno", 124, 45, "phrygian", "0 2 4 / 1 3 5", "0 2 1 4", "sawtooth"],
    ["forge-2", "锻造节奏", "techno", 128, 43, "minor", "0 2 4 / 4 6 1", "0 3 2 4", "square"],
    ["forge-3", "黑洞引力", "pulse", 100, 41, "phrygian", "0 1 3 / 4 5 0", "0 1", "sawtooth", { drumLevel: 0.65, noise: true }],
  ],
  nebula: [
    ["nebula-1", "旋臂", "ambient", 56, 53, "majorPenta", "0 1 3 / 2 4 0", "0 2 1 3", "sine", { noise: true }],
    ["nebula-2", "星尘摇篮", "ambient", 52, 50, "minor", "0 2 4 / 3 5 0", "0 4", "triangle", { arpLevel: 0.25, noise: true }],
    ["nebula-3", "星云漫步", "synthwave", 92, 52, "dorian", "0 2 4 / 3 5 1", "0 2 4 3", "triangle", { drumLevel: 0.3 }],
  ],
  orbit: [
    ["orbit-1", "开普勒", "cinematic", 84, 48, "minor", "0 2 4 / 5 0 2 / 3 5 0 / 4 6 1", "0 2 4 6", "triangle"],
    ["orbit-2", "引力圆舞", "synthwave", 104, 50, "dorian", "0 2 4 / 4 6 1", "0 4 2 5", "square"],
    ["orbit-3", "远日点", "ambient", 54, 55, "lydian", "0 2 4 6 / 2 4 6 0", "0 4 2", "sine", { noise: true }],
  ],
  grid: [
    ["grid-1", "霓虹疾驰", "synthwave", 118, 45, "minor", "0 2 4 / 5 0 2 / 3 5 0 / 4 6 1", "0 2 4 2", "sawtooth"],
    ["grid-2", "光路", "pulse", 112, 47, "minorPenta", "0 2 4 / 3 4 0", "0 2 4", "square"],
    ["grid-3", "赛博夜行", "techno", 122, 43, "dorian", "0 2 4 / 3 5 0", "0 4 3 2", "sawtooth"],
  ],
  ion: [
    ["ion-1", "决策电流", "techno", 126, 45, "minor", "0 2 4 / 1 3 5", "0 2 4 1", "square"],
    ["ion-2", "离子风暴", "techno", 132, 43, "phrygian", "0 1 3 / 4 5 0", "0 1 3 1", "sawtooth", { drumLevel: 0.6 }],
    ["ion-3", "闸门脉冲", "pulse", 104, 48, "minor", "0 2 4 / 3 5 0", "0 4", "square", { drumLevel: 0.35 }],
  ],
  radar: [
    ["radar-1", "回波", "pulse", 92, 45, "minorPenta", "0 2 4 / 3 4 0", "0 2", "sine", { noise: true, drumLevel: 0.3 }],
    ["radar-2", "巡扫", "techno", 116, 41, "minor", "0 2 4 / 5 0 2", "0 3 2", "triangle"],
    ["radar-3", "目标锁定", "cinematic", 88, 43, "minor", "0 2 4 / 4 6 1", "0 4 6", "triangle", { drumLevel: 0.45 }],
  ],
  matrix: [
    ["matrix-1", "数字雨", "pulse", 108, 40, "minorPenta", "0 2 4 / 3 4 0", "0 2 4 2", "square", { noise: true }],
    ["matrix-2", "源代码", "techno", 120, 40, "minor", "0 2 4 / 1 3 5", "0 1 2 1", "sawtooth"],
    ["matrix-3", "墨菲丝", "ambient", 62, 45, "minor", "0 2 4 / 3 5 0", "0 5 3", "sine", { arpLevel: 0.3, noise: true }],
  ],
  hive: [
    ["hive-1", "蜂群", "pulse", 100, 50, "majorPenta", "0 1 2 / 2 3 0", "0 1 2 1", "triangle"],
    ["hive-2", "巢房节奏", "synthwave", 106, 48, "majorPenta", "0 1 2 / 3 4 1", "0 2 3 2", "square", { drumLevel: 0.4 }],
    ["hive-3", "酿蜜时分", "oriental", 84, 52, "majorPenta", "0 1 3 / 2 4 0", "0 3 1 4", "triangle", { drumLevel: 0.2 }],
  ],
  waterfall: [
    ["waterfall-1", "倾泻", "ambient", 60, 48, "majorPenta", "0 1 3 / 2 4 1", "0 1 3 4", "sine", { noise: true }],
    ["waterfall-2", "水力", "synthwave", 102, 45, "dorian", "0 2 4 / 3 5 1", "0 3 2 4", "triangle", { drumLevel: 0.35 }],
    ["waterfall-3", "清流", "oriental", 88, 50, "minorPenta", "0 2 3 / 3 4 0", "0 2 3 2", "triangle", { drumLevel: 0.22 }],
  ],
};

export const WAR_TRACKS: Readonly<Record<WarRoomModeKey, readonly WarTrack[]>> = Object.fromEntries(
  Object.entries(ROWS).map(([mode, rows]) => [mode, rows.map(track)]),
) as unknown as Record<WarRoomModeKey, readonly WarTrack[]>;

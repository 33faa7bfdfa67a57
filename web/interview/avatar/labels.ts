// The words the stage's chips show for the session's status and the reply's emotion.

export type SessionStatus = "idle" | "listening" | "thinking" | "speaking";

export const STATUS_LABELS: Readonly<Record<SessionStatus, string>> = {
  idle: "未开始",
  listening: "倾听中",
  thinking: "思考中",
  speaking: "说话中",
};

const EMOTION_LABELS: Readonly<Record<string, string>> = {
  neutral: "平静",
  joy: "开心",
  curious: "好奇",
  thinking: "琢磨中",
  affirming: "认同",
  concerned: "关切",
  surprised: "意外",
};

/** An emotion's label; one the vocabulary lacks shows as its own name. */
export function emotionLabel(emotion?: string | null): string {
  if (!emotion) return EMOTION_LABELS.neutral;
  return Object.hasOwn(EMOTION_LABELS, emotion) ? EMOTION_LABELS[emotion] : emotion;
}

// What the capability panel's sections do: switch the policy mode, run the
// evaluation smoke, download an artifact, the audit or the report; each ends
// in the panel's note.
import { useState, type Dispatch, type SetStateAction } from "react";
import { errorText } from "../bridge/errors";
import { outcomeNote, saveDownload } from "../lib/download/saveDownload";
import { okJson, okReply } from "./client";
import type { Loaded, Rec } from "./capsLoaded";
import type { CapsAgent } from "./useCapsSections";

const SMOKE_LIMIT_MS = 120_000;

export function useCapsActions({ bridge, client, live }: CapsAgent, setLoaded: Dispatch<SetStateAction<Loaded>>) {
  const [smoking, setSmoking] = useState(false);
  const [note, setNote] = useState("");

  const switchPolicy = async (mode: string) => {
    try {
      const reply = (await okJson(await client.fetch(bridge, "/api/policy", { method: "POST", json: { mode } }))) as Rec;
      if (!live.current) return;
      const now = typeof reply?.mode === "string" ? reply.mode : mode;
      setLoaded((l) => ({ ...l, policy: { mode: now, modes: Array.isArray(l.policy?.modes) ? l.policy.modes : [] } }));
      setNote(`能力红线已切换为 ${now}`);
    } catch (err) {
      if (live.current) setNote(`切换失败：${errorText(err)}`);
    }
  };

  const smoke = async () => {
    setNote("");
    setSmoking(true);
    try {
      const result = await okJson(await client.fetch(bridge, "/api/eval/smoke", {}, SMOKE_LIMIT_MS));
      if (!live.current) return;
      setLoaded((l) => ({ ...l, eval: result }));
      setNote("评估冒烟已完成");
    } catch (err) {
      if (live.current) setNote(`评估冒烟失败：${errorText(err)}`);
    } finally {
      if (live.current) setSmoking(false);
    }
  };

  const download = async (path: string, name: string) => {
    try {
      const blob = await okReply(await client.fetch(bridge, path)).blob();
      if (!live.current) return;
      const saved = outcomeNote(await saveDownload(blob, name));
      if (live.current && saved) setNote(saved);
    } catch (err) {
      if (live.current) setNote(`下载失败：${errorText(err)}`);
    }
  };

  return { smoking, note, setNote, switchPolicy, smoke, download };
}

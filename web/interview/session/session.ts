// One requirements interview: its session, turns (turns.ts), the replies'
// sound (replyPlayback.ts) and subtitle lines (replySubtitles.ts), cards,
// readiness and plan, in one state (sessionState.ts). Every step that awaits
// compares the generation it began with, so a reply that arrives after a
// newer send, a new session, a start-over or the page's leaving is dropped.
// The interview outlives the page that shows it (kept.ts): a page that goes
// away only silences it, and one that comes back, or a reloaded one, reads
// what it missed from the service; a new start of the console offers it back
// (keptId.ts).
import { errorText } from "../../bridge/errors";
import { findDeskhost } from "../../bridge/deskhost";
import { downloadOutcome, outcomeNote, saveDownload, saveFailedSentence, type DownloadOutcome } from "../../lib/download/saveDownload";
import { toIviError } from "../../lib/interview/errors";
import { ivCreateSession, ivDeleteSession, ivExportPlan, ivGetSession, ivInterrupt, ivKickoff, ivPatchCard, ivRequestPlan } from "../../lib/interview/routes";
import type { CardPatch, Plan, PlanBlocked, Readiness, SessionSnapshot } from "../../lib/interview/types";
import { keepSessionId, keptSessionId } from "./keptId";
import { NOTICE_NO_SOUND, ReplyPlayback } from "./replyPlayback";
import { ReplySubtitles } from "./replySubtitles";
import { keepSaveInFlight, saveInFlight } from "./saveInFlight";
import { mergeCards, nextMessageId, NOT_SPEAKING, REQUIRED_SLOTS, SAVE_RETRY_LABEL, SessionStore, type Message, type SessionBridge, type SessionState } from "./sessionState";
import { parseSubtitle, type SubtitleLine } from "./subtitles";
import { Turns } from "./turns";

export type { SessionBridge, SessionState } from "./sessionState";
export { NOTICE_STREAM_CUT, NOTICE_TURN_FAILED } from "./streamedReply";
export { NOTICE_NO_SOUND } from "./replyPlayback";

export const AVATAR_STORAGE_KEY = "iv_avatar_id";
export { SESSION_STORAGE_KEY } from "./keptId";

/** The messages of a conversation the service kept. */
function messagesOf(back: SessionSnapshot): Message[] {
  return (back.messages ?? []).map((line) => {
    const role = line.role === "user" ? "user" : "assistant";
    const message: Message = { id: nextMessageId(role), role, text: line.text ?? "" };
    if (role === "assistant" && line.emotion) message.emotion = line.emotion;
    return message;
  });
}

/** How many answers a kept conversation holds. */
function answersIn(back: SessionSnapshot): number {
  return (back.messages ?? []).filter((line) => line.role === "user").length;
}

/** A save of the exported plan that the desktop could not finish, with the shell's text. */
class SaveFailed extends Error {}

/** What the person is told of an exported plan: where their file went (the service's own copy is no business of theirs). */
function exportedNote(outcome: DownloadOutcome): string {
  if (outcome.result === "saved") return `方案已导出——${outcomeNote(outcome)}`;
  return outcomeNote(outcome) ?? "方案已导出，交给浏览器下载";
}

/** The required slots, and how many of them are no longer missing; before any readiness none are done. */
export function requiredProgress(readiness: Readiness | null): { done: number; total: number } {
  const required = readiness?.required ?? REQUIRED_SLOTS;
  const missing = readiness?.missing ?? required;
  return { done: required.filter((slot) => !missing.includes(slot)).length, total: required.length };
}

export class InterviewSession {
  private readonly store = new SessionStore(() => this.startAfresh());
  private readonly playback = new ReplyPlayback();
  private readonly subtitles = new ReplySubtitles(this.store);
  private readonly turns: Turns;
  private generation = 0;
  /** Advanced by a start-over only: an interview opened before it is nobody's. */
  private epoch = 0;
  /** Counts the sends: a send that waited sees whether a newer one came. */
  private sends = 0;
  /** Settles once the latest send's words are with the service (or never will be). */
  private delivering: Promise<void> = Promise.resolve();
  /** The opening of a session under way. */
  private opening: Promise<void> | undefined;
  /** The page went away while a step was under way, so what it missed is read back when one comes. */
  private missed = false;
  /** The name of the persona on the stage, which the interviewer introduces itself by. */
  private assistantName: string | undefined;

  constructor(private readonly bridge: SessionBridge) {
    // the page's storage follows the open interview, for a reload or the next start to take it back
    let kept = this.store.get().sessionId;
    this.store.subscribe(() => {
      const { sessionId } = this.store.get();
      if (sessionId === kept) return;
      kept = sessionId;
      keepSessionId(sessionId);
    });
    this.tellSaveLeftInFlight();
    this.turns = new Turns({
      bridge,
      store: this.store,
      playback: this.playback,
      subtitles: this.subtitles,
      speakWhole: this.speakWhole,
      sendAgain: (text) => {
        this.unsay(text);
        void this.send(text);
      },
    });
  }

  readonly subscribe = this.store.subscribe;

  readonly getState = (): SessionState => this.store.get();

  /** Whether `sessionId` is still the open interview: a reply for one that ended changes nothing. */
  private isOpen(sessionId: string): boolean {
    return this.store.get().sessionId === sessionId;
  }

  private staleTest(): () => boolean {
    const mine = this.generation;
    return () => this.generation !== mine;
  }

  readonly setVoiceId = (voiceId: string | null): void => this.store.set({ voiceId: voiceId || null });
  readonly setAssistantName = (name: string): void => {
    this.assistantName = name || undefined;
  };
  readonly dismissNotice = (): void => this.store.set({ notice: null });
  readonly dismissError = (): void => this.store.set({ error: null });

  /** Plays a whole reply's clip and speaks its lines along, unless `stale` says a newer step took over meanwhile. */
  private readonly speakWhole = async (audio: string | undefined, lines: SubtitleLine[], messageId: string, stale: () => boolean): Promise<void> => {
    const clip = await this.playback.playClip(audio);
    if (audio && !clip) this.store.set({ notice: NOTICE_NO_SOUND });
    if (stale()) {
      clip?.cancel();
      return;
    }
    this.playback.holdClip(clip);
    this.subtitles.speakWhole(lines, messageId, "listening", clip);
  };

  private stopWholeSpeaking(): void {
    this.subtitles.stopWhole();
    this.playback.stopClip();
  }

  private stopStreamedSpeaking(): void {
    this.subtitles.stopStreamed();
    this.playback.stopStream();
    this.turns.abort();
  }

  // --- actions ---

  readonly start = (): Promise<void> => {
    if (this.store.get().sessionId) return Promise.resolve();
    this.playback.wake();
    this.opening ??= this.open().finally(() => {
      this.opening = undefined;
    });
    return this.opening;
  };

  private async open(): Promise<void> {
    const { store } = this;
    this.generation += 1;
    const stale = this.staleTest();
    const epoch = this.epoch;
    store.set({ error: null, notice: null, status: "thinking" });
    try {
      const reply = await ivCreateSession(this.bridge, this.assistantName);
      if (this.epoch !== epoch) {
        // started over meanwhile: nobody comes back to this one
        if (reply.session_id) void ivDeleteSession(this.bridge, reply.session_id).catch(() => undefined);
        return;
      }
      const lines = parseSubtitle(reply.subtitle);
      const message: Message = {
        id: nextMessageId("assistant"),
        role: "assistant",
        text: reply.reply ?? "",
        emotion: reply.emotion,
        subtitle: lines,
      };
      // nothing of an interview the service lost carries into the new one
      store.set({
        sessionId: reply.session_id ?? null,
        phase: reply.phase ?? "",
        finished: false,
        messages: [message],
        cards: [],
        readiness: null,
        plan: null,
        recognitionLanguage: reply.recognition_language ?? null,
      });
      // the page went away meanwhile: the interview is kept, and silent
      if (stale()) return store.set({ status: "listening" });
      await this.speakWhole(reply.audio_base64, lines, message.id, stale);
    } catch (err) {
      if (!stale()) store.fail("start", err, () => void this.start());
      else store.set({ status: "idle" });
    }
  }

  /**
   * A page shows the interview: after a reload the one this page had open
   * comes back from the service, after a new start the one open before it is
   * offered back, and after the page was away while a step was under way,
   * what that step would have shown.
   */
  readonly attach = (): void => {
    const { sessionId, resumable, readingBack } = this.store.get();
    if (sessionId === null) {
      const kept = this.opening || resumable || readingBack ? null : keptSessionId();
      if (kept?.from === "reload") void this.readBack(kept.id);
      else if (kept) void this.offerBack(kept.id);
    } else if (this.missed) {
      void this.readBack(sessionId);
    }
  };

  /** The interview of an earlier start, offered back once the service says it still holds it. */
  private async offerBack(sessionId: string): Promise<void> {
    const { store } = this;
    this.generation += 1;
    const stale = this.staleTest();
    store.set({ readingBack: true });
    try {
      const back = await ivGetSession(this.bridge, sessionId);
      if (stale()) return;
      store.set({ readingBack: false, resumable: { sessionId, answered: answersIn(back) } });
    } catch (err) {
      if (stale()) return;
      const e = toIviError(err);
      if (e.kind !== "not_found") return store.set({ readingBack: false, resumable: { sessionId, answered: null } });
      keepSessionId(null);
      store.lose("start", e.detail);
    }
  }

  /** 继续上次的访谈: the offered interview, as the service holds it. */
  readonly resume = (): void => {
    const offered = this.store.get().resumable;
    if (!offered) return;
    this.store.set({ resumable: null });
    void this.readBack(offered.sessionId);
  };

  /** 开始新访谈 instead: the offered interview ends, in the service too, and a new one opens. */
  readonly declineResume = (): Promise<void> => {
    const offered = this.store.get().resumable;
    if (!offered) return this.start();
    this.store.set({ resumable: null });
    keepSessionId(null);
    void ivDeleteSession(this.bridge, offered.sessionId).catch(() => undefined);
    return this.start();
  };

  /** The page went away: nothing it started keeps running or sounding; the interview stays open. */
  readonly detach = (): void => {
    const status = this.store.get().status;
    this.missed = status === "thinking" || status === "speaking";
    this.generation += 1;
    // a read back cut off here is made again by the next page
    this.store.set({ readingBack: false });
    this.stopWholeSpeaking();
    this.stopStreamedSpeaking();
    if (this.store.get().sessionId) this.store.set({ ...NOT_SPEAKING, status: "listening" });
  };

  /** The interview as the service holds it: what was said, the cards, the readiness and the plan. */
  private async readBack(sessionId: string): Promise<void> {
    const { store } = this;
    this.missed = false;
    this.generation += 1;
    const stale = this.staleTest();
    store.set({ sessionId, status: "thinking", error: null, readingBack: true });
    try {
      // what was sent before the page left is part of what comes back
      await this.delivering;
      const back = await ivGetSession(this.bridge, sessionId);
      if (stale()) return;
      store.set({
        readingBack: false,
        status: "listening",
        phase: back.phase ?? "",
        finished: back.finished === true,
        messages: messagesOf(back),
        cards: back.cards ?? [],
        readiness: back.readiness ?? null,
        plan: back.plan ?? null,
        planFresh: back.plan !== undefined,
        recognitionLanguage: back.recognition_language ?? null,
      });
    } catch (err) {
      if (stale()) return;
      const e = toIviError(err);
      if (e.kind === "not_found") {
        store.lose("start", e.detail);
      } else {
        this.missed = true;
        store.set({
          readingBack: false,
          status: "listening",
          error: { kind: e.kind, message: `${e.kind}: ${e.detail}`, scope: "start", retry: () => void this.readBack(sessionId) },
        });
      }
    }
  }

  readonly send = async (text: string): Promise<void> => {
    const { store } = this;
    const said = text.trim();
    const sessionId = store.get().sessionId;
    if (!said || !sessionId) return;
    this.playback.wake();
    const status = store.get().status;
    const busy = status === "speaking" || status === "thinking";
    const played = this.playback.streamedMs;
    this.stopWholeSpeaking();
    this.stopStreamedSpeaking();
    // the new turn waits for the interruption: sent side by side, an interruption
    // that reached the service second would cut off the new turn instead of the old one
    const interrupted = busy ? ivInterrupt(this.bridge, sessionId, played).catch(() => undefined) : undefined;
    this.generation += 1;
    const stale = this.staleTest();
    const mine = ++this.sends;
    const epoch = this.epoch;
    let delivered = () => undefined as void;
    this.delivering = new Promise<void>((resolve) => (delivered = resolve));
    const user: Message = { id: nextMessageId("user"), role: "user", text: said };
    store.set({ error: null, notice: null, messages: [...store.get().messages, user], ...NOT_SPEAKING, status: "thinking" });
    try {
      await interrupted;
      // the words go out even when the page left meanwhile, only their reply is not shown;
      // a newer send or a start-over takes their place
      const superseded = () => this.sends !== mine || this.epoch !== epoch;
      if (superseded()) return;
      await this.turns.take(sessionId, said, { stale, superseded, delivered });
    } finally {
      delivered();
    }
  };

  readonly patchCard = async (slot: string, patch: CardPatch): Promise<void> => {
    const { store } = this;
    const sessionId = store.get().sessionId;
    if (!sessionId) return;
    const before = store.get().cards;
    try {
      const reply = await ivPatchCard(this.bridge, sessionId, slot, patch);
      if (!this.isOpen(sessionId)) return;
      const patchState: Partial<SessionState> = { error: null };
      if (reply.card) patchState.cards = mergeCards(store.get().cards, [reply.card]);
      if (reply.card) patchState.planFresh = false;
      if (reply.readiness) patchState.readiness = reply.readiness;
      store.set(patchState);
    } catch (err) {
      if (!this.isOpen(sessionId)) return;
      const e = toIviError(err);
      if (e.kind === "not_found") return store.lose("card", e.detail);
      store.set({ cards: before, error: { kind: e.kind, message: e.detail, scope: "card", retry: () => void this.patchCard(slot, patch) } });
    }
  };

  readonly generatePlan = async (): Promise<void> => {
    const { store } = this;
    const sessionId = store.get().sessionId;
    if (!sessionId) return;
    store.set({ busyPlan: true, error: null });
    try {
      const reply = await ivRequestPlan(this.bridge, sessionId);
      if (!this.isOpen(sessionId)) return;
      if (typeof reply === "object" && reply !== null && "blocked" in reply) {
        const blocked = reply as PlanBlocked;
        const missing = blocked.missing ?? [];
        const conflicts = blocked.conflicts ?? [];
        const message = `方案还差几块拼图：${missing.length > 0 ? missing.join("、") : "无"}` + (conflicts.length > 0 ? `；矛盾：${conflicts.join("、")}` : "");
        store.set({ error: { kind: "invalid", message, scope: "plan", retry: () => void this.generatePlan() } });
      } else {
        store.set({ plan: reply as Plan, planFresh: true });
      }
    } catch (err) {
      if (this.isOpen(sessionId)) store.fail("plan", err, () => void this.generatePlan());
    } finally {
      store.set({ busyPlan: false });
    }
  };

  readonly kickoff = async (): Promise<string | undefined> => {
    const { store } = this;
    const sessionId = store.get().sessionId;
    if (!sessionId || !store.get().plan) return undefined;
    store.set({ busyKickoff: true, error: null });
    try {
      const reply = await ivKickoff(this.bridge, sessionId);
      const id = reply?.project?.id;
      return typeof id === "string" && id !== "" ? id : undefined;
    } catch (err) {
      if (this.isOpen(sessionId)) store.fail("plan", err, () => void this.kickoff());
      return undefined;
    } finally {
      store.set({ busyKickoff: false });
    }
  };

  readonly exportPlan = async (): Promise<void> => {
    const { store } = this;
    const { sessionId, plan } = store.get();
    if (!sessionId || !plan) return;
    store.set({ busyExport: true, error: null });
    try {
      const reply = await ivExportPlan(this.bridge, sessionId);
      const file = new Blob([reply.markdown ?? ""], { type: "text/markdown;charset=utf-8" });
      // kept while its dialog is open, for a page reloaded meanwhile to tell how it ended
      const outcome = await saveDownload(file, `需求实施方案-v${plan.version ?? 1}.md`, (uri) => keepSaveInFlight({ uri })).catch((err: unknown) => {
        throw new SaveFailed(errorText(err));
      });
      // the desktop says where the file went, or that no file was made
      store.set({ notice: exportedNote(outcome) });
    } catch (err) {
      if (err instanceof SaveFailed) this.failSave(err.message);
      else store.fail("export", err, () => void this.exportPlan());
    } finally {
      keepSaveInFlight(null);
      store.set({ busyExport: false });
    }
  };

  /** A save the page before a reload left with its dialog open is told once it has ended. */
  private tellSaveLeftInFlight(): void {
    const left = saveInFlight();
    if (!left || !findDeskhost()) return;
    downloadOutcome(left.uri)
      .then(
        (outcome) => this.store.set({ notice: exportedNote(outcome) }),
        (err: unknown) => this.failSave(errorText(err)),
      )
      .finally(() => keepSaveInFlight(null));
  }

  /** The plan was exported but its file could not be written where the person chose: the save failed, and saving again asks for a folder. */
  private failSave(shellText: string): void {
    const message = saveFailedSentence("方案文档", shellText, SAVE_RETRY_LABEL);
    this.store.set({ error: { kind: "runtime", message, scope: "save", retry: () => void this.exportPlan() } });
  }

  readonly stopSpeaking = (): void => {
    const played = this.playback.streamedMs;
    this.stopWholeSpeaking();
    this.stopStreamedSpeaking();
    const sessionId = this.store.get().sessionId;
    this.store.set({ ...NOT_SPEAKING, ...(sessionId ? { status: "listening" as const } : {}) });
    if (sessionId) void ivInterrupt(this.bridge, sessionId, played).catch(() => undefined);
  };

  /** A new interview in place of one the service lost. */
  private startAfresh(): void {
    this.startNew();
    void this.start();
  }

  /** A line said again takes the place of the one that was never answered. */
  private unsay(text: string): void {
    const messages = this.store.get().messages;
    const last = messages.at(-1);
    if (last?.role === "user" && last.text === text.trim()) this.store.set({ messages: messages.slice(0, -1) });
  }

  /** The interview ends, in the service too; the next one starts afresh. */
  readonly startNew = (): void => {
    this.generation += 1;
    this.epoch += 1;
    this.missed = false;
    const sessionId = this.store.get().sessionId;
    this.subtitles.stopWhole();
    this.stopStreamedSpeaking();
    this.store.reset();
    if (sessionId) void ivDeleteSession(this.bridge, sessionId).catch(() => undefined);
  };
}

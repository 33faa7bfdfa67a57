// What each command's promise fulfils with, in both runtimes. Replies the
// native side builds itself are typed exactly (a field the mock leaves out is
// optional). Replies it passes on from the backend name the fields the pages
// read, each optional because the service decides what it sends: a page that
// must refuse a malformed reply still checks it. Whatever is left open is
// `unknown`. A command that answers JSON null (or nothing, in the mock) has the
// reply `void`.

// ---- settings, identity, audit

/** The settings record; `layout` is the page's own free value. */
export interface AppConfig {
  theme: string;
  notificationsEnabled: boolean;
  minimizeToTray: boolean;
  apiBaseUrl: string;
  tenantId: string;
  dataMode: string;
  layout: unknown;
}

/** Whether the saved API base passes the native trust gate, and the file that lists further trusted origins. */
export interface ApiBaseTrust {
  /** The base names this machine ([::1], 127.0.0.1 or localhost): a service of its own, not a cloud address. */
  local: boolean;
  /** The base's origin as the gate compares it; null when the base is no http(s) URL. */
  origin: string | null;
  /** Every start puts the built-in base in its place (a base on 127.0.0.1 or localhost). */
  replacedAtStart: boolean;
  /** The base every start takes from ORVIK_DESKTOP_API_BASE in place of the saved one; null without it. */
  startBase: string | null;
  trusted: boolean;
  trustedOriginsFile: string;
}

export interface IdentityStatus {
  cmdcenter: boolean;
  capabilities_read: boolean;
}

/** One line of the audit log: the native side's entries, or the page's as it appended them. */
export interface AuditLine {
  at?: string;
  kind: string;
  summary: string;
  meta?: unknown;
}

export interface ExtraAvatar {
  id: string;
  name: string;
  path: string;
}

// ---- window, dialogs, updates

export type UpdateCheck = { available: false; current: string } | { available: true; current: string; version: string; notes: string };

/** On Windows the program ends before this reply is sent. */
export interface UpdateInstall {
  started: true;
  version?: string;
}

// ---- neural events

/** One frame of the "neural-frame" app event, also as `neural_replay_frames` hands it back. */
export interface NeuralFrame {
  handleId: string;
  /** The server's event name; "disconnected" or "overrun" ends the subscription. */
  event: string;
  seq: string | null;
  /** The event's data parsed as JSON, else `{ raw }` with its text. */
  data: unknown;
  cursor: string | null;
  frames: number;
  dropped: number;
}

/** One frame of the "iv-turn-frame" app event. */
export interface TurnFrame {
  handleId: number;
  /** The service's event name (FRAMES.turn); FRAMES.turn.disconnected comes last. */
  event: string;
  /** The service's event id. */
  seq: string | null;
  /** The event's data as the service sent it; the last event's holds `frames`. */
  data: unknown;
  /** Frames of the stream so far (not on the last event). */
  frames?: number;
}

/** One frame of the "iv-asr-frame" and "iv-moss-frame" app events. */
export interface SpeechFrame {
  handleId: number;
  /** FRAMES.asr or FRAMES.moss; the kind's disconnected event comes last. */
  event: string;
  seq: null;
  /** The message as JSON (the last event's is empty). */
  data: unknown;
}

export interface NeuralSubscription {
  /** Always true from the desktop; the mock leaves it out. */
  wired?: boolean;
  handleId: string;
}

export interface NeuralDisconnect {
  /** A subscription of this window was there and is stopped. */
  cancelled: boolean;
}

export interface NeuralSubscriptionStatus {
  active: number;
}

export interface NeuralReplay {
  frames: NeuralFrame[];
  handleId: string;
  /** Frames were dropped since the previous call (desktop only). */
  overflowed?: boolean;
}

/** The backend's snapshot as sent (null in the mock); the neural data layer checks its schema. */
export type NeuralSnapshotReply = unknown;

/** One object whose `jsonl` is the built-in desktop-event fixture. */
export type DesktopEventsReply = { jsonl: string }[];

// ---- capabilities (backend)

export interface CapabilityCatalogReply {
  /** The bricks as the service describes them. */
  bricks?: unknown[];
  sourceMode?: string;
  watermark?: string;
  liveNotice?: string;
}

export interface PlanStepReply {
  order?: number;
  labelZh?: string;
  risk?: string;
  tier?: string;
  brickRef?: { id?: string; risk?: string } | null;
}

export interface PlanPreviewReply {
  isPreviewOnly?: boolean;
  understoodGoalZh?: string;
  blueprintZh?: string;
  steps?: PlanStepReply[];
  missingCards?: unknown[];
  estimatedCost?: { value: number | null; unit: string; basis: string };
  risks?: unknown[];
  humanApprovalPoints?: unknown[];
  provenance?: { sourceMode?: string; planner?: string };
  executablePlan?: unknown;
  candidates?: unknown[];
  selectionRequired?: boolean;
}

// ---- tasks and runs (backend; the mock adds a `note` saying it executes nothing)

export interface CapabilityTarget {
  name?: string;
  version?: string;
  digest?: string;
}

export interface TaskPrepareReply {
  prepared_id?: string;
  plan_id?: string;
  target?: CapabilityTarget;
  task_label?: string;
  acceptance_spec?: unknown;
  note?: string;
}

export interface TaskSubmitReply {
  run_key?: string;
  status?: string;
  /** The idempotency key named a run made before. */
  deduplicated?: boolean;
  note?: string;
}

export interface TaskCancelReply {
  status?: string;
  reason?: string;
  note?: string;
}

export interface RunDetailReply {
  run_key?: string;
  tenant_id?: string;
  status?: string;
  verdict?: { verdict?: string } | null;
  control?: { paused?: boolean; cancelled?: boolean };
  cost?: { cost_micros?: number | null; cost_known?: boolean };
  cursor?: number;
}

export interface RunArtifact {
  artifact_id?: string;
  name?: string;
  filename?: string;
  promoted?: boolean;
  available?: boolean;
  integrity?: string;
  size_bytes?: number;
  recorded_sha256?: string | null;
  current_sha256?: string | null;
  step_verdict?: unknown;
}

export interface RunArtifactsReply {
  run_key?: string;
  tenant_id?: string;
  artifacts?: RunArtifact[];
  goal_verdict?: unknown;
}

// ---- artifacts (built by the native side)

export interface ArtifactContent {
  data_b64: string;
  /** The reply's Content-Disposition (desktop only). */
  disposition?: string;
  integrity: string;
  mime: string;
  /** The digest the server announces for what it serves now (desktop only). */
  server_current_sha256?: string;
  /** SHA-256 of the bytes that arrived. */
  sha256: string;
  size: number;
  note?: string;
}

export type ArtifactSave =
  | {
      result: "saved";
      path: string;
      bytes_written: number;
      saved_sha256: string;
      expected_sha256: string;
      verified_against: string;
      integrity: string;
    }
  | { result: "cancelled"; path: null; note?: string };

// ---- blueprints (backend)

export interface BlueprintResolution {
  resolved?: unknown[];
  missing?: unknown[];
  watermark?: string;
}

export interface BlueprintSaveReply {
  blueprint_id?: string;
  revision?: number;
  tenant_id?: string;
  name?: string;
  readiness?: { draft_valid?: boolean; resolvable?: boolean; preparable?: boolean; blockers?: unknown[] };
  resolution?: BlueprintResolution;
  saved_at?: string;
  note?: string;
}

export interface BlueprintSummary {
  blueprint_id?: string;
  name?: string;
  revision?: number;
  saved_at?: string;
  missing?: unknown[];
  goal?: string;
}

export interface BlueprintListReply {
  items?: BlueprintSummary[];
  count?: number;
}

export interface BlueprintGrant {
  grant_id?: string;
  scope?: unknown;
  remaining_uses?: number | null;
}

export interface BlueprintGrantsReply {
  items?: BlueprintGrant[];
  count?: number;
}

export interface BlueprintGetReply {
  blueprint_id?: string;
  tenant_id?: string;
  name?: string;
  revision?: number;
  saved_at?: string;
  /** The saved blueprint; a page restores it only when it is an object. */
  payload?: unknown;
  resolution?: BlueprintResolution;
}

export interface BlueprintPrepareReply {
  prepared_id?: string;
  plan_id?: string;
  task_label?: string;
  blueprint_id?: string;
  plan?: { steps?: unknown[]; plan_digest?: string; acceptance_mode?: string; authorization?: unknown };
  plan_digest?: string;
  acceptance_spec?: unknown;
  note?: string;
}

// ---- interview, speech, local agent

/** The interview and task-board proxies and the speech upload pass on any JSON value. */
export type ProxyReply = unknown;

/** A stream registered by its start command; its frames carry it as `handleId`. */
export type StreamHandle = number;

export interface MossLiveStatus {
  active: number;
  configured: boolean;
  model: string;
}

export interface SidecarStatus {
  running: boolean;
  port: number | null;
}

export interface LocalAgentToken {
  port: number;
  token: string;
}

// ---- the shell

/** The "download-outcome" app event: how the shell's save of the page's `uri` ended. */
export interface DownloadOutcomeEvent {
  uri: string;
  result: "saved" | "cancelled" | "failed";
  /** Saved: where the file is, and its size. */
  path?: string;
  bytes?: number;
  /** Failed: why. */
  error?: string;
}

import { CLOUD_API_BASE, cloudBaseForPreview, cloudCaoRequest, cloudInterviewRequest } from "./cloudPreview";
import { argumentList, COMMAND_NAMES, type CommandName, type ReplyOf } from "./commands";
import { DESKTOP_EVENTS_FIXTURE } from "./desktopEventsFixture";
import { guardCall } from "./guard";
import { httpOrigin } from "./origin";
import type { BridgeMethod, NativeBridge } from "./nativeBridge";
import type { ApiBaseTrust, AppConfig, AuditLine, CapabilityCatalogReply, IdentityStatus, PlanPreviewReply } from "./replies";
import { field } from "./values";

/**
 * The page's demo data the mock answers from. The bridge owns none of it: the
 * shell hands it over when it loads the mock.
 */
export interface MockDemo {
  /** A fresh demo capability catalog, the mock's own to change. */
  catalog(): Omit<CapabilityCatalogReply, "bricks"> & { bricks: { id: string }[] };
  /** The rule planner's preview of a goal over the demo catalog. */
  planPreview(goalText: string): PlanPreviewReply;
}

export type MockOverrides = Partial<Record<CommandName, (...args: unknown[]) => unknown>>;

export interface MockCall {
  method: string;
  args: unknown[];
}

export type MockBridge = NativeBridge & {
  calls: MockCall[];
  audit: AuditLine[];
};

interface MockState {
  settings: AppConfig;
  handles: Set<string>;
  audit: AuditLine[];
  overrides: MockOverrides;
  demo: MockDemo;
}

/** How a method treats an override: replaces the answer, is only awaited first, or is never used. */
type OverrideUse = "replace" | "await" | "none";

interface MockMethod<K extends CommandName> {
  check: boolean;
  override: OverrideUse;
  answer: (args: unknown[], state: MockState) => ReplyOf<K> | Promise<ReplyOf<K>>;
}

const fail = (text: string) => (): never => {
  throw new Error(text);
};

const OFFLINE_INTERVIEW = "OFFLINE: 浏览器预览未接入本地 orvik（需求访谈需桌面运行时 + orvik 服务；或 URL 加 ?e2e=cloud 直连云端）";
const OFFLINE_CAO = "OFFLINE: 浏览器预览无 CAO 数据（桌面运行时 + 云端orvik可用；或 URL 加 ?e2e=cloud 直连云端）";
const MOCK_HANDLE = "mock-handle-1";
const MOCK_RESOLUTION = () => ({ resolved: [], missing: [], watermark: "mock" });

function initialSettings(): AppConfig {
  return {
    theme: "dark",
    notificationsEnabled: true,
    minimizeToTray: true,
    apiBaseUrl: CLOUD_API_BASE,
    tenantId: "default",
    dataMode: "controlled",
    layout: { tabs: ["neural", "studio", "command", "desktop"] },
  };
}

const OFFICE_SUMMARY = {
  id: "office.summary",
  kind: "tool",
  name: "办公汇总",
  version: "1.0.0",
  summary: "",
  io: { inputs: [], outputs: [] },
  depends: [],
  permissions: [],
  risk: "low",
  cost: { value: null, unit: "", basis: "" },
  health: "unknown",
  evidence: "unverified",
  lastVerifiedAt: null,
};

function identityAfterChange(state: MockState, purpose: unknown): IdentityStatus {
  const status = state.overrides.identity_status;
  // an embedding page's status answers for itself
  if (status) return status() as IdentityStatus;
  return { cmdcenter: purpose === "cmdcenter", capabilities_read: purpose === "capabilities_read" };
}

/** The preview trusts its own cloud base alone and calls nothing on this machine; it names the desktop's file by its folder. */
function mockTrust(base: string): ApiBaseTrust {
  const origin = httpOrigin(base);
  return {
    local: false,
    origin,
    replacedAtStart: false,
    startBase: null,
    trusted: origin !== null && origin === httpOrigin(CLOUD_API_BASE),
    trustedOriginsFile: "桌面端设置目录下的 trusted-origins.txt",
  };
}

const m = <K extends CommandName>(answer: MockMethod<K>["answer"], check = true, override: OverrideUse = "replace"): MockMethod<K> => ({
  check,
  override,
  answer,
});
const plain = <K extends CommandName>(answer: MockMethod<K>["answer"]) => m(answer, true, "none");
const unchecked = <K extends CommandName>(answer: MockMethod<K>["answer"], override: OverrideUse = "replace") => m(answer, false, override);

// The fields below that echo an argument are texts: their method's check has passed.
const text = (holder: unknown, key: string) => field(holder, key) as string;
const base = (args: unknown[]) => ({ run_key: text(args[0], "runKey"), tenant_id: text(args[0], "tenantId") });

const METHODS: { [K in CommandName]: MockMethod<K> } = {
  app_get_config: unchecked((_a, s) => structuredClone(s.settings)),
  app_set_config: plain(([patch], s) => {
    Object.assign(s.settings, structuredClone(patch as Partial<AppConfig>));
    return structuredClone(s.settings);
  }),
  dialog_pick_file: m(() => null),
  notify_show: plain(() => undefined),
  win_minimize_to_tray: plain(() => undefined),
  win_set_theme: plain(([theme], s) => {
    s.settings.theme = theme as string;
    return undefined;
  }),
  neural_get_snapshot: m(() => null),
  neural_connect_events: plain((_a, s) => {
    s.handles.add(MOCK_HANDLE);
    return { handleId: MOCK_HANDLE };
  }),
  neural_disconnect_events: plain(([id], s) => ({ cancelled: s.handles.delete(String(id)) })),
  neural_replay_frames: plain(([id]) => ({ handleId: id as string, frames: [] })),
  neural_subscription_status: unchecked((_a, s) => ({ active: s.handles.size }), "none"),
  audit_append: plain(([entry], s) => {
    s.audit.push(entry as AuditLine);
    return undefined;
  }),
  audit_read_tail: plain(([n], s) => (Number(n) > 0 ? s.audit.slice(-Number(n)) : [])),
  desktop_events_stream: m(() => [{ jsonl: DESKTOP_EVENTS_FIXTURE }]),
  capability_catalog: m((_a, s) => {
    const catalog = s.demo.catalog();
    if (!catalog.bricks.some((b) => b.id === OFFICE_SUMMARY.id)) catalog.bricks.push(structuredClone(OFFICE_SUMMARY));
    delete catalog.watermark;
    return catalog;
  }),
  capability_plan_preview: m(([opts], s) => s.demo.planPreview(String(field(opts, "goalText")))),
  task_prepare: m(([opts]) => {
    const capability = field(opts, "capability");
    return {
      prepared_id: "mock-prepared",
      plan_id: "mock-prepared",
      target: { name: text(capability, "name"), version: text(capability, "version") || "1.0.0", digest: "mock-digest" },
      task_label: "mock-task",
      acceptance_spec: { files: [] },
      note: "Mock 桥零执行",
    };
  }),
  task_submit: m(() => ({ status: "mock", run_key: "mock-run", note: "Mock 桥不执行真实任务" })),
  task_cancel: m(() => ({ status: "mock", note: "Mock 桥不执行真实取消" })),
  run_detail: m((args) => ({
    ...base(args),
    status: "mock",
    control: { paused: false, cancelled: false },
    verdict: null,
    cost: { cost_micros: null, cost_known: false },
    cursor: 0,
  })),
  run_artifacts: m((args) => ({ ...base(args), goal_verdict: null, artifacts: [] })),
  artifact_content: m(() => ({
    mime: "application/octet-stream",
    size: 0,
    data_b64: "",
    sha256: "",
    integrity: "intact",
    note: "Mock 桥无产物",
  })),
  artifact_save: m(() => ({ result: "cancelled", path: null, note: "Mock 桥无宿主保存（浏览器层如实：不宣称落盘）" })),
  blueprint_save: m(([opts]) => ({
    blueprint_id: "mock-bp",
    revision: 1,
    tenant_id: text(opts, "tenantId"),
    name: text(field(opts, "payload"), "name") || "未命名蓝图",
    resolution: MOCK_RESOLUTION(),
    readiness: { draft_valid: true, resolvable: true, preparable: true, blockers: [] },
    saved_at: "mock",
    note: "Mock 桥零持久化",
  })),
  blueprint_list: m(() => ({ items: [], count: 0 })),
  blueprint_grants: m(() => ({ items: [], count: 0 })),
  blueprint_get: m(([opts]) => ({
    blueprint_id: text(opts, "blueprintId"),
    tenant_id: text(opts, "tenantId"),
    name: "mock",
    revision: 1,
    saved_at: "mock",
    payload: { schema: "orvik.blueprint.v1", goal: "mock", capabilities: ["office.summary"] },
    resolution: MOCK_RESOLUTION(),
  })),
  blueprint_prepare: m(([opts]) => ({
    prepared_id: "mock-prepared",
    plan_id: "mock-prepared",
    task_label: "mock-task",
    blueprint_id: text(opts, "blueprintId"),
    plan: { steps: [], plan_digest: "mock-digest", acceptance_mode: "presence_only" },
    acceptance_spec: { files: [] },
    note: "Mock 桥零执行",
  })),
  interview_api: m(([opts]) => {
    const cloud = cloudBaseForPreview();
    if (cloud === undefined) throw new Error(OFFLINE_INTERVIEW);
    return cloudInterviewRequest(cloud, opts);
  }),
  cao_api: m(([opts]) => {
    const cloud = cloudBaseForPreview();
    if (cloud === undefined) throw new Error(OFFLINE_CAO);
    return cloudCaoRequest(cloud, opts);
  }),
  interview_asr: m(fail("OFFLINE: 浏览器预览无语音识别（桌面运行时可用）")),
  interview_turn_stream: m(fail("OFFLINE: 浏览器预览无流式轮次（桌面运行时可用；自动回退整块 /turn）")),
  interview_turn_stream_abort: m(() => false),
  iv_asr_stream_start: unchecked(fail("OFFLINE: 浏览器预览无流式 ASR（桌面运行时可用；自动回退整段路径）")),
  iv_asr_stream_audio: m(() => false),
  iv_asr_stream_stop: m(() => false),
  iv_asr_stream_close: m(() => false),
  moss_live_status: unchecked(() => ({ configured: false, active: 0, model: "moss-live-1.0" })),
  moss_live_start: unchecked(fail("PERMISSION_DENIED: MOSS_API_KEY 未配置（浏览器预览无宿主 env）")),
  moss_live_send: m(() => false),
  moss_live_audio: m(() => false),
  moss_live_stop: m(() => false),
  update_check: m(() => ({ available: false, current: "0.0.0-mock" })),
  update_install: m(() => ({ started: true })),
  avatar_extra_list: m(() => []),
  api_base_trust: m(([base], s) => mockTrust(typeof base === "string" ? base : s.settings.apiBaseUrl)),
  identity_status: m(() => ({ cmdcenter: false, capabilities_read: false })),
  identity_set_key: m(([purpose], s) => identityAfterChange(s, purpose), true, "await"),
  identity_clear_key: m((_a, s) => identityAfterChange(s, undefined), true, "await"),
  sidecar_status: unchecked(() => ({ running: false, port: null })),
  sidecar_start: unchecked(fail("OFFLINE: 浏览器预览无宿主 spawn 能力（桌面运行时可启动本地orvik）")),
  sidecar_kill: m(() => undefined, true, "await"),
  localorvik_token: unchecked(fail("PERMISSION_DENIED: 本地orvik令牌未托管（桌面运行时可用）")),
};

/** The browser-preview bridge: the same methods answered from canned and demo data, every call recorded. */
export function createMockBridge(demo: MockDemo, overrides: MockOverrides = {}): MockBridge {
  const calls: MockCall[] = [];
  const state: MockState = { settings: initialSettings(), handles: new Set(), audit: [], overrides, demo };
  const bridge: Partial<Record<CommandName, BridgeMethod<unknown>>> = {};
  for (const name of COMMAND_NAMES) {
    const method: MockMethod<CommandName> = METHODS[name];
    bridge[name] = async (...given: unknown[]) => {
      const args = argumentList(name, given);
      if (method.check) await guardCall(name, args);
      calls.push({ method: name, args });
      const override = method.override === "none" ? undefined : overrides[name];
      if (override && method.override === "replace") return override(...args);
      if (override) await override(...args);
      return method.answer(args, state);
    };
  }
  // an override's answer stands for the method's reply, whatever it is
  return { ...(bridge as NativeBridge), calls, audit: state.audit };
}

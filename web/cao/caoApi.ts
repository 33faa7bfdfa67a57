// The task board's calls, every one through the bridge's `cao_api`. Ids go
// into their path segment percent-encoded, so no id can name another route.
import type { NativeBridge } from "../bridge/nativeBridge";

export type CaoBridge = Pick<NativeBridge, "cao_api">;

export interface ProjectSummary {
  id: string;
  title?: string;
  status?: string;
}

export interface Member {
  id: string | number;
  role?: string;
  name?: string;
  voice_id?: string;
}

export interface Task {
  id?: string;
  seq?: number;
  title?: string;
  role?: string;
  status?: string;
  result_summary?: string;
  files_json?: string;
}

export interface ProjectDetail {
  project?: {
    id?: string;
    title?: string;
    status?: string;
    pause_reason?: string;
    llm_calls?: number;
    budget_max_llm_calls?: number;
    created_at?: string;
  };
  percent?: number;
  usage?: { total_tokens?: number; calls?: number; estimated?: boolean };
  members?: Member[];
  tasks?: Task[];
}

export interface Message {
  id?: string | number;
  sender?: string;
  role?: string;
  sender_name?: string;
  content?: string;
}

export interface Evidence {
  id?: string | number;
  created_at?: string;
  phase?: string;
  decision?: string;
  actor?: string;
  detail?: { files?: unknown; reason?: unknown; blocked_seqs?: unknown; goals?: unknown };
}

const project = (id: string) => `/projects/${encodeURIComponent(id)}`;

const get = (bridge: CaoBridge, path: string) => bridge.cao_api({ path });
const post = (bridge: CaoBridge, path: string, body?: unknown) => bridge.cao_api(body === undefined ? { path, method: "POST" } : { path, method: "POST", body });

export const caoPaths = {
  project,
  voice: (id: string, member: string | number) => `${project(id)}/members/${encodeURIComponent(String(member))}/voice`,
  file: (id: string, path: string) => `${project(id)}/file?path=${encodeURIComponent(path)}`,
};

export const listProjects = async (bridge: CaoBridge) => {
  const reply = (await get(bridge, "/projects")) as { projects?: unknown } | null;
  return Array.isArray(reply?.projects) ? (reply.projects as ProjectSummary[]) : [];
};
export const projectDetail = (bridge: CaoBridge, id: string) => get(bridge, project(id)) as Promise<ProjectDetail>;
export const projectMessages = (bridge: CaoBridge, id: string) => get(bridge, `${project(id)}/messages`) as Promise<{ messages?: Message[] }>;
export const projectEvidence = (bridge: CaoBridge, id: string) => get(bridge, `${project(id)}/evidence`) as Promise<{ evidence?: Evidence[] }>;
export const retryFailed = (bridge: CaoBridge, id: string) => post(bridge, `${project(id)}/retry-failed`);
export const resumeProject = (bridge: CaoBridge, id: string) => post(bridge, `${project(id)}/resume`);
export const pauseProject = (bridge: CaoBridge, id: string) => post(bridge, `${project(id)}/pause`);
export const setMemberVoice = (bridge: CaoBridge, id: string, member: string | number, voiceId: string) => post(bridge, caoPaths.voice(id, member), { voice_id: voiceId });
export const openFile = (bridge: CaoBridge, id: string, path: string) => get(bridge, caoPaths.file(id, path)) as Promise<{ path?: string; content?: string }>;
export const projectReport = (bridge: CaoBridge, id: string) => get(bridge, `${project(id)}/report`) as Promise<{ markdown?: string }>;

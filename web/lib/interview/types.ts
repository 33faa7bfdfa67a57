// The interview service's replies as the page reads them; every field may be
// missing, and anything else the service sends is passed on untouched.

export interface SpeechReply {
  reply?: string;
  emotion?: string;
  subtitle?: unknown;
  audio_base64?: string;
  phase?: string;
}

export interface SessionReply extends SpeechReply {
  session_id?: string;
  /** the language the service's speech recognition hears (BCP 47) */
  recognition_language?: string;
}

/** One line of the conversation as the service kept it. */
export interface SaidLine {
  role?: string;
  text?: string;
  emotion?: string;
}

/** An open interview as the service holds it, for a page that lost its own. */
export interface SessionSnapshot {
  session_id?: string;
  phase?: string;
  finished?: boolean;
  messages?: SaidLine[];
  cards?: Card[];
  readiness?: Readiness;
  plan?: Plan;
  recognition_language?: string;
}

export interface Card {
  slot: string;
  statement?: string;
  status?: string;
  revision?: number;
  acceptance_criteria?: string[];
  [key: string]: unknown;
}

export interface Readiness {
  ready?: boolean;
  missing?: string[];
  conflicts?: string[];
  required?: string[];
}

export interface Plan {
  title?: string;
  version?: number;
  goals?: string[];
  problem_statement?: string;
  acceptance_criteria?: string[];
  [key: string]: unknown;
}

export interface TurnReply extends SpeechReply {
  finished?: boolean;
  plan?: Plan;
  cards_updated?: Card[];
  ready?: boolean;
  missing?: string[];
  conflicts?: string[];
  required?: string[];
}

export interface Voice {
  voice_id: string;
  label: string;
  style?: string;
  gender?: string;
  status?: string;
  probe_message?: string;
  bot_key?: string;
}

export interface VoicesReply {
  voices?: Voice[];
  default_voice?: string;
}

export interface CardPatch {
  statement: string;
  status: string;
  expected_revision: number;
  priority?: string;
  acceptance_criteria?: string[];
}

export interface PlanBlocked {
  blocked: unknown;
  missing?: string[];
  conflicts?: string[];
}

// The feedback page's host: a build setting (Vite env) with the shipped value as default.

const env = import.meta.env as Record<string, string | undefined>;

/** Host of the built-in feedback page. */
export const FEEDBACK_ORIGIN = env.VITE_ORVIK_FEEDBACK_ORIGIN || "https://orvik.ravento.cn";

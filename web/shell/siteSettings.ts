// Addresses of the maker's own services; build settings (Vite env) with the
// shipped values as defaults.

const env = import.meta.env as Record<string, string | undefined>;

/** The cloud API base of the browser preview's end-to-end mode and the mock's `apiBaseUrl`. */
export const CLOUD_API_BASE = env.VITE_ORVIK_CLOUD_BASE || "https://cmdcenter.orvik.ravento.cn";

/** Host of the built-in feedback page. */
export const FEEDBACK_ORIGIN = env.VITE_ORVIK_FEEDBACK_ORIGIN || "https://orvik.ravento.cn";

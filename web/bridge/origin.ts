// The origin of an API base as the native trust gate compares it (the WHATWG
// URL's origin), or null for text it would never call: no absolute http(s)
// URL, or one carrying a user name or password.

export function httpOrigin(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  if (url.username !== "" || url.password !== "") return null;
  return url.origin;
}

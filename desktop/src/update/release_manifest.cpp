/*
 * Turns an endpoint's JSON into a ReleaseManifest and picks the download for this platform from
 * it. Parsing stops at the first fault, so a caller gets either a manifest whose version, date and
 * URLs have the right form or the reason it was refused. Signatures are only checked to be strings
 * here. Choosing then works on the parsed manifest alone.
 */
#include "update/release_manifest.h"

#include "net/url/url.h"
#include "update/rfc3339.h"

namespace orvik {

namespace {

using nlohmann::json;

// The ErrorText converts to whichever Result the caller returns, so one helper serves functions
// with different value types.
ErrorText invalid(const std::string& why) { return fail("invalid release manifest: " + why); }

// A key that is absent or null counts as not given.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Three outcomes: a string, an empty optional for an absent or null key, and a failure for a value
// of another type. Callers test the Result first and the optional inside it second.
Result<std::optional<std::string>> optional_string(const json& object, const char* key) {
  const json* v = member(object, key);
  if (v == nullptr) return std::optional<std::string>();
  if (!v->is_string()) return invalid(std::string("`") + key + "` is not a string");
  return std::optional<std::string>(v->get<std::string>());
}

bool absolute_url(const std::string& text) { return url::Url::parse(text).has_value(); }

Result<PlatformEntry> platform_entry(const std::string& name, const json& value) {
  if (!value.is_object()) return invalid("platform `" + name + "` is not an object");
  const json* u = member(value, "url");
  const json* s = member(value, "signature");
  if (u == nullptr || !u->is_string()) return invalid("platform `" + name + "` has no string `url`");
  if (s == nullptr || !s->is_string()) return invalid("platform `" + name + "` has no string `signature`");
  if (!absolute_url(u->get<std::string>())) return invalid("platform `" + name + "` has an invalid `url`");
  return PlatformEntry{u->get<std::string>(), s->get<std::string>()};
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(const json& value) {
  if (!value.is_object()) return invalid("not a JSON object");
  ReleaseManifest m;

  const json* version = member(value, "version");
  const json* name = member(value, "name");
  // Either key may carry the version, but not both. Null counts as absent, so a null `version`
  // beside the `name` "v1.2.0" is accepted and gives version_text "1.2.0".
  if (version != nullptr && name != nullptr) return invalid("both `version` and `name` are given");
  const json* v = version != nullptr ? version : name;
  if (v == nullptr) return invalid("`version` is missing");
  if (!v->is_string()) return invalid("`version` is not a string");
  m.version_text = std::string(strip_leading_v(v->get_ref<const std::string&>()));
  auto parsed = SemVer::parse(m.version_text);
  if (!parsed) return invalid("`version` is not a semantic version");
  m.version = std::move(*parsed);

  auto notes = optional_string(value, "notes");
  if (!notes) return std::move(notes).take_error();
  m.notes = std::move(*notes);
  auto pub_date = optional_string(value, "pub_date");
  if (!pub_date) return std::move(pub_date).take_error();
  if (*pub_date && !is_rfc3339(**pub_date)) return invalid("`pub_date` is not an RFC 3339 date and time");
  m.pub_date = std::move(*pub_date);

  if (const json* platforms = member(value, "platforms")) {
    if (!platforms->is_object()) return invalid("`platforms` is not an object");
    std::map<std::string, PlatformEntry> entries;
    // Each entry is checked, not just the one for this platform: a single bad `url` refuses the
    // whole manifest.
    for (const auto& [key, entry] : platforms->items()) {
      auto e = platform_entry(key, entry);
      if (!e) return std::move(e).take_error();
      entries.emplace(key, std::move(*e));
    }
    // An empty `platforms` object still sets the optional, and choose_platform_entry then does not
    // fall back to the top-level url.
    m.platforms = std::move(entries);
  }
  auto url = optional_string(value, "url");
  if (!url) return std::move(url).take_error();
  if (*url && !absolute_url(**url)) return invalid("`url` is not an absolute URL");
  m.url = std::move(*url);
  auto signature = optional_string(value, "signature");
  if (!signature) return std::move(signature).take_error();
  m.signature = std::move(*signature);
  return m;
}

Result<PlatformEntry> choose_platform_entry(const ReleaseManifest& manifest, const std::vector<std::string>& keys) {
  if (manifest.platforms) {
    // The caller's order decides, so the more specific key goes first: with "linux-x86_64-deb"
    // before "linux-x86_64", the plain entry is taken only when the deb one is missing.
    for (const auto& key : keys)
      if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
    std::string names;
    for (const auto& key : keys) names += (names.empty() ? "" : ", ") + key;
    return fail("None of the fallback platforms `" + names + "` were found in the response `platforms` object");
  }
  // Parsing lets both fields be absent because a manifest with `platforms` needs neither; only
  // here is a missing one an error.
  if (!manifest.url) return fail("the `url` field was not set on the updater response");
  if (!manifest.signature) return fail("the `signature` field was not set on the updater response");
  return PlatformEntry{*manifest.url, *manifest.signature};
}

}  // namespace orvik

// The getters: each one a serialisation of part of the record.
#include "net/url/url.h"

namespace orvik::url {

namespace {

// An opaque path is returned as stored, without a leading slash. Otherwise each segment gets a
// slash before it, so an empty list gives "" and one empty segment gives "/".
std::string serialize_path(const Url::Record& r) {
  if (r.opaque_path) return *r.opaque_path;
  std::string out;
  for (const auto& segment : r.path) {
    out += '/';
    out += segment;
  }
  return out;
}

// Narrower than the special schemes: file is left out, so its origin is "null".
bool has_tuple_origin(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

}  // namespace

std::string Url::href() const {
  const Record& r = record_;
  // Only an estimate to avoid regrowth. The two eights leave 16 bytes for what is not counted
  // here, at most 13 with a host: the punctuation and a five-digit port.
  std::size_t size = r.scheme.size() + 8 + r.username.size() + r.password.size() + (r.host ? r.host->size() : 0) +
                     (r.query ? r.query->size() : 0) + (r.fragment ? r.fragment->size() : 0) +
                     (r.opaque_path ? r.opaque_path->size() : 0);
  for (const auto& segment : r.path) size += segment.size() + 1;
  std::string out;
  out.reserve(size + 8);
  out += r.scheme;
  out += ':';
  if (r.host) {
    out += "//";
    // A password without a username still counts, and is written as ":secret@".
    if (has_credentials()) {
      out += r.username;
      if (!r.password.empty()) {
        out += ':';
        out += r.password;
      }
      out += '@';
    }
    out += *r.host;
    if (r.port) {
      out += ':';
      out += std::to_string(*r.port);
    }
  } else if (!r.opaque_path && r.path.size() > 1 && r.path[0].empty()) {
    // Keeps "//" at the start of the path from reading back as a host.
    out += "/.";
  }
  if (r.opaque_path) {
    out += *r.opaque_path;
  } else {
    for (const auto& segment : r.path) {
      out += '/';
      out += segment;
    }
  }
  if (r.query) {
    out += '?';
    out += *r.query;
  }
  if (r.fragment) {
    out += '#';
    out += *r.fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (record_.scheme == "blob") {
    // The path of a blob URL is itself parsed as a URL. Only an inner http or https URL is asked
    // for its origin, so the recursion stops after one level.
    auto inner = Url::parse(serialize_path(record_));
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (!has_tuple_origin(record_.scheme)) return "null";
  // host() adds the port only when the record holds one, so a default port does not show in the
  // origin.
  return record_.scheme + "://" + host();
}

std::string Url::protocol() const { return record_.scheme + ":"; }
std::string Url::username() const { return record_.username; }
std::string Url::password() const { return record_.password; }

std::string Url::host() const {
  if (!record_.host) return "";
  if (!record_.port) return *record_.host;
  return *record_.host + ":" + std::to_string(*record_.port);
}

std::string Url::hostname() const { return record_.host.value_or(""); }
std::string Url::port() const { return record_.port ? std::to_string(*record_.port) : ""; }
std::string Url::pathname() const { return serialize_path(record_); }
// A query that is present but empty gives "" here, while href() still writes its "?".
std::string Url::search() const { return record_.query && !record_.query->empty() ? "?" + *record_.query : ""; }
std::string Url::hash() const { return record_.fragment && !record_.fragment->empty() ? "#" + *record_.fragment : ""; }

}  // namespace orvik::url

#include "shell/app_origin.h"

#include <glib.h>

#include <cstring>

namespace orvik::shell {

std::string app_url(std::string_view page) { return std::string(kAppOrigin) + "/" + std::string(page); }

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool same = scheme != nullptr && std::strcmp(scheme, kAppScheme) == 0 && host != nullptr &&
              std::strcmp(host, kOriginHost) == 0 && g_uri_get_port(parsed) == -1 &&
              g_uri_get_userinfo(parsed) == nullptr;
  // `scheme` and `host` point into `parsed`, so the comparison has to be finished before this.
  g_uri_unref(parsed);
  return same;
}

bool is_app_blob_uri(const char* uri) {
  constexpr std::string_view kBlob = "blob:";
  return uri != nullptr && std::string_view(uri).starts_with(kBlob) && is_app_uri(uri + kBlob.size());
}

}  // namespace orvik::shell

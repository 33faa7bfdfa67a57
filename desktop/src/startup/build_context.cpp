/*
 * Fills the application context from the build settings, adding the window's layout, the page's
 * content policy and the path of the running program. Settings that hold several values come as
 * one text separated by semicolons.
 */
#include "startup/build_context.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "build_settings.h"
#include "commands/speech/moss_endpoint.h"
#include "sidecar/sidecar_candidates.h"

namespace orvik {

namespace {

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  // Empty items are dropped: "a;;b;" gives a and b.
  while (std::getline(in, item, ';'))
    if (!item.empty()) out.push_back(item);
  return out;
}

// The page's own origin, WebAssembly compilation, loopback HTTP for the local
// agent and the asset protocol; nothing else, and no inline script.
std::string content_security_policy() {
  // Used for both connect-src and img-src, so a change here affects what the page may fetch as
  // well as which images it may show.
  const std::string asset = "asset: http://asset.localhost";
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "worker-src 'self'; "
         "connect-src 'self' blob: http://127.0.0.1:* http://localhost:* " +
         asset +
         "; "
         "img-src 'self' data: blob: " +
         asset +
         "; "
         "style-src 'self' 'unsafe-inline'";
}

}  // namespace

AppContext app_context() {
  AppContext ctx;
  ctx.product_name = ORVIK_PRODUCT_NAME;
  ctx.version = ORVIK_APP_VERSION;
  ctx.identifier = ORVIK_APP_IDENTIFIER;
  ctx.main_window = WindowConfig{"main", "index.html", "orvik 桌面指挥台", 1440, 900, 1024, 680};
  ctx.content_security_policy = content_security_policy();
  ctx.updater.endpoints = split_list(ORVIK_UPDATE_ENDPOINTS);
  ctx.updater.public_key = ORVIK_UPDATE_PUBKEY;
  std::error_code unknown;
  // On Linux this link leads to the running executable. With the error code passed in, a failed
  // read does not throw but leaves the path empty.
  ctx.updater.program = std::filesystem::read_symlink("/proc/self/exe", unknown);
  ctx.updater.package = ORVIK_PRODUCT_NAME;
  ctx.speech.moss_endpoint = moss_endpoint(ORVIK_MOSS_LIVE_HOST);
  ctx.sidecar.candidates = default_sidecar_candidates();
  return ctx;
}

}  // namespace orvik

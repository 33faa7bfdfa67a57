/*
 * Builds the runner's options and the JSON requests for the speech websocket tests, and picks the
 * matching events out of what the runner prints. A test makes a SpeechEnv, starts a WsPeer with a
 * certificate from its authority where TLS is needed, and passes options() with the peer's port to
 * a session or a single run. The request builders give what is sent, ok() and err() the replies to
 * compare with, and wait_event() and frames_of() read the events that arrive on their own. The
 * environment must outlive the runner, which uses its home and certificate file.
 */
#pragma once
// Shared set-up of the speech websocket tests: a throw-away home, a test
// certificate authority that the runner trusts through SSL_CERT_FILE, the
// cmdcenter key, and the commands and events of both kinds.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cmd_session.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"
#include "support/test_pki.h"
#include "support/ws_peer.h"

namespace orvik::test {

inline const std::string kSpeechKey = "speech-test-key-0001";
inline const std::string kMossKey = "moss-test-key-0001";
// The peer can match this as a prefix, since the real target may carry the key in a query.
inline const std::string kAsrPath = "/api/v1/interview/asr/stream";
inline const std::string kMossPath = "/v1/realtime?model=moss-live-1.0";

struct SpeechEnv {
  TempHome home;
  TempDir folder{"orvik-speech"};
  TestCa ca{"orvik speech test CA"};
  // Members are initialised in the order they are declared, so folder and ca have to stay above
  // this line, which uses both.
  std::filesystem::path ca_file = ca.write_certificate(folder.path() / "ca.pem");

  // orvik-cmd trusting http on `port` and the test authority, with the
  // cmdcenter key, no MOSS_API_KEY unless `env` names one, and short limits.
  CmdOptions options(std::uint16_t port, std::map<std::string, std::string> env = {},
                     std::vector<std::string> flags = {}) const {
    std::map<std::string, std::string> all{{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(port)},
                                           {"ORVIK_DESKTOP_TEST_KEY", kSpeechKey},
                                           {"SSL_CERT_FILE", ca_file.string()}};
    // Values from the test replace the defaults of the same name.
    for (auto& [k, v] : env) all[k] = v;
    CmdOptions out = settings_cmd_options(home, all);
    // These keep a key or certificate folder set on the machine from changing the result. A
    // MOSS_API_KEY the test passes in env must still get through, although its name is listed
    // here.
    out.unset_env.insert(out.unset_env.end(), {"MOSS_API_KEY", "SSL_CERT_DIR"});
    // The assignment replaces whatever flags were there; the test's own are added behind these.
    out.flags = {"--linger", "2", "--ws-limits", "3000", "1000"};
    out.flags.insert(out.flags.end(), flags.begin(), flags.end());
    return out;
  }

  // The same runner with the system's trust store alone.
  static CmdOptions system_store_only(CmdOptions options) {
    options.env.erase("SSL_CERT_FILE");
    // Erasing the entry alone would still let the runner inherit the variable from the environment
    // of the tests.
    options.unset_env.push_back("SSL_CERT_FILE");
    return options;
  }

  // https origins the runner trusts besides the loopback http ports.
  void trust(const std::vector<std::string>& origins) const {
    std::string text;
    for (const auto& origin : origins) text += origin + "\n";
    write_text(settings_folder(home) / "trusted-origins.txt", text);
  }

  std::vector<std::pair<std::string, std::string>> audit() const {
    std::vector<std::pair<std::string, std::string>> out;
    // A line without a kind or summary gives an empty string rather than an exception.
    for (const auto& line : audit_lines(home)) out.emplace_back(line.value("kind", ""), line.value("summary", ""));
    return out;
  }
};

// The doubled braces matter: with a single pair, nlohmann::json would build the array
// ["apiBaseUrl", base] instead of an object.
inline nlohmann::json set_base(const std::string& base) {
  return request("app_set_config", {{"patch", {{"apiBaseUrl", base}}}});
}

inline nlohmann::json asr_start(nlohmann::json args = nlohmann::json::object()) {
  return request("iv_asr_stream_start", std::move(args));
}
// Takes the text as it is, so a test can send bad base64. The signature matches moss_audio, which
// lets a test hold either in one function pointer.
inline nlohmann::json asr_audio(std::uint64_t handle, const std::string& pcm_base64) {
  return request("iv_asr_stream_audio", {{"handle", handle}, {"pcmBase64", pcm_base64}});
}
inline nlohmann::json asr_stop(std::uint64_t handle) { return request("iv_asr_stream_stop", {{"handle", handle}}); }
inline nlohmann::json asr_close(std::uint64_t handle) { return request("iv_asr_stream_close", {{"handle", handle}}); }

inline nlohmann::json moss_start() { return request("moss_live_start"); }
inline nlohmann::json moss_send(std::uint64_t handle, nlohmann::json action) {
  return request("moss_live_send", {{"handle", handle}, {"action", std::move(action)}});
}
inline nlohmann::json moss_audio(std::uint64_t handle, const std::string& pcm_base64) {
  return request("moss_live_audio", {{"handle", handle}, {"pcmBase64", pcm_base64}});
}
inline nlohmann::json moss_stop(std::uint64_t handle) { return request("moss_live_stop", {{"handle", handle}}); }
inline nlohmann::json moss_status() { return request("moss_live_status"); }

inline nlohmann::json ok(nlohmann::json value) { return nlohmann::json{{"ok", std::move(value)}}; }
inline nlohmann::json err(const std::string& text) { return nlohmann::json{{"err", text}}; }

// The payloads of `app_event` for `handle`, in order.
inline std::vector<nlohmann::json> frames_of(const std::vector<nlohmann::json>& lines, const std::string& app_event,
                                             std::uint64_t handle) {
  std::vector<nlohmann::json> out;
  // Replies are among the lines too and have no payload. The event name is tested first because
  // operator[] on a const json needs the key to exist.
  for (const auto& line : lines)
    if (line.value("event", "") == app_event && line["payload"]["handleId"] == handle) out.push_back(line["payload"]);
  return out;
}

inline std::size_t count_event(const std::vector<nlohmann::json>& frames, const std::string& event) {
  return std::count_if(frames.begin(), frames.end(), [&](const nlohmann::json& f) { return f["event"] == event; });
}

// Waits until `event` has come for `handle`.
inline bool wait_event(const CmdSession& session, const std::string& app_event, std::uint64_t handle,
                       const std::string& event) {
  // The lines are looked at from the start, so an event that came before the call counts and the
  // wait ends at once. To wait for a further one, compare count_event with the number expected.
  return session.wait_for([&](const std::vector<nlohmann::json>& lines) {
    return count_event(frames_of(lines, app_event, handle), event) > 0;
  });
}

}  // namespace orvik::test

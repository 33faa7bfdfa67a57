// The floor of cmd_frames_bench: a neural subscription's reply line and
// printed frames with libcurl, the floors' own splitter and frames, and the
// JSON library: the reply once the stream's headers are in, then each
// event's data read and written again, its frame line printed, the lines of
// each piece libcurl hands over written out together at its end (as the
// command runner writes out a batch), then the closing frame.
//   cmd_frames_floor URL HANDLE
#include <curl/curl.h>

#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "plain_frames.h"
#include "plain_splitter.h"

namespace {

using namespace orvik::bench;

struct Subscription {
  CURL* curl;
  std::string handle;
  PlainSplitter splitter;
  std::optional<std::string> cursor;
  std::uint64_t frames = 0;

  void print(std::string_view event, const std::optional<std::string>& seq, const std::string& data_json) {
    std::string line = "{\"event\":\"neural-frame\",\"payload\":" +
                       plain_neural_frame({handle, event, seq, cursor, frames, 0}, data_json) + "}";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }

  void on_event(const PlainEvent& e) {
    ++frames;
    if (e.id) cursor = e.id;
    print(e.event, e.id, plain_data_json(e.data));
  }
};

// The reply to the request that opened the subscription, once its headers are in, as the runner prints it.
std::size_t on_header(char* bytes, std::size_t size, std::size_t count, void* user) {
  const std::string_view line(bytes, size * count);
  long status = 0;
  curl_easy_getinfo(static_cast<Subscription*>(user)->curl, CURLINFO_RESPONSE_CODE, &status);
  if ((line == "\r\n" || line == "\n") && status == 200) {
    std::string reply =
        nlohmann::json{{"ok", {{"handleId", static_cast<Subscription*>(user)->handle}, {"wired", true}}}}.dump();
    reply += '\n';
    std::fwrite(reply.data(), 1, reply.size(), stdout);
  }
  return size * count;
}

std::size_t on_body(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto* s = static_cast<Subscription*>(user);
  s->splitter.feed(std::string_view(bytes, size * count), [s](const PlainEvent& e) { s->on_event(e); });
  std::fflush(stdout);
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: cmd_frames_floor URL HANDLE\n", stderr);
    return 2;
  }
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  Subscription s{curl, argv[2], {}, std::nullopt, 0};
  curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &s);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  s.print("disconnected", std::nullopt, plain_closing_data(s.cursor, 0));
  std::fflush(stdout);
  return rc == CURLE_OK ? 0 : 1;
}

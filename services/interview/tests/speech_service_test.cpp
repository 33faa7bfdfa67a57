// The service's speech: clip recognition, the streaming recognition
// websocket, and the duplex websocket that answers in speech. The audio is
// an English sentence spoken by espeak-ng (see the fixtures in CMake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "core/base64.h"
#include "core/child_process.h"
#include "core/env.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "contract/frames.h"
#include "support/clients.h"
#include "support/service_process.h"
#include "support/speech_fixtures.h"

namespace orvik::test {
namespace {

std::string form(const std::string& audio, const std::string& type, const std::string& eol) {
  return "--orvikIVAsr" + eol + "Content-Disposition: form-data; name=\"file\"; filename=\"speech.webm\"" + eol +
         "Content-Type: " + type + eol + eol + audio + eol + "--orvikIVAsr" + eol +
         "Content-Disposition: form-data; name=\"model\"" + eol + eol + "sensevoice" + eol + "--orvikIVAsr--" + eol;
}

HttpReply upload(std::uint16_t port, const std::string& content_type, const std::string& body) {
  return request(port, "POST", "/api/v1/interview/asr", with_key({{"Content-Type", content_type}}), body);
}

std::string asr_path(const std::string& key = kServiceKey) { return "/api/v1/interview/asr/stream?key=" + key; }

class SpeechService : public testing::Test {
 protected:
  ServiceProcess service;

  void TearDown() override { EXPECT_EQ(service.terminate(), 0) << service.error_output(); }
};

TEST_F(SpeechService, ClipsAreRecognisedWhateverTheirContainerAndBadOnesRefused) {
  const std::string multipart = "multipart/form-data; boundary=orvikIVAsr";
  const std::string webm = speech_fixture("sentence.webm");
  struct Good {
    std::string content_type;
    std::string body;
  };
  const Good goods[] = {
      {multipart, form(webm, "audio/webm", "\n")},  // the console's own bytes: bare line feeds
      {multipart, form(speech_fixture("sentence-44k-stereo.wav"), "audio/wav", "\r\n")},
      {"audio/webm", webm},  // the browser preview's bare upload
  };
  for (const Good& g : goods) {
    HttpReply reply = upload(service.port(), g.content_type, g.body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    Json text = json_of(reply);
    EXPECT_TRUE(has_key_words(text["text"])) << text.dump();
    EXPECT_EQ(text["language"], "en-US");
    EXPECT_NEAR(text["duration_ms"].get<double>(), speech_fixture("sentence-16k.wav").size() / 32.0, 100);
  }

  // Glued from a stereo and a mono recording: the sentence twice.
  for (const char* name : {"sentence-stereo-then-mono.mp3", "sentence-stereo-then-mono.aac"}) {
    HttpReply reply = upload(service.port(), multipart, form(speech_fixture(name), "audio/mpeg", "\r\n"));
    ASSERT_EQ(reply.status, 200) << name << " " << reply.body;
    Json text = json_of(reply);
    EXPECT_TRUE(has_key_words(text["text"])) << name << " " << text.dump();
    EXPECT_NEAR(text["duration_ms"].get<double>(), speech_fixture("sentence-16k.wav").size() / 16.0, 250) << name;
  }

  const std::string bads[][2] = {
      {multipart, form(webm, "audio/webm", "\n").substr(0, 400)},  // no closing delimiter
      {multipart, "--orvikIVAsr\nContent-Disposition: form-data; name=\"model\"\n\nsensevoice\n--orvikIVAsr--\n"},
      {multipart, form("", "audio/webm", "\n")},
      // a RIFF header with its zero bytes, then no WAVE chunk worth the name
      {multipart, form(std::string("RIFF\x10\0\0\0WAVEjunk", 16), "audio/wav", "\n")},
      {multipart, form(webm.substr(0, 40), "audio/webm", "\n")},
      {"multipart/form-data", form(webm, "audio/webm", "\n")},  // no boundary
      {"text/plain", "hello"},
      {"audio/ogg", "definitely not audio"},
  };
  for (const auto& bad : bads) {
    HttpReply reply = upload(service.port(), bad[0], bad[1]);
    EXPECT_EQ(reply.status, 400) << bad[0] << " " << reply.body;
  }
  EXPECT_EQ(call(service.port(), "GET", "/api/v1/interview/voices").status, 200);
  EXPECT_TRUE(service.running());
}

TEST_F(SpeechService, TheRecognitionSocketGivesPartialsThenTheFinalText) {
  EXPECT_EQ(handshake_status(service.port(), "/api/v1/interview/asr/stream"), 401);
  EXPECT_EQ(handshake_status(service.port(), asr_path("some-other-key-000")), 403);
  EXPECT_EQ(handshake_status(service.port(), "/api/v1/interview/nothing/stream"), 404);

  WsClient ws(service.port(), asr_path());
  EXPECT_EQ(ws.next()["type"], "ready");
  ws.send_binary(std::string(3200, '\0'));
  EXPECT_EQ(ws.next()["type"], "error") << "audio before start";
  ws.send(Json("not an object"));
  EXPECT_EQ(ws.next()["type"], "error");
  ws.send(Json{{"cmd", "rewind"}});
  EXPECT_EQ(ws.next()["type"], "error");
  ws.send(Json{{"cmd", "stop"}});
  EXPECT_EQ(ws.next(), (Json{{"type", "final"}, {"text", ""}})) << "nothing was open";

  const std::string pcm = sentence_pcm16();
  auto say = [&] {
    ws.send(Json{{"cmd", "start"}, {"persona", {{"bot_name", "Velka"}}}});
    EXPECT_EQ(ws.next(60s)["type"], "started") << "the recogniser is loaded on first use";
    // 200 ms frames as the page sends them; an odd cut carries a byte over.
    ws.send_binary(pcm.substr(0, 6401));
    for (std::size_t at = 6401; at < pcm.size(); at += 6400) ws.send_binary(pcm.substr(at, 6400));
    ws.send(Json{{"cmd", "stop"}});
    return ws.until("final");
  };
  std::vector<Json> seen = say();
  int partials = 0;
  for (const auto& m : seen) partials += m["type"] == "partial";
  EXPECT_GE(partials, 2);
  EXPECT_TRUE(has_key_words(seen.back()["text"])) << seen.back().dump();

  // Once more on the same connection: the same words, whatever came before.
  EXPECT_EQ(say().back()["text"], seen.back()["text"]);
}

// A text message nested past the reader's cap is refused as it is read,
// before its deep first member is copied beside the next; the socket hears on.
TEST_F(SpeechService, AMessageNestedPastTheCapIsRefusedAndTheSocketHearsOn) {
  WsClient ws(service.port(), asr_path());
  EXPECT_EQ(ws.next()["type"], "ready");
  const std::size_t levels = 200000;  // a message holds 512 KiB
  ws.send_text(R"({"cmd":)" + std::string(levels, '[') + std::string(levels, ']') + R"(,"persona":{}})");
  EXPECT_EQ(ws.next(), (Json{{"type", "error"}, {"message", "消息需为 JSON 对象"}}));
  ws.send(Json{{"cmd", "stop"}});
  EXPECT_EQ(ws.next(), (Json{{"type", "final"}, {"text", ""}}));
  EXPECT_TRUE(service.running());
}

TEST_F(SpeechService, TheDuplexSocketAnswersInSpeech) {
  WsClient ws(service.port(), "/api/v1/interview/seeduplex/stream?key=" + std::string(kServiceKey));
  EXPECT_EQ(ws.next()["type"], "ready");
  ws.send(Json{{"cmd", "start"},
               {"persona", {{"bot_name", "Brisna"}, {"system_role", "你是数字人Brisna"}, {"speaking_style", "亲切"}}}});

  auto spoken = [](const std::vector<Json>& messages, std::string& text) {
    double sum = 0;
    std::size_t samples = 0;
    for (const auto& m : messages) {
      if (m["type"] == "chat") text += m["text"].get<std::string>();
      if (m["type"] != "audio") continue;
      EXPECT_EQ(m["rate"], 24000);
      auto decoded = base64_decode(m["b64"].get<std::string>());
      EXPECT_TRUE(decoded.has_value()) << "audio that is not base64";
      const std::string bytes = decoded.value_or("");
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
        sum += static_cast<double>(v) * v;
        ++samples;
      }
    }
    const auto count = static_cast<double>(samples);
    return std::make_pair(count / 24000.0, samples ? std::sqrt(sum / count) / 32768.0 : 0.0);
  };

  std::vector<Json> greeting = ws.until("chat_ended");
  EXPECT_EQ(greeting.front()["type"], "started");
  std::string said;
  auto [seconds, loudness] = spoken(greeting, said);
  EXPECT_NE(said.find("我是Brisna"), std::string::npos);
  EXPECT_EQ(greeting.back()["text"], said);
  EXPECT_GT(seconds, 3.0);
  EXPECT_GT(loudness, 0.02) << "not silence";

  // The user answers (in English, all the recogniser knows), with the pauses around it.
  const std::string pause(16000 * 2, '\0');
  const std::string pcm = sentence_pcm16();
  ws.send_binary(pause);
  for (std::size_t at = 0; at < pcm.size(); at += 6400) ws.send_binary(pcm.substr(at, 6400));
  ws.send_binary(pause);
  std::vector<Json> heard = ws.until("final");
  EXPECT_TRUE(has_key_words(heard.back()["text"])) << heard.back().dump();
  std::vector<Json> answer = ws.until("chat_ended");
  std::string reply;
  auto [answer_seconds, answer_loudness] = spoken(answer, reply);
  EXPECT_NE(reply.find("这个东西主要是谁在用"), std::string::npos) << reply;
  EXPECT_GT(answer_seconds, 1.0);
  EXPECT_GT(answer_loudness, 0.02);
}

// Every message type both sockets send is a frame word of the contract, and
// between them they send every word it lists.
TEST_F(SpeechService, EverySocketMessageIsAFrameWordOfTheContract) {
  std::set<std::string> sent;
  auto keep = [&](const std::vector<Json>& messages) {
    for (const Json& m : messages) {
      const std::string type = m.value("type", "");
      EXPECT_NE(std::find(frames::asr::kFrames.begin(), frames::asr::kFrames.end(), type), frames::asr::kFrames.end())
          << m.dump().substr(0, 200);
      sent.insert(type);
    }
  };
  const std::string pcm = sentence_pcm16();
  const std::string pause(16000 * 2, '\0');
  {
    WsClient ws(service.port(), asr_path());
    keep({ws.next()});
    ws.send(Json{{"cmd", "rewind"}});
    keep({ws.next()});
    ws.send(Json{{"cmd", "start"}});
    keep(ws.until("started"));
    for (std::size_t at = 0; at < pcm.size(); at += 6400) ws.send_binary(pcm.substr(at, 6400));
    ws.send(Json{{"cmd", "stop"}});
    keep(ws.until("final"));
  }
  {
    WsClient ws(service.port(), "/api/v1/interview/seeduplex/stream?key=" + std::string(kServiceKey));
    keep({ws.next()});
    ws.send(Json{{"cmd", "start"}, {"persona", {{"bot_name", "Brisna"}}}});
    keep(ws.until("chat_ended"));
    ws.send_binary(pause);
    for (std::size_t at = 0; at < pcm.size(); at += 6400) ws.send_binary(pcm.substr(at, 6400));
    ws.send_binary(pause);
    keep(ws.until("chat_ended"));
  }
  EXPECT_EQ(sent, std::set<std::string>(frames::asr::kFrames.begin(), frames::asr::kFrames.end()));
}

// A client that sends audio as fast as it can (Python's websockets,
// support/speech_flood.py) is read no faster than the service handles it:
// the flood sets no new peak of the service's memory, and the socket still
// hears the sentence afterwards.
TEST_F(SpeechService, AFloodOfAudioIsHeldBackAndTheSocketStillHears) {
  constexpr int kFloodMebibytes = 128;
  // Under ASan freed memory is kept aside (up to 256 MiB) before it is used
  // again, and would count as the service's own: a small quarantine keeps
  // the peak what the service holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=16").c_str(), 1);
  struct Channel {
    const char* path;
    const char* kind;
  };
  for (const Channel& channel :
       {Channel{"/api/v1/interview/asr/stream", "asr"}, Channel{"/api/v1/interview/seeduplex/stream", "duplex"}}) {
    SCOPED_TRACE(channel.kind);
    ServiceProcess flooded;  // its own, so the peak is this flood's
    const std::string url = "ws://127.0.0.1:" + std::to_string(flooded.port()) + channel.path + "?key=" + kServiceKey;
    Pipe out = Pipe::make().value();
    ChildProcess::Spec spec;
    spec.program = "/usr/bin/python3";
    spec.arguments = {"python3",
                      IV_SPEECH_FLOOD,
                      url,
                      speech_fixture_path("sentence-16k.wav"),
                      std::to_string(flooded.pid()),
                      std::to_string(kFloodMebibytes),
                      channel.kind};
    spec.environment = ChildEnvironment::current().entries();
    spec.descriptors = {{1, out.write_end()}};
    auto client = ChildProcess::start(spec);
    ASSERT_TRUE(client.ok()) << client.error();
    out.close_write();
    LineReader lines(out.read_end());
    auto next_line = [&] {
      std::optional<std::string> line = lines.next();
      return line ? Json::parse(*line, nullptr, false) : Json();
    };
    const Json flood = next_line();
    ASSERT_TRUE(flood.is_object()) << flooded.error_output();
    const double grown_mib = (flood["peak_after_kib"].get<double>() - flood["peak_before_kib"].get<double>()) / 1024;
#if defined(__SANITIZE_THREAD__)
    (void)grown_mib;  // ThreadSanitizer shadows every byte the service touches several times over
#else
    EXPECT_LT(grown_mib, kFloodMebibytes / 2) << flood.dump();
#endif
    const Json heard = next_line();
    ASSERT_TRUE(heard.is_object()) << "the socket heard nothing more";
    // The flood's own words never hold these; the sentence's start is less
    // sure after it than in a quiet session.
    EXPECT_NE(heard["text"].get<std::string>().find("coffee shop"), std::string::npos) << heard.dump();
    out.close_read();
    client->wait();
    EXPECT_EQ(flooded.terminate(), 0) << flooded.error_output();
  }
}

}  // namespace
}  // namespace orvik::test

// Both of the project's programs, as real processes under a low limit of
// open descriptors: every request they cannot read is refused and its
// connection let go, so a stream of them never stops them answering; a
// request whose body they cannot be sure of, or whose Host is missing or
// repeated, is refused before a byte of its body is taken for another
// request; JSON nested past the reader's cap is refused as it is read. And
// the line each prints with its port, which its starters read.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/limited_process.h"
#include "support/raw_client.h"

namespace orvik::test {
namespace {

constexpr int kDescriptorLimit = 64;
constexpr int kRounds = 200;

struct Program {
  const char* tag;
  ProgramStart start;
  // A request it answers when well, behind its key.
  std::string path;
  Headers headers;
  int status;
  // What stands before the port on its port line.
  std::string port_line_lead;
  // A route taking a JSON body, the text of its 400 for a body that is no
  // JSON, and the route's body limit.
  std::string json_path;
  std::string not_json_text;
  std::size_t body_limit;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.tag; }

std::vector<Program> programs() {
  const std::string key = "broken-requests-key-0123";
  const std::string token = "0123456789abcdef0123456789abcdef";
  return {
      {"InterviewService",
       {ORVIK_INTERVIEW_SERVICE, {"--key", key, "--port", "0"}, {}, kDescriptorLimit},
       "/api/v1/interview/voices",
       {{"X-API-Key", key}},
       200,
       "",
       "/api/v1/interview/session",
       "请求体不是合法的 JSON",
       1 << 20},
      {"LocalAgent",
       {YASKEL_SERVER, {}, {{"YASKEL_PORT", "0"}, {"YASKEL_LOCAL_TOKEN", token}}, kDescriptorLimit},
       "/api/policy",
       {{"X-Local-Token", token}},
       200,
       "yaskel_server listening on 127.0.0.1:",
       "/api/policy",
       "invalid JSON body",
       64 * 1024},
  };
}

enum class Then { wait, end_sending };

struct Broken {
  const char* name;
  std::string bytes;
  int status;
  Then then = Then::wait;
};

const std::string kChunked = "POST /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";

// The one that used to hold its descriptor for good.
const Broken kLongTrailer{"trailer field of 64 KiB",
                          kChunked + "1\r\na\r\n0\r\nX-Trail: " + std::string(65536, 't') + "\r\n\r\n", 431};

const std::vector<Broken>& other_broken() {
  static const std::vector<Broken> cases = {
      {"head over the limit", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(32768, 'h') + "\r\n\r\n",
       431},
      {"declared body over the limit", "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n", 413},
      {"bad chunk size", kChunked + "zz\r\nab\r\n0\r\n\r\n", 400},
      {"bad method", "G(T /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"bad version", "GET /healthz HTTP/one\r\nHost: x\r\n\r\n", 400},
      {"head cut short", "GET /healthz HTTP/1.1\r\nHost: x\r\n", 400, Then::end_sending},
      {"chunked body cut short", kChunked + "10\r\nabc", 400, Then::end_sending},
  };
  return cases;
}

void expect_refused(std::uint16_t port, const Broken& broken) {
  RawClient client(port);
  client.send(broken.bytes);
  if (broken.then == Then::end_sending) client.end_sending();
  HttpReply reply;
  try {
    reply = client.read_reply();
  } catch (const std::runtime_error& failure) {
    FAIL() << broken.name << ": no answer (" << failure.what() << ")";
  }
  ASSERT_EQ(reply.status, broken.status) << broken.name;
  ASSERT_TRUE(client.closed_by_peer()) << broken.name;
}

class BrokenRequests : public testing::TestWithParam<Program> {};

TEST_P(BrokenRequests, AreRefusedAndLetGoUnderALowDescriptorLimit) {
  const Program& program = GetParam();
  LimitedProcess process(program.start);
  const std::size_t held = process.open_descriptors();
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_NO_FATAL_FAILURE(expect_refused(process.port(), kLongTrailer)) << "round " << round;
    const Broken& other = other_broken()[static_cast<std::size_t>(round) % other_broken().size()];
    ASSERT_NO_FATAL_FAILURE(expect_refused(process.port(), other)) << "round " << round;
  }
  EXPECT_LE(process.open_descriptors(), held + 2);
  Headers headers = program.headers;
  headers.emplace_back("Connection", "close");
  RawClient client(process.port());
  client.send_request("GET", program.path, headers);
  EXPECT_EQ(client.read_reply().status, program.status) << process.error_output();
}

std::string header_lines(const Headers& headers) {
  std::string lines;
  for (const auto& [name, value] : headers) lines += name + ": " + value + "\r\n";
  return lines;
}

// What the program answers when well, as the next request on a connection.
std::string well_request(const Program& program) {
  return "GET " + program.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header_lines(program.headers) + "\r\n";
}

class UnsureBodies : public testing::TestWithParam<Program> {};

// A body whose end the server cannot be sure of is refused with the
// connection: its bytes are never read as a request of their own.
TEST_P(UnsureBodies, AreRefusedAndTheirBytesNeverServed) {
  const Program& program = GetParam();
  LimitedProcess process(program.start);
  struct Framing {
    const char* name;
    const char* version;
    std::string lines;
  };
  const Framing cases[] = {
      {"a coding it does not know", "1.1", "Transfer-Encoding: xchunked\r\n"},
      {"gzip", "1.1", "Transfer-Encoding: gzip\r\n"},
      {"identity", "1.1", "Transfer-Encoding: identity\r\n"},
      {"chunked, then another", "1.1", "Transfer-Encoding: chunked, identity\r\n"},
      {"another, then chunked", "1.1", "Transfer-Encoding: gzip, chunked\r\n"},
      {"codings over two lines", "1.1", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"},
      {"chunked twice", "1.1", "Transfer-Encoding: chunked, chunked\r\n"},
      {"no coding", "1.1", "Transfer-Encoding: \r\n"},
      {"a coding beside a length", "1.1", "Transfer-Encoding: gzip\r\nContent-Length: 0\r\n"},
      {"chunked beside a length", "1.1", "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n"},
      {"a length beside chunked", "1.1", "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n"},
      {"chunked in HTTP/1.0", "1.0", "Transfer-Encoding: chunked\r\n"},
      {"lengths that disagree", "1.1", "Content-Length: 0\r\nContent-Length: 5\r\n"},
  };
  for (const Framing& c : cases) {
    RawClient client(process.port());
    client.send("POST " + program.json_path + " HTTP/" + c.version + "\r\nHost: 127.0.0.1\r\n" +
                header_lines(program.headers) + c.lines + "\r\n" + well_request(program));
    HttpReply reply = client.read_reply();
    EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body.substr(0, 200);
    EXPECT_TRUE(client.closed_by_peer()) << c.name << ": the body was served as a request";
  }
  // A chunked body is still read whole, and the next request is its own.
  RawClient client(process.port());
  client.send("POST " + program.json_path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header_lines(program.headers) +
              "Transfer-Encoding: Chunked\r\n\r\n1\r\n{\r\n0\r\n\r\n" + well_request(program));
  HttpReply refused = client.read_reply();
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(nlohmann::json::parse(refused.body).value("error", ""), program.not_json_text);
  EXPECT_EQ(client.read_reply().status, program.status) << process.error_output();
}

class HostLines : public testing::TestWithParam<Program> {};

// Each HTTP/1.1 request names its host once; HTTP/1.0 may leave it out.
TEST_P(HostLines, OneIsNeededInHttp11AndTwoAreRefused) {
  const Program& program = GetParam();
  LimitedProcess process(program.start);
  struct Case {
    const char* name;
    const char* version;
    std::string lines;
    int status;
  };
  const Case cases[] = {
      {"HTTP/1.1 without one", "1.1", "", 400},
      {"HTTP/1.1 with two alike", "1.1", "Host: 127.0.0.1\r\nHost: 127.0.0.1\r\n", 400},
      {"HTTP/1.1 with two apart", "1.1", "Host: 127.0.0.1\r\nHost: localhost\r\n", 400},
      {"HTTP/1.0 with two", "1.0", "Host: 127.0.0.1\r\nHost: 127.0.0.1\r\n", 400},
      {"HTTP/1.1 with one", "1.1", "Host: 127.0.0.1\r\n", program.status},
      {"HTTP/1.0 without one", "1.0", "", program.status},
  };
  for (const Case& c : cases) {
    RawClient client(process.port());
    client.send("GET " + program.path + " HTTP/" + c.version + "\r\n" + c.lines + header_lines(program.headers) +
                "Connection: close\r\n\r\n");
    HttpReply reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.substr(0, 200);
    if (c.status == 400) {
      EXPECT_TRUE(client.closed_by_peer()) << c.name;
    }
  }
}

class DeepJson : public testing::TestWithParam<Program> {};

// JSON nested deeper than the reader's cap (128 levels) is refused as it is
// read, with the route's text for a body that is no JSON, however deep it
// goes; a body at the cap is read.
TEST_P(DeepJson, IsRefusedAsItIsReadAndTheProgramGoesOn) {
  const Program& program = GetParam();
  LimitedProcess process(program.start);
  struct Shape {
    const char* name;
    std::string lead, open, middle, close, tail;
    std::size_t levels;  // 0: as many as the body limit holds
  };
  const Shape shapes[] = {
      // its member list grown by copying the deep member
      {"a deep first member, then another", R"({"a":)", "[", "", "]", R"(,"b":1})", 0},
      {"a deep member alone", R"({"a":)", "[", "", "]", "}", 0},
      {"objects in objects", "", R"({"a":)", "1", "}", "", 0},
      {"one level past the cap", R"({"a":)", "[", "", "]", R"(,"b":1})", 128},
  };
  for (const Shape& shape : shapes) {
    const std::size_t per_level = shape.open.size() + shape.close.size();
    const std::size_t levels = shape.levels ? shape.levels : (program.body_limit - 64) / per_level;
    std::string body = shape.lead;
    for (std::size_t i = 0; i < levels; ++i) body += shape.open;
    body += shape.middle;
    for (std::size_t i = 0; i < levels; ++i) body += shape.close;
    body += shape.tail;
    HttpReply reply = http_request(process.port(), "POST", program.json_path, program.headers, body);
    EXPECT_EQ(reply.status, 400) << shape.name << process.error_output();
    EXPECT_EQ(nlohmann::json::parse(reply.body).value("error", ""), program.not_json_text) << shape.name;
  }
  const std::string at_the_cap = R"({"a":)" + std::string(127, '[') + std::string(127, ']') + R"(,"b":1})";
  HttpReply read = http_request(process.port(), "POST", program.json_path, program.headers, at_the_cap);
  EXPECT_NE(nlohmann::json::parse(read.body).value("error", ""), program.not_json_text) << read.body.substr(0, 200);
  EXPECT_EQ(http_request(process.port(), "GET", program.path, program.headers).status, program.status)
      << process.error_output();
}

class PortLine : public testing::TestWithParam<Program> {};

TEST_P(PortLine, IsTheFirstLineAndAsItsStartersReadIt) {
  const Program& program = GetParam();
  LimitedProcess process(program.start);
  EXPECT_EQ(process.first_line(), program.port_line_lead + std::to_string(process.port()) + "\n");
}

std::string tag_of(const testing::TestParamInfo<Program>& info) { return info.param.tag; }
INSTANTIATE_TEST_SUITE_P(BothPrograms, BrokenRequests, testing::ValuesIn(programs()), tag_of);
INSTANTIATE_TEST_SUITE_P(BothPrograms, UnsureBodies, testing::ValuesIn(programs()), tag_of);
INSTANTIATE_TEST_SUITE_P(BothPrograms, HostLines, testing::ValuesIn(programs()), tag_of);
INSTANTIATE_TEST_SUITE_P(BothPrograms, DeepJson, testing::ValuesIn(programs()), tag_of);
INSTANTIATE_TEST_SUITE_P(BothPrograms, PortLine, testing::ValuesIn(programs()), tag_of);

}  // namespace
}  // namespace orvik::test

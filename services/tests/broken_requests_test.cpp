// Both of the project's programs, as real processes under a low limit of
// open descriptors: every request they cannot read is refused and its
// connection let go, so a stream of them never stops them answering. And
// the line each prints with its port, which its starters read.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/limited_process.h"
#include "support/raw_client.h"

namespace orvik::test {
namespace {

constexpr int kDescriptorLimit = 64;
constexpr int kRounds = 200;

struct Program {
  const char* tag;
  ProgramStart start;
  // A request it answers when well.
  std::string path;
  Headers headers;
  int status;
  // What stands before the port on its port line.
  std::string port_line_lead;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.tag; }

std::vector<Program> programs() {
  const std::string key = "broken-requests-key-0123";
  return {
      {"InterviewService",
       {ORVIK_INTERVIEW_SERVICE, {"--key", key, "--port", "0"}, {}, kDescriptorLimit},
       "/api/v1/interview/voices",
       {{"X-API-Key", key}},
       200,
       ""},
      {"LocalAgent",
       {YASKEL_SERVER,
        {},
        {{"YASKEL_PORT", "0"}, {"YASKEL_LOCAL_TOKEN", "0123456789abcdef0123456789abcdef"}},
        kDescriptorLimit},
       "/healthz",
       {},
       200,
       "yaskel_server listening on 127.0.0.1:"},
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

class PortLine : public testing::TestWithParam<Program> {};

TEST_P(PortLine, IsTheFirstLineAndAsItsStartersReadIt) {
  const Program& program = GetParam();
  LimitedProcess process(program.start);
  EXPECT_EQ(process.first_line(), program.port_line_lead + std::to_string(process.port()) + "\n");
}

std::string tag_of(const testing::TestParamInfo<Program>& info) { return info.param.tag; }
INSTANTIATE_TEST_SUITE_P(BothPrograms, BrokenRequests, testing::ValuesIn(programs()), tag_of);
INSTANTIATE_TEST_SUITE_P(BothPrograms, PortLine, testing::ValuesIn(programs()), tag_of);

}  // namespace
}  // namespace orvik::test

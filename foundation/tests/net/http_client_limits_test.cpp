// The optional limits beside the total one.
#include <gtest/gtest.h>

#include "net/http/http_client.h"
#include "support/fake_backend.h"

namespace orvik::http {
namespace {

using test::Answer;
using test::FakeBackend;

TEST(HttpClientLimits, AStalledTransferEndsAtTheLowSpeedLimitLongBeforeTheTotalOne) {
  FakeBackend backend;
  // The head and a little of the body, then nothing.
  backend.on("/slow", Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc").then_stall());
  auto client = std::move(Client::build(20)).value();
  client.set_connect_limit(std::chrono::seconds(5));
  client.set_low_speed_limit(100, std::chrono::seconds(1));
  auto reply = client.send(Request{"GET", backend.base_url() + "/slow", {}, std::nullopt});
  backend.release();
  auto* error = std::get_if<TransportError>(&reply);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->stage, FailureStage::WhileBody);
  EXPECT_NE(error->message.find("Operation too slow"), std::string::npos) << error->message;
}

}  // namespace
}  // namespace orvik::http

// The lines between the agent and a run's worker: each written line reads
// back, and a line nested past the JSON reader's cap is no line of the two.
#include "local_agent/worker_protocol.h"

#include <gtest/gtest.h>

namespace orvik::agent {
namespace {

// A report with an extra member `levels` deep in arrays, the whole line
// one level deeper.
std::string report_with_depth(std::size_t levels) {
  return R"({"kind":"started","step":1,"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

TEST(WorkerProtocol, LinesReadBackAndDeepOnesAreRefused) {
  WorkerReport finished{WorkerReport::Kind::finished, 2, 0, "报告.docx", 1234, std::string(64, 'a'), ""};
  auto read = parse_report(report_line(finished));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->kind, WorkerReport::Kind::finished);
  EXPECT_EQ(read->file, "报告.docx");
  EXPECT_EQ(read->size, 1234u);

  WorkerJob job{4321, "/tmp/run", std::chrono::milliseconds(5), "写一份周报", {}};
  auto job_read = parse_job(job_line(job));
  ASSERT_TRUE(job_read);
  EXPECT_EQ(job_read->goal, "写一份周报");

  struct Case {
    std::size_t levels;
    bool read;
  };
  const Case cases[] = {{127, true}, {128, false}, {30000, false}};
  for (const Case& c : cases) EXPECT_EQ(parse_report(report_with_depth(c.levels)).has_value(), c.read) << c.levels;
}

}  // namespace
}  // namespace orvik::agent

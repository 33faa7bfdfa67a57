/*
 * Carries out one job inside the worker process: the job line comes in on standard input, the
 * steps are taken in order, and reports go out on standard output as they move on. Finished
 * reports are also kept, so that the last step can list the earlier files with their digests. The
 * exit code tells how it ended: 0 done, 1 a file not written, 2 no usable job, 3 another parent, 4
 * no folder, 5 output failed, 6 no answer to an approval.
 */
#include "local_agent/worker_main.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "core/descriptor_io.h"
#include "core/sha256.h"

namespace orvik::agent {

namespace {

constexpr std::size_t kJobLineLimit = 1 << 20;

std::optional<std::string> read_line(std::FILE* in, std::size_t limit) {
  std::string line;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (c == '\n') return line;
    // A line of exactly `limit` bytes still passes; one more byte before the line end gives
    // nothing.
    if (line.size() >= limit) return std::nullopt;
    line.push_back(static_cast<char>(c));
  }
  // Input that ends before a line end counts as no line, so a job cut short is not acted on.
  return std::nullopt;
}

WorkerReport about(WorkerReport::Kind kind, std::size_t step) {
  WorkerReport value;
  value.kind = kind;
  value.step = step;
  return value;
}

void report(const WorkerReport& value) {
  std::string line = report_line(value) + "\n";
  // Output to a pipe is fully buffered, so without the flush the agent would see progress late and
  // in lumps.
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) std::_Exit(5);
}

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool write_new_file(int folder, const std::string& name, const std::string& bytes) {
  // O_EXCL makes an existing name fail instead of being overwritten.
  int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = write_all(fd, bytes) == 0;
  // Closed even after a failed write, and a failing close counts as a failed write too.
  return ::close(fd) == 0 && written;
}

}  // namespace

std::string step_text(const WorkerJob& job, const PlanStep& step, const std::vector<WorkerReport>& done) {
  std::string text = "# 第 " + std::to_string(step.number) + " 步：" + step.title + "\n\n";
  text += "- 目标：" + job.goal + "\n";
  text += "- 部门：" + step.department + "\n";
  text += "- 动作：" + step.verb + "\n\n";
  // The last step is known by its number, so steps have to be numbered from 1 up to their count.
  if (step.number == job.steps.size()) {
    text += "## 交付清单\n\n| 步骤 | 文件 | SHA-256 |\n|---|---|---|\n";
    for (const WorkerReport& report : done) {
      const PlanStep& earlier = job.steps.at(report.step - 1);
      text += "| " + std::to_string(earlier.number) + ". " + earlier.title + " | " + report.file + " | " +
              report.sha256 + " |\n";
    }
  } else {
    text += "## 产出\n\n";
    text += "1. 围绕「" + step.title + "」整理输入、约束与完成标准。\n";
    text += "2. 给出可直接修改的初稿结构。\n";
    text += "3. 列出需要人工确认的事项。\n";
  }
  text += "\n（本地模拟产出：由本地orvik按模板生成，未运行任何外部程序，未访问网络。）\n";
  return text;
}

int worker_main() {
  // The run's worker lives no longer than the agent that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  auto line = read_line(stdin, kJobLineLimit);
  if (!line) return 2;
  auto job = parse_job(*line);
  if (!job) return 2;
  // The death signal covers only a parent that ends after prctl; one that ended earlier shows here
  // as a different parent id.
  if (::getppid() != job->agent) return 3;
  int folder = ::open(job->folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return 4;

  std::vector<WorkerReport> done;
  for (const PlanStep& step : job->steps) {
    report(about(WorkerReport::Kind::started, step.number));
    if (step.needs_approval) {
      report(about(WorkerReport::Kind::approval, step.number));
      std::optional<std::string> answer;
      do {
        answer = read_line(stdin, 256);
        if (!answer) return 6;  // the agent went away without approving
      } while (*answer != kApproveLine);
    }
    for (int percent : {34, 67, 100}) {
      std::this_thread::sleep_for(job->tick);
      WorkerReport progress = about(WorkerReport::Kind::progress, step.number);
      progress.percent = percent;
      report(progress);
    }
    std::string text = step_text(*job, step, done);
    if (!plain_name(step.file) || !write_new_file(folder, step.file, text)) {
      WorkerReport failure = about(WorkerReport::Kind::error, step.number);
      failure.message = "产物写入失败：" + step.file;
      report(failure);
      return 1;
    }
    WorkerReport finished = about(WorkerReport::Kind::finished, step.number);
    finished.file = step.file;
    finished.size = text.size();
    // Size and digest come from the text in memory, which is what was just written.
    finished.sha256 = sha256_hex(text);
    report(finished);
    done.push_back(std::move(finished));
  }
  ::close(folder);
  return 0;
}

}  // namespace orvik::agent

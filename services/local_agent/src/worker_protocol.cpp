/*
 * Turns jobs and reports into single JSON lines and back. A job passes through job_line and
 * parse_job, a report through report_line and parse_report, and the key names within each pair
 * must stay the same. A line that is not an object, lacks a needed key or holds a value of the
 * wrong type gives nothing as a whole, not a half-filled result.
 */
#include "local_agent/worker_protocol.h"

#include "core/json_read.h"

namespace orvik::agent {

namespace {

using json = nlohmann::json;

const char* kind_name(WorkerReport::Kind kind) {
  switch (kind) {
    case WorkerReport::Kind::started: return "started";
    case WorkerReport::Kind::progress: return "progress";
    case WorkerReport::Kind::approval: return "approval";
    case WorkerReport::Kind::finished: return "finished";
    case WorkerReport::Kind::error: return "error";
  }
  // With no default case a compiler can warn about a kind left without a name; this line serves
  // only values outside the enum.
  return "error";
}

std::optional<json> parse_object(const std::string& line) {
  auto value = read_json(line);
  // The parsers look values up by key, so valid JSON of another shape, such as [1], is refused
  // too.
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::string job_line(const WorkerJob& job) {
  json steps = json::array();
  for (const PlanStep& step : job.steps) {
    steps.push_back({{"number", step.number},
                     {"title", step.title},
                     {"verb", step.verb},
                     {"department", step.department},
                     {"file", step.file},
                     {"approval", step.needs_approval}});
  }
  json line = {{"agent", job.agent},
               {"folder", job.folder},
               {"tick_ms", job.tick.count()},
               {"goal", job.goal},
               {"steps", steps}};
  // dump escapes line breaks inside strings, so a goal of two lines still travels as one.
  // `replace` puts U+FFFD for invalid UTF-8, on which dump would otherwise throw.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<WorkerJob> parse_job(const std::string& line) {
  auto value = parse_object(line);
  if (!value) return std::nullopt;
  try {
    WorkerJob job;
    // at() throws on a missing key and get() on text where a number belongs; both exceptions
    // derive from json::exception and end in the catch below.
    job.agent = value->at("agent").get<pid_t>();
    job.folder = value->at("folder").get<std::string>();
    job.tick = std::chrono::milliseconds(value->at("tick_ms").get<long long>());
    job.goal = value->at("goal").get<std::string>();
    // An array keeps its order, so the worker takes the steps in the order they were listed.
    for (const json& item : value->at("steps")) {
      PlanStep step;
      step.number = item.at("number").get<std::size_t>();
      step.title = item.at("title").get<std::string>();
      step.verb = item.at("verb").get<std::string>();
      step.department = item.at("department").get<std::string>();
      step.file = item.at("file").get<std::string>();
      step.needs_approval = item.at("approval").get<bool>();
      job.steps.push_back(std::move(step));
    }
    return job;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::string report_line(const WorkerReport& report) {
  json line = {{"kind", kind_name(report.kind)}, {"step", report.step}};
  // Each kind carries only its own fields, and parse_report demands exactly these; a field added
  // here must be read there as well.
  switch (report.kind) {
    case WorkerReport::Kind::progress: line["percent"] = report.percent; break;
    case WorkerReport::Kind::finished:
      line["file"] = report.file;
      line["size"] = report.size;
      line["sha256"] = report.sha256;
      break;
    case WorkerReport::Kind::error: line["message"] = report.message; break;
    default: break;
  }
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<WorkerReport> parse_report(const std::string& line) {
  auto value = parse_object(line);
  if (!value) return std::nullopt;
  try {
    WorkerReport report;
    std::string kind = value->at("kind").get<std::string>();
    report.step = value->at("step").get<std::size_t>();
    if (kind == "started") {
      report.kind = WorkerReport::Kind::started;
    } else if (kind == "progress") {
      report.kind = WorkerReport::Kind::progress;
      report.percent = value->at("percent").get<int>();
    } else if (kind == "approval") {
      report.kind = WorkerReport::Kind::approval;
    } else if (kind == "finished") {
      report.kind = WorkerReport::Kind::finished;
      report.file = value->at("file").get<std::string>();
      report.size = value->at("size").get<std::uintmax_t>();
      report.sha256 = value->at("sha256").get<std::string>();
    } else if (kind == "error") {
      report.kind = WorkerReport::Kind::error;
      report.message = value->at("message").get<std::string>();
    } else {
      // An unknown kind is no report, so a new one needs its branch here as well as its name in
      // kind_name.
      return std::nullopt;
    }
    return report;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace orvik::agent

/*
 * Records what the agent did in two capped in-memory lists under one mutex, and renders them as
 * JSON. Entries are stored as finished JSON objects, so the readers only copy, count and order
 * them. Old entries fall off the front as new ones arrive, and nothing is written to disk.
 */
#include "local_agent/journal.h"

#include <chrono>
#include <ctime>

namespace orvik::agent {

namespace {

struct KindInfo {
  EvolutionKind kind;
  const char* key;
  const char* name;
  const char* icon;
};

// The row order is the order of "kinds" in evolution(), and the first row is the fallback of
// info_of. A new EvolutionKind needs a row here, or its entries are filed under "plan".
constexpr KindInfo kKinds[] = {
    {EvolutionKind::plan, "plan", "规划", "🧩"},      {EvolutionKind::execute, "execute", "执行", "🔧"},
    {EvolutionKind::approval, "approval", "审批", "🛂"}, {EvolutionKind::policy, "policy", "红线", "🧯"},
    {EvolutionKind::eval, "eval", "评估", "🧪"},
};

const KindInfo& info_of(EvolutionKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[0];
}

// Drops at most one item per call, which is enough because both lists grow only through here. The
// caller must hold the journal's mutex.
template <typename Item>
void push_capped(std::deque<Item>& items, Item item, std::size_t limit) {
  items.push_back(std::move(item));
  if (items.size() > limit) items.pop_front();
}

}  // namespace

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string iso_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the local struct instead of a shared static one, so threads can call this at
  // once. UTC is what the literal Z in the format promises.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void Journal::evolve(EvolutionKind kind, std::string summary, std::string detail, std::string source, bool failed) {
  const KindInfo& info = info_of(kind);
  // Taken before the entry is built because next_entry_ is shared too; ids therefore rise in list
  // order, and numbers of dropped entries are not reused.
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json entry = {{"entry_id", "evo-" + std::to_string(next_entry_++)},
                                  {"kind", info.key},
                                  {"ts", now_seconds()},
                                  {"icon", info.icon},
                                  {"summary", std::move(summary)},
                                  {"detail", std::move(detail)},
                                  {"source", std::move(source)},
                                  {"status", failed ? "failed" : "ok"}};
  push_capped(evolution_, std::move(entry), kEvolutionLimit);
}

void Journal::audit(std::string kind, std::string summary, std::string run_id) {
  nlohmann::ordered_json event = {{"ts", now_seconds()}, {"kind", std::move(kind)}, {"summary", std::move(summary)}};
  // An event without a run has no "run_id" key at all, not an empty one.
  if (!run_id.empty()) event["run_id"] = std::move(run_id);
  std::lock_guard lock(mutex_);
  push_capped(audit_, std::move(event), kAuditLimit);
}

nlohmann::ordered_json Journal::evolution() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
  for (const KindInfo& info : kKinds) {
    std::size_t count = 0;
    // Counts cover the kept entries only: after 600 calls of evolve they add up to 500, the same
    // as "total". A kind without entries is still listed, with 0.
    for (const auto& entry : evolution_) count += entry["kind"] == info.key ? 1 : 0;
    kinds.push_back({{"key", info.key}, {"name", info.name}, {"icon", info.icon}, {"count", count}});
  }
  // Made an array explicitly, since a default JSON value would come out as null when the log is
  // empty.
  auto recent = nlohmann::ordered_json::array();
  for (auto it = evolution_.rbegin(); it != evolution_.rend(); ++it) recent.push_back(*it);
  return {{"stats", {{"kinds", kinds}, {"total", evolution_.size()}}}, {"recent", recent}};
}

nlohmann::ordered_json Journal::audit_export() const {
  std::lock_guard lock(mutex_);
  auto events = nlohmann::ordered_json::array();
  for (const auto& event : audit_) events.push_back(event);
  return {{"exported_at", iso_time_now()}, {"service", "yaskel_server"}, {"events", events}};
}

std::size_t Journal::audit_count() const {
  std::lock_guard lock(mutex_);
  return audit_.size();
}

}  // namespace orvik::agent

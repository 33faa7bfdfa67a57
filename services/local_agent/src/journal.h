#pragma once
// The agent's memory of what it did: the self-evolution log the tab shows,
// and the audit events it exports. Both live in memory, capped; neither
// ever holds the access token.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace orvik::agent {

enum class EvolutionKind { plan, execute, approval, policy, eval };

class Journal {
 public:
  static constexpr std::size_t kEvolutionLimit = 500;
  static constexpr std::size_t kAuditLimit = 2000;

  void evolve(EvolutionKind kind, std::string summary, std::string detail, std::string source, bool failed = false);
  void audit(std::string kind, std::string summary, std::string run_id = "");

  // {"stats": {"kinds": [...], "total": n}, "recent": [...newest first]}
  nlohmann::ordered_json evolution() const;
  // {"exported_at": ISO time, "events": [...oldest first]}
  nlohmann::ordered_json audit_export() const;
  std::size_t audit_count() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_entry_ = 1;
  std::deque<nlohmann::ordered_json> evolution_;
  std::deque<nlohmann::ordered_json> audit_;
};

std::int64_t now_seconds();
std::string iso_time_now();

}  // namespace orvik::agent

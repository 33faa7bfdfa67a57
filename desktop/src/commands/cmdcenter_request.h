#pragma once
// The request routine of the task and capability commands.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvik {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct CmdcenterCall {
  std::string key;
  std::vector<std::string> trusted_origins;
  std::string base_url;
  std::string path;  // relative, without a leading "/"
  QueryPairs query;
  std::optional<nlohmann::json> body;
  std::string method;  // "GET" or "POST"
};

// The JSON of a 200 reply, or one error text. Writes no audit line.
Result<nlohmann::json> cmdcenter_request(const CmdcenterCall& call);

}  // namespace orvik

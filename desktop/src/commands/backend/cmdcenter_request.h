#pragma once
// The request routine of the task and capability commands.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "net/backend/api_url.h"

namespace orvik {

struct CmdcenterCall {
  std::string key;
  std::vector<std::string> trusted_origins;
  std::string base_url;
  std::string path;  // relative, without a leading "/"
  backend::QueryPairs query;
  std::optional<nlohmann::json> body;
  std::string method;  // "GET" or "POST"
};

// The JSON of a 200 reply, or one error text. Writes no audit line.
Result<nlohmann::json> cmdcenter_request(const CmdcenterCall& call);

}  // namespace orvik

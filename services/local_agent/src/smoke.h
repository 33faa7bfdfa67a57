#pragma once
// The smoke evaluation: plans a fixed goal twice (the plans must agree),
// runs it end to end in a worker with short ticks and no approvals, and
// checks the frames, the artifacts' digests and that the worker is gone.
// Nothing of it shows in the agent's runs or artifacts.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace orvik::agent {

inline constexpr const char* kSmokeGoal = "写一份周报，然后做一张统计表";

nlohmann::ordered_json run_smoke(const std::filesystem::path& scratch);

}  // namespace orvik::agent

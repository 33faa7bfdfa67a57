#pragma once
// The command road's peers: a trusted execution profile for the tenant
// "acme" (subject "subj-ops", grant "grant-acme-7") with both identity keys,
// read through ORVIK_DESKTOP_DEVENV_STATE, and the backend's answers from
// plan preview through submission and cancellation of the goal kGoal.
#include <filesystem>
#include <string>

#include "support/fake_backend.h"

#include "support/temp_dir.h"

namespace orvik::test {

inline constexpr const char* kCmdcenterKey = "cmd-key-window-0123456789";
inline constexpr const char* kCapabilitiesKey = "cap-key-window-0123456789";
inline const std::string kDigest(64, 'e');
inline constexpr const char* kRun = "agentloop:goal-77";
inline constexpr const char* kGoal = "汇总全年 12 个月销售数据并生成年度报告";

class TrustedTenant {
 public:
  TrustedTenant();
  std::filesystem::path state_path() const { return dir_.path() / "devenv-state.json"; }

 private:
  TempDir dir_;
};

// Plan preview, catalog, preparation, submission (then cancellation).
void script_command_road(FakeBackend& backend);

}  // namespace orvik::test

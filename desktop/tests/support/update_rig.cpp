#include "support/update_rig.h"

#include "support/settings_env.h"

namespace orvik::test {

using nlohmann::json;

UpdateRig::UpdateRig() { notifier.emplace(bus.address()); }

CmdOptions UpdateRig::options(std::optional<std::vector<std::string>> endpoints, bool built_in_key) const {
  CmdOptions o = settings_cmd_options(home, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  for (const auto& e : endpoints.value_or(std::vector<std::string>{url("/desktop/latest.json")})) {
    o.flags.push_back("--update-endpoint");
    o.flags.push_back(e);
  }
  if (!built_in_key) {
    o.flags.push_back("--update-key");
    o.flags.push_back(signer.public_key_base64());
  }
  return o;
}

json UpdateRig::manifest(const std::string& version, const std::string& package_path, const std::string& package,
                         const std::string& comment) const {
  return {{"version", version},
          {"notes", "新版说明"},
          {"pub_date", "2026-12-18T22:45:42Z"},
          {"platforms",
           {{"linux-x86_64", {{"url", url(package_path)}, {"signature", signer.sign_base64(package, comment)}}}}}};
}

std::vector<std::filesystem::path> UpdateRig::update_files() const {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(home.tmp()))
    if (entry.path().filename().string().starts_with("orvik-update-")) out.push_back(entry.path());
  return out;
}

}  // namespace orvik::test

#include "shell/page_storage.h"

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/log_line.h"
#include "core/private_files.h"
#include "core/trusted_path.h"
#include "settings/settings_folders.h"

namespace orvik::shell {

namespace {

// The folder claimed this user's own (no link, 0700), on a path no one else
// could change under it; or why not.
Result<std::filesystem::path> storage_folder(const App& app) {
  std::optional<std::filesystem::path> folder = data_folder(app.context().identifier);
  if (!folder) return fail("无法确定数据目录");
  if (!claim_private_folder(*folder)) return fail(folder->string() + " 不是本用户独有的文件夹");
  return trusted_folder(*folder);
}

}  // namespace

WebKitWebsiteDataManager* page_website_data(const App& app) {
  Result<std::filesystem::path> folder = storage_folder(app);
  if (!folder.ok()) {
    log_line(app, "[shell] 页面存储只留在内存（本次运行结束即丢弃）：" + folder.error());
    return webkit_website_data_manager_new_ephemeral();
  }
  return webkit_website_data_manager_new("base-data-directory", folder->c_str(), nullptr);
}

}  // namespace orvik::shell

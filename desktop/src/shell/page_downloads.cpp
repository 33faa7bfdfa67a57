#include "shell/page_downloads.h"

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "commands/artifacts/verified_write.h"
#include "core/error_text.h"
#include "core/private_files.h"
#include "core/sha256.h"
#include "core/temp_folder.h"
#include "core/utf8.h"
#include "shell/gtk_desktop.h"

namespace orvik::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kJobKey = "orvik-page-download";
constexpr const char* kDialogTitle = "保存文件";
constexpr const char* kStagedName = "download";
// The bytes are held whole while they are written and read back.
constexpr std::uintmax_t kLargest = 256u * 1024 * 1024;

// A folder of its own, 0700, for one download while WebKit writes it.
std::optional<fs::path> staging_folder(std::string_view identifier) {
  std::optional<fs::path> run = private_run_folder(identifier);
  if (!run) return std::nullopt;
  std::string pattern = (*run / "download-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return fs::path(pattern);
}

// The staged bytes written to the chosen file.
Result<json> place(const fs::path& staged, const fs::path& target) {
  std::error_code ec;
  std::uintmax_t size = fs::file_size(staged, ec);
  if (ec) return error_text(ErrorCode::Io, "下载暂存文件读取失败: " + ec.message());
  if (size > kLargest) return error_text(ErrorCode::Io, "文件超过 256 MiB 下载上限（未保存）");
  std::optional<std::string> bytes = read_whole_file(staged, kLargest);
  if (!bytes) return error_text(ErrorCode::Io, "下载暂存文件读取失败");
  auto written = artifacts::write_file_verified(target, {*bytes, sha256_hex(*bytes)}, artifacts::FileMode::OwnerOnly);
  if (!written.ok()) return std::move(written).take_error();
  return json{{"bytes", (*written)["bytes_written"]}, {"path", lossy_utf8(target.native())}, {"result", "saved"}};
}

json failed(std::string_view error) { return json{{"error", error}, {"result", "failed"}}; }

// Where the save dialog opens: the user's download folder (XDG), else
// ~/Downloads when there is one, else the home folder.
fs::path download_folder() {
  std::error_code ec;
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg != nullptr && fs::is_directory(xdg, ec)) return xdg;
  fs::path home = g_get_home_dir();
  if (fs::is_directory(home / "Downloads", ec)) return home / "Downloads";
  return home;
}

}  // namespace

// One download, kept on the WebKitDownload as long as it lives.
struct PageDownloads::Job {
  Job(PageDownloads& from, std::string of) : owner(from), uri(std::move(of)) {}

  PageDownloads& owner;
  std::string uri;
  std::optional<fs::path> staged;  // the staging folder, until the finishing task takes it
  fs::path target;
  bool reported = false;  // the page has heard how it ended, or the finishing task will tell it
  bool failed = false;

  ~Job() {
    std::error_code ec;
    if (staged) fs::remove_all(*staged, ec);
  }
};

PageDownloads::PageDownloads(WebKitWebContext* context, GtkDesktop& desktop, App& app) : desktop_(desktop), app_(app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

void PageDownloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto* job = new Job(*static_cast<PageDownloads*>(self), uri != nullptr ? uri : "");
  g_object_set_data_full(G_OBJECT(download), kJobKey, job, [](gpointer data) { delete static_cast<Job*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), job);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), job);
}

gboolean PageDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  // The dialog runs from the main loop, not inside WebKit's signal; the
  // download waits for its destination meanwhile.
  auto* job = static_cast<Job*>(data);
  g_object_ref(download);
  job->owner.desktop_.queue().post_task([download, job, name = std::string(suggested_name ? suggested_name : "")] {
    job->owner.choose(download, *job, name);
    g_object_unref(download);
  });
  return TRUE;
}

void PageDownloads::choose(WebKitDownload* download, Job& job, const std::string& suggested_name) {
  if (job.reported) return;
  auto chosen = desktop_.save_dialog_in(kDialogTitle, suggested_name, download_folder().string());
  if (job.reported) return;  // it failed while the dialog was open
  if (!chosen.ok() || !*chosen) {
    if (chosen.ok()) {
      job.reported = true;
      app_.emit(kDownloadOutcome, json{{"result", "cancelled"}, {"uri", job.uri}});
    } else {
      report_failure(job, chosen.error());
    }
    webkit_download_cancel(download);
    return;
  }
  std::optional<fs::path> staged = staging_folder(app_.context().identifier);
  if (!staged) {
    report_failure(job, error_string(ErrorCode::Io, "无法创建下载暂存目录"));
    webkit_download_cancel(download);
    return;
  }
  job.staged = *staged;
  job.target = **chosen;
  gchar* destination = g_filename_to_uri((*staged / kStagedName).c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, destination);
  g_free(destination);
}

void PageDownloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->failed = true;
  if (job->reported) return;  // cancelled from here, already told
  std::string why = error != nullptr && error->message != nullptr ? error->message : "未知错误";
  job->owner.report_failure(*job, error_string(ErrorCode::Io, "下载未完成: " + why));
}

void PageDownloads::on_finished(WebKitDownload*, gpointer data) {
  auto* job = static_cast<Job*>(data);
  if (job->failed || job->reported) return;
  if (!job->staged) return job->owner.report_failure(*job, error_string(ErrorCode::Io, "下载未写入暂存目录"));
  job->reported = true;
  // Writing, flushing and reading back stay off the window thread.
  App& app = job->owner.app_;
  app.runtime().spawn_blocking([&app, uri = job->uri, staged = *job->staged, target = job->target] {
    json outcome;
    try {
      auto placed = place(staged / kStagedName, target);
      outcome = placed.ok() ? std::move(*placed) : failed(placed.error());
    } catch (const std::exception& e) {
      outcome = failed(error_string(ErrorCode::Io, std::string("保存中断: ") + e.what()));
    }
    std::error_code ec;
    fs::remove_all(staged, ec);
    outcome["uri"] = uri;
    app.emit(kDownloadOutcome, outcome);
  });
  job->staged.reset();
}

void PageDownloads::report_failure(Job& job, const std::string& error) {
  job.reported = true;
  json outcome = failed(error);
  outcome["uri"] = job.uri;
  app_.emit(kDownloadOutcome, outcome);
}

}  // namespace orvik::shell

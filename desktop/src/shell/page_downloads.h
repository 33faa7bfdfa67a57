#pragma once
// The web view's downloads (the page's own bytes behind a link with a
// download name): the user picks the file in a save dialog opened in the
// download folder, WebKit writes into a private folder of this user, and the
// bytes reach the chosen file by the verified write of artifact saving,
// owner-only. The page hears how it ended through the "download-outcome"
// event: {uri, result "saved", path, bytes}, {uri, result "cancelled"} or
// {uri, result "failed", error}, `uri` the address the download was of.
#include <webkit2/webkit2.h>

#include <string>

#include "contract/events.h"

namespace orvik {
class App;
}

namespace orvik::shell {

class GtkDesktop;

inline constexpr std::string_view kDownloadOutcome = events::kDownloadOutcome;

class PageDownloads {
 public:
  PageDownloads(WebKitWebContext* context, GtkDesktop& desktop, App& app);
  PageDownloads(const PageDownloads&) = delete;
  PageDownloads& operator=(const PageDownloads&) = delete;

 private:
  struct Job;

  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer job);
  static void on_failed(WebKitDownload*, GError* error, gpointer job);
  static void on_finished(WebKitDownload* download, gpointer job);

  void choose(WebKitDownload* download, Job& job, const std::string& suggested_name);
  void report_failure(Job& job, const std::string& error);

  GtkDesktop& desktop_;
  App& app_;
};

}  // namespace orvik::shell

/*
 * Puts the tray icon and its menu on the desktop. build_tray() moves the spec to the heap, builds
 * a menu whose entries call the spec's handler with their id, writes the icon to a per-user folder
 * and gives the indicator that path.
 */
#include "shell/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/temp_folder.h"

namespace orvik::shell {

namespace {

// `handler` points into the heap copy of the spec, which is not freed, so it stays valid for as
// long as the menu can be used.
struct Selection {
  std::string id;
  const std::function<void(std::string_view)>* handler;
};

// The indicator takes its picture from a file: a per-user copy of the icon.
Result<std::string> icon_file(const std::string& id, std::span<const unsigned char> png) {
  std::filesystem::path dir = temp_folder() / ("orvik-desktop-tray-" + std::to_string(::getuid()));
  ::mkdir(dir.c_str(), 0700);
  // The result of mkdir is not needed, as the folder may exist from an earlier run. lstat does not
  // follow links, so a symbolic link in its place is refused, as is a folder owned by another
  // user.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return fail("tray icon folder unusable: " + dir.string());
  std::filesystem::path file = dir / (id + ".png");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // A failed open is caught here too, because writing to an unopened stream leaves it in a failed
  // state.
  if (!out) return fail("tray icon not writable: " + file.string());
  return file.string();
}

}  // namespace

Status build_tray(TraySpec spec) {
  if (spec.icon_png.empty()) return fail("无默认图标");
  auto* owned = new TraySpec(std::move(spec));  // lives as long as the icon: the process
  GtkWidget* menu = gtk_menu_new();
  for (const TrayItem& item : owned->items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    if (entry == nullptr) return fail("menu item not created: " + item.id);
    auto* selection = new Selection{item.id, &owned->on_select};
    // The closure owns the selection: its destroy callback deletes it when the handler is
    // disconnected or the entry goes.
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* s = static_cast<Selection*>(data);
          (*s->handler)(s->id);
        }),
        selection, [](gpointer data, GClosure*) { delete static_cast<Selection*>(data); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  // GTK 3 widgets start hidden, so the entries would not appear without this.
  gtk_widget_show_all(menu);
  auto icon = icon_file(owned->id, owned->icon_png);
  if (!icon.ok()) return fail(icon.error());
  AppIndicator* indicator =
      app_indicator_new(owned->id.c_str(), icon->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) return fail("tray icon not created");
  // The indicator protocol has no tooltip; its title is what hosts show.
  app_indicator_set_title(indicator, owned->tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  // A new indicator is passive, which hosts may hide, until it is set active.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return done();
}

}  // namespace orvik::shell

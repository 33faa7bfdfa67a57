#pragma once
// The tray icon "main-tray" with its menu, over libayatana-appindicator3
// (StatusNotifierItem, falling back to an XEmbed status icon). Where neither
// host exists the icon simply stays invisible.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orvik::shell {

struct TrayItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::span<const unsigned char> icon_png;
  std::vector<TrayItem> items;
  std::function<void(std::string_view item_id)> on_select;
};

// Builds the icon; it lives as long as the process.
Status build_tray(TraySpec spec);

}  // namespace orvik::shell

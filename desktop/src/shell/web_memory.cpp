#include "shell/web_memory.h"

namespace orvik::shell {

namespace {

// With every tab visited the page's process holds some 450 MB; above 460 MB
// it drops what it can rebuild, above 920 MB more urgently, and it is never
// killed for its size.
constexpr guint kBudgetMb = 1536;
constexpr double kReleaseCaches = 0.3;
constexpr double kReleaseUrgently = 0.6;

}  // namespace

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data) {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, kBudgetMb);
  webkit_memory_pressure_settings_set_conservative_threshold(memory, kReleaseCaches);
  webkit_memory_pressure_settings_set_strict_threshold(memory, kReleaseUrgently);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, "website-data-manager", data, nullptr));
  webkit_memory_pressure_settings_free(memory);
  return context;
}

}  // namespace orvik::shell

/*
 * Sends the console's log lines through GLib's structured logging. log_to attaches the target file
 * as an extra field; the writer set by install_console_log appends the line there, then hands it
 * to the journal or GLib's default writer. Until that writer is installed, log_to reaches no file.
 */
#include "app/console_log.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/temp_folder.h"

namespace orvik {

namespace {

// The field that names a line's file; the journal keeps it with the line.
constexpr const char* kFileField = "ORVIK_LOG_FILE";

// A negative length marks a null-terminated value, as log_to's -1 does; otherwise the length alone
// bounds the text.
std::string_view field_text(const GLogField& field) {
  const auto* text = static_cast<const char*>(field.value);
  if (text == nullptr) return {};
  return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

// Asked once and kept for the process, so a later redirect of stderr goes unnoticed.
bool stderr_is_journal() {
  static const bool journal = g_log_writer_is_journald(fileno(stderr));
  return journal;
}

GLogWriterOutput write_line(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain, message, file;
  for (gsize i = 0; i < count; ++i) {
    std::string_view key = fields[i].key;
    if (key == "GLIB_DOMAIN") domain = field_text(fields[i]);
    if (key == "MESSAGE") message = field_text(fields[i]);
    if (key == kFileField) file = field_text(fields[i]);
  }
  if (domain != kLogDomain) return g_log_writer_default(level, fields, count, nullptr);
  if (!file.empty()) append_own_line(std::filesystem::path(file), message);
  // GLib's default writer keeps an information line from the journal
  // unless G_MESSAGES_DEBUG names the domain; the console's lines go there.
  if (stderr_is_journal() && g_log_writer_journald(level, fields, count, nullptr) == G_LOG_WRITER_HANDLED)
    return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

// GLib accepts one writer per process, so repeated calls must not set it again.
void install_console_log() {
  static std::once_flag installed;
  std::call_once(installed, [] { g_log_set_writer_func(write_line, nullptr, nullptr); });
}

void log_to(const std::filesystem::path& file, std::string_view text) {
  // Copied because a length of -1 needs terminated text, which a string_view does not promise.
  const std::string domain(kLogDomain);
  const std::string message(text);
  const GLogField fields[] = {
      {"GLIB_DOMAIN", domain.c_str(), -1},
      {"PRIORITY", "6", -1},  // information
      {"MESSAGE", message.c_str(), -1},
      {kFileField, file.c_str(), -1},
  };
  g_log_structured_array(G_LOG_LEVEL_INFO, fields, G_N_ELEMENTS(fields));
}

}  // namespace orvik

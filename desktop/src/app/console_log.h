#pragma once
// The console's diagnostic lines (the shell log, the notes on the local
// agent) go through GLib's log in the console's domain, each naming the file
// it belongs to. The console's writer appends each to its file and hands
// every line on: the console's to the journal when the standard error stream
// is the journal's (else to GLib's default writer, which shows them under
// G_MESSAGES_DEBUG), everyone else's to GLib's default writer.
#include <filesystem>
#include <string_view>

#include "build_settings.h"

namespace orvik {

inline constexpr std::string_view kLogDomain = ORVIK_APP_IDENTIFIER;

// Makes the console's writer the process's own; later calls do nothing. A
// program that runs a console calls it before the console's first line.
void install_console_log();

// `text` as one line of `file`: appended with "\n" in one write, where only a
// regular file of this user's under that one name is written (a link at the
// name is not followed); every failure is ignored.
void log_to(const std::filesystem::path& file, std::string_view text);

}  // namespace orvik

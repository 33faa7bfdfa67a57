#pragma once
// The task board's steps: a project put on the interview service's board
// through the console's own commands, as the interview tab puts it there (a
// whole interview answered, kicked off, two steps of its work done), and the
// board's columns read back.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "support/page_driver.h"

namespace orvik::test {

// The new project's id, or the script's error.
Result<nlohmann::json> kick_off_project(PageDriver& page);

// The count in the head of the board's column for `status` ("queued", "running", "done").
int column_count(PageDriver& page, std::string_view status);

// Task `seq`'s delivered file `index` opened in the file view; its path.
std::string open_delivered_file(PageDriver& page, int seq, int index);

}  // namespace orvik::test

/*
 * Turns the desktop port's string answer into a path.
 */
#include "app/pick_save_path.h"

#include "app/app.h"
#include "core/utf8.h"

namespace orvik {

Result<std::optional<std::filesystem::path>> pick_save_path(App& app, std::string title, std::string suggested_name) {
  auto answer = app.desktop().save_dialog(title, trim(suggested_name));
  if (!answer.ok()) return std::move(answer).take_error();
  // Cancelling is a success holding an empty optional, distinct from an error.
  if (!*answer) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(std::filesystem::path(**answer));
}

}  // namespace orvik

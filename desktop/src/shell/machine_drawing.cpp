/*
 * Judges from the names in a device folder whether there is a GPU to draw with, and sets WebKit's
 * environment variable when there is none.
 */
#include "shell/machine_drawing.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace orvik::shell {

namespace {

constexpr const char* kDmabufVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

}  // namespace

MachineDrawing machine_drawing(const std::filesystem::path& dri_folder) {
  std::error_code ec;
  // A missing or unreadable folder sets `ec` instead of throwing, and the answer is kSoftware.
  for (std::filesystem::directory_iterator it(dri_folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return MachineDrawing::kGpu;
  return MachineDrawing::kSoftware;
}

std::string_view drawing_word(MachineDrawing drawing) { return drawing == MachineDrawing::kGpu ? "gpu" : "software"; }

std::optional<std::string_view> dmabuf_renderer_setting(MachineDrawing drawing, const char* users_value) {
  // Only null means unset: a variable the user set to an empty text is left alone too.
  if (drawing == MachineDrawing::kGpu || users_value != nullptr) return std::nullopt;
  return "1";
}

void prepare_drawing(MachineDrawing drawing) {
  if (auto value = dmabuf_renderer_setting(drawing, std::getenv(kDmabufVariable)))
    setenv(kDmabufVariable, std::string(*value).c_str(), 0);
}

}  // namespace orvik::shell

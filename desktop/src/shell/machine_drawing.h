#pragma once
// Whether the web view can draw with a GPU on this machine: it can only
// through a DRM render node. Without one (a virtual machine, a container,
// Xvfb on a headless box) WebKit draws in software, whatever name WebGL
// gives its renderer, and the page is told so to draw its software view.
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvik::shell {

enum class MachineDrawing { kGpu, kSoftware };

// Where the kernel lists the machine's DRM devices.
inline const std::filesystem::path kDriFolder = "/dev/dri";

// kGpu when `dri_folder` holds a render node (renderD*), else kSoftware.
MachineDrawing machine_drawing(const std::filesystem::path& dri_folder);

// The word the page reads: "gpu" or "software".
std::string_view drawing_word(MachineDrawing drawing);

// The value the console gives WEBKIT_DISABLE_DMABUF_RENDERER for itself, or
// nothing to leave it as it is: without a GPU, WebKit's DMABuf renderer
// costs the processor more and crashes in Mesa's software rasteriser, so it
// is turned off, unless the user set the variable (`users_value`) themselves.
std::optional<std::string_view> dmabuf_renderer_setting(MachineDrawing drawing, const char* users_value);

// Sets that value before GTK and WebKit start.
void prepare_drawing(MachineDrawing drawing);

}  // namespace orvik::shell

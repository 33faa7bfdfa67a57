// The real window on a machine without a GPU the web view can use (no DRM
// render node, as under Xvfb on a headless box): WebKitGTK masks its
// renderer's name, so the console tells the page, and the page draws its
// software view — the diagnostic page names it, and the neural stage draws
// without multisampling at a pixel ratio of at most 1 on a screen of 2.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/machine_drawing.h"
#include "shipped/console_steps.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// A model loading under software GL on a loaded machine takes its time.
constexpr std::chrono::milliseconds kDrawn{60000};

constexpr const char* kSoftwareNote = "（本机无 GPU 渲染节点：软件绘制）";

bool drawn_in_software() { return shell::machine_drawing(shell::kDriFolder) == shell::MachineDrawing::kSoftware; }

TEST(SoftwareView, TheDiagnosticPageNamesHowTheMachineDraws) {
  PageDriver page({.env = {{"ORVIK_DESKTOP_DIAG", "1"}}});
  page.wait_for("document.querySelector('#diag-render')");
  const std::string said = page.eval("return document.querySelector('#diag-render').textContent;").get<std::string>();
  if (drawn_in_software()) {
    EXPECT_NE(said.find(kSoftwareNote), std::string::npos) << said;
    EXPECT_NE(said.find("3D 画质: 软件渲染"), std::string::npos) << said;
  } else {
    EXPECT_EQ(said.find(kSoftwareNote), std::string::npos) << said;
  }
  page.expect_no_problems();
}

TEST(SoftwareView, WithoutARenderNodeTheNeuralStageDrawsTheSoftwareView) {
  if (!drawn_in_software()) GTEST_SKIP() << "this machine has a GPU render node";
  // a screen of two pixels per CSS pixel, which the software view does not follow
  PageDriver page({.env = {{"GDK_SCALE", "2"}}});
  wait_until_ready(page);
  open_tab(page, "神经星环");
  page.click(".orvd-modebar button", "Mock");
  page.wait_for(
      "document.querySelector('.orvn-stage[data-stage=webgl] .orvn-stage-meta')?.textContent.startsWith('WebGL 渲染')",
      kDrawn);
  EXPECT_EQ(page.eval("return window.devicePixelRatio;"), 2) << "the screen's pixel ratio";
  const json drawn = page.eval(
      "const canvas = document.querySelector('.orvn-stage-host canvas');"
      "return { antialias: canvas.getContext('webgl2').getContextAttributes().antialias,"
      " ratio: canvas.width / canvas.clientWidth,"
      " quality: [...document.querySelector('[data-testid=neural-view]').classList].filter((c) => "
      "c.startsWith('orvn-quality-')) };");
  EXPECT_EQ(drawn["antialias"], false) << drawn.dump();
  EXPECT_LE(drawn["ratio"].get<double>(), 1.0) << drawn.dump();
  EXPECT_EQ(drawn["quality"], json::array({"orvn-quality-low"})) << drawn.dump();
  page.screenshot("software-view-neural");
  page.expect_no_problems("while the neural stage drew");
}

}  // namespace
}  // namespace orvik::test

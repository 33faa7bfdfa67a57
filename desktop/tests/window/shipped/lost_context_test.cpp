// The 3D views in the real window under WebKitGTK's software GL: each one
// comes back from a lost WebGL context once the browser restores it (the
// loss and the restore through WEBGL_lose_context, as the browser would do
// them), and no tab holds more live contexts than the one view it draws.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "shipped/console_steps.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// A model loading under software GL on a loaded machine takes its time.
constexpr milliseconds kDrawn{60000};

struct View {
  std::string_view tab;
  std::string_view canvas;    // the view's WebGL canvas
  std::string_view drawing;   // true while the view draws in WebGL
  std::string_view degraded;  // true while its context is lost
};

// clang-format off
constexpr View kViews[] = {
    {"神经星环", ".orvn-stage-host canvas",
     "document.querySelector('.orvn-stage[data-stage=webgl] .orvn-stage-meta')?.textContent.startsWith('WebGL 渲染')",
     "document.querySelector('.orvn-stage[data-stage=canvas2d] .orvn-stage-notice[role=status]')?.textContent === "
     "'WebGL 上下文丢失，已切换到 2D 降级渲染（功能完整保留）'"},
    {"作战室", ".warroom-stage > canvas",
     "(document.querySelector('.warroom-stage > canvas')?.__scene3d?.inspect().frames ?? 0) > 1",
     "document.querySelector('.warroom-hint')?.textContent === "
     "'当前环境不支持 3D 渲染（WebGL 不可用），请切换到 2D 模式（离子回路/雷达/矩阵雨/蜂巢/瀑布）'"},
    {"需求访谈", ".iv-stage-canvas",
     "document.querySelector('[data-testid=iv-stage][data-stage=ready]')",
     "document.querySelector('[data-testid=iv-stage][data-stage=degraded] [data-testid=iv-stage-fallback]')"},
};
// clang-format on

std::string quoted(std::string_view text) { return json(std::string(text)).dump(); }

const View* view_on(std::string_view tab) {
  for (const View& view : kViews)
    if (view.tab == tab) return &view;
  return nullptr;
}

int live_contexts(PageDriver& page) { return page.eval("return window.__driverWebglCensus().live").get<int>(); }

// The neural tab draws its stage for data: the demo stream's.
void open_view(PageDriver& page, const View& view) {
  open_tab(page, view.tab);
  if (view.tab == "神经星环") page.click(".orvd-modebar button", "Mock");
  page.wait_for(view.drawing, kDrawn);
}

TEST(LostContext, EachThreeDViewComesBackOnceTheBrowserRestoresItsContext) {
  PageDriver page;
  wait_until_ready(page);
  for (const View& view : kViews) {
    SCOPED_TRACE(std::string(view.tab));
    open_view(page, view);
    EXPECT_EQ(live_contexts(page), 1) << "live WebGL contexts while drawing";
    // the extension is taken while the context lives: a lost context offers none
    page.eval("const gl = document.querySelector(" + quoted(view.canvas) + ").getContext('webgl2');" +
              "window.__lost = gl.getExtension('WEBGL_lose_context'); window.__lost.loseContext();");
    page.wait_for(view.degraded);
    EXPECT_EQ(live_contexts(page), 0) << "live WebGL contexts while the context is lost";
    page.eval("window.__lost.restoreContext();");
    page.wait_for(view.drawing, kDrawn);
    EXPECT_EQ(live_contexts(page), 1) << "live WebGL contexts once restored";
    page.screenshot("lost-context-restored-" + std::to_string(&view - kViews));
  }
  page.expect_no_problems("while the contexts were lost and restored");
}

TEST(LostContext, NoTabHoldsMoreLiveContextsThanTheViewItDraws) {
  PageDriver page;
  wait_until_ready(page);
  for (int round = 0; round < 2; ++round) {
    for (const TabName& tab : kTabs) {
      SCOPED_TRACE(std::string(tab.label));
      const View* view = view_on(tab.label);
      if (view) {
        open_view(page, *view);
      } else {
        open_tab(page, tab.label);
      }
      EXPECT_EQ(live_contexts(page), view ? 1 : 0) << "live WebGL contexts on the tab";
    }
  }
  page.expect_no_problems("while walking the tabs");
}

}  // namespace
}  // namespace orvik::test

// How the console finds that this machine draws in software, read from a
// fixture folder standing for /dev/dri, and what it then sets for WebKit.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/machine_drawing.h"
#include "support/temp_dir.h"

namespace orvik::shell {
namespace {

// Two decisions are checked in turn: the entry names of a folder give a MachineDrawing, and that
// value together with the user's own setting gives the value to set for the DMA-BUF renderer, or
// none. The first test builds a real folder from each table row and the second passes plain
// values, so neither result depends on the graphics hardware of the machine running the tests.
struct DriCase {
  const char* what;
  std::optional<std::vector<const char*>> entries;  // nothing: no folder at all
  MachineDrawing drawing;
};

TEST(MachineDrawing, OnlyARenderNodeGivesTheWebViewAGpu) {
  const DriCase cases[] = {
      {"no folder", std::nullopt, MachineDrawing::kSoftware},
      {"an empty folder", std::vector<const char*>{}, MachineDrawing::kSoftware},
      {"a card without a render node", std::vector<const char*>{"card0", "by-path"}, MachineDrawing::kSoftware},
      {"a render node", std::vector<const char*>{"card0", "renderD128"}, MachineDrawing::kGpu},
      {"a render node alone", std::vector<const char*>{"renderD129"}, MachineDrawing::kGpu},
  };
  for (const DriCase& c : cases) {
    test::TempDir root("orvik-dri");
    const std::filesystem::path dri = root.path() / "dri";
    // A row without entries leaves dri uncreated, which keeps a missing folder apart from an empty
    // one; both must come out as kSoftware.
    if (c.entries) {
      std::filesystem::create_directory(dri);
      for (const char* entry : *c.entries) std::ofstream(dri / entry).put('\n');
    }
    EXPECT_EQ(machine_drawing(dri), c.drawing) << c.what;
  }
  EXPECT_EQ(drawing_word(MachineDrawing::kGpu), "gpu");
  EXPECT_EQ(drawing_word(MachineDrawing::kSoftware), "software");
}

// Only kSoftware with the variable unset yields "1". A user's "0" or "1" yields nullopt, even
// where it equals what would have been set.
TEST(MachineDrawing, WithoutAGpuTheDmabufRendererIsTurnedOffUnlessTheUserSaidOtherwise) {
  struct Case {
    MachineDrawing drawing;
    const char* users_value;  // nullptr: unset
    std::optional<std::string_view> set;
  } cases[] = {
      {MachineDrawing::kSoftware, nullptr, "1"},      {MachineDrawing::kSoftware, "0", std::nullopt},
      {MachineDrawing::kSoftware, "1", std::nullopt}, {MachineDrawing::kGpu, nullptr, std::nullopt},
      {MachineDrawing::kGpu, "0", std::nullopt},      {MachineDrawing::kGpu, "1", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dmabuf_renderer_setting(c.drawing, c.users_value), c.set)
        << drawing_word(c.drawing) << ", the user's value " << (c.users_value ? c.users_value : "unset");
}

}  // namespace
}  // namespace orvik::shell

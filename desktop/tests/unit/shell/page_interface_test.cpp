// The page interface the shell injects is shell/page_interface.js byte for
// byte, called with WebKit's handlers and how the machine draws; the browser checks' fake shell runs
// the same file (web/e2e/fakeShell.mjs, checked in e2e/checks/shell.mjs).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell/page_script.h"
#include "support/test_data.h"

namespace orvik::shell {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageInterface, TheInjectedScriptIsTheFileCalledWithWebKitsHandlers) {
  const std::string file = read_text(test::source_dir() / "desktop/src/shell/page_interface.js");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(page_interface_source(), file);
  EXPECT_EQ(page_interface_script(MachineDrawing::kGpu),
            file + "(window.webkit && window.webkit.messageHandlers, 'orvikCall', 'orvikEvents', 'gpu');\n");
  EXPECT_EQ(page_interface_script(MachineDrawing::kSoftware),
            file + "(window.webkit && window.webkit.messageHandlers, 'orvikCall', 'orvikEvents', 'software');\n");
}

}  // namespace
}  // namespace orvik::shell

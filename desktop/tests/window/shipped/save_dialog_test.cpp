// GTK's own words in the save dialog beside the console's own buttons (取消,
// 保存): Chinese, as the whole console is, where the person's locale names no
// language (C, C.UTF-8) and where it names Chinese; the person's language
// where they chose one. The question whether to replace a file speaks the
// same.
#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>

#include "shipped/console_steps.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

using nlohmann::json;

bool has(const json& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool locale_generated(const char* name) {
  locale_t found = ::newlocale(LC_ALL_MASK, name, nullptr);
  if (found != nullptr) ::freelocale(found);
  return found != nullptr;
}

TEST(SaveDialog, SpeaksChineseBesideTheConsolesOwnButtonsUnlessThePersonChoseAnotherLanguage) {
  struct Case {
    const char* locale;    // LC_ALL
    const char* language;  // LANGUAGE: the person's choice of languages, if any
    // GTK's words for the column of names, the places beyond the sidebar's
    // and the question whether to replace a file
    const char* name;
    const char* elsewhere;
    const char* replace;
  };
  const Case cases[] = {
      {"C.UTF-8", "", "名称", "其他位置", "要替换它吗？"},
      {"C", "", "名称", "其他位置", "要替换它吗？"},
      {"zh_CN.UTF-8", "", "名称", "其他位置", "要替换它吗？"},
      {"C.UTF-8", "en", "Name", "Other Locations", "Do you want to replace it?"},
  };
  ASSERT_TRUE(locale_generated("zh_CN.UTF-8")) << "zh_CN.UTF-8 is not generated (scripts/install-deps.sh does)";
  TempDir downloads("orvik-save-dialog");
  const std::filesystem::path kept = downloads.path() / "kept.txt";
  write_text(kept, "the person's own");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (*c.language ? " with LANGUAGE=" + std::string(c.language) : ""));
    PageDriver page({.env = {{"LC_ALL", c.locale}, {"LANGUAGE", c.language}}});
    wait_until_ready(page);
    open_tab(page, "桌面能力");
    // a download of the page's own bytes asks where to save them
    page.eval(R"JS(
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(['the page\'s own']));
      link.download = 'page.txt';
      document.body.append(link);
      link.click();
      link.remove();)JS");
    const json words = page.save_dialog()["words"];
    EXPECT_TRUE(has(words, "取消") && has(words, "保存")) << words;
    EXPECT_TRUE(has(words, c.name)) << words;
    EXPECT_TRUE(has(words, c.elsewhere)) << words;
    for (const char* english : {"Name", "Other Locations", "Recent", "Home"}) {
      if (std::string(c.name) != "Name") {
        EXPECT_FALSE(has(words, english)) << english << " among " << words;
      }
    }

    page.save_as(kept);
    const std::string question = page.answer_overwrite(Overwrite::Keep)["text"];
    EXPECT_NE(question.find(c.replace), std::string::npos) << question;
    page.cancel_save();
    EXPECT_EQ(read_text(kept), "the person's own");
    page.expect_no_problems("while the save dialog was open");
  }
}

}  // namespace
}  // namespace orvik::test

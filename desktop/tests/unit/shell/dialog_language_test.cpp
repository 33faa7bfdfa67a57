// Which locales name no language, so that GTK's own words speak the
// console's Chinese, and which variable names the locale, as glibc reads them.
#include <gtest/gtest.h>

#include "shell/dialog_language.h"

namespace orvik::shell {
namespace {

TEST(DialogLanguage, ChineseWhereTheLocaleNamesNoLanguageAndNoLanguageListIsGiven) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* language;
    DialogLanguage words;
  };
  constexpr DialogLanguage kChinese = DialogLanguage::kChinese, kTheLocales = DialogLanguage::kTheLocales;
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, kChinese},
      {nullptr, nullptr, "C.UTF-8", nullptr, kChinese},
      {nullptr, nullptr, "C.utf8", nullptr, kChinese},
      {nullptr, nullptr, "C", nullptr, kChinese},
      {nullptr, nullptr, "POSIX", nullptr, kChinese},
      {nullptr, nullptr, "zh_CN.UTF-8", nullptr, kTheLocales},
      {nullptr, nullptr, "en_US.UTF-8", nullptr, kTheLocales},
      // a list of languages is the person's choice; an empty one is none
      {nullptr, nullptr, "C.UTF-8", "en", kTheLocales},
      {nullptr, nullptr, "C.UTF-8", "", kChinese},
      // LC_ALL before LC_MESSAGES before LANG, an empty one passed over
      {"C", nullptr, "zh_CN.UTF-8", nullptr, kChinese},
      {"zh_CN.UTF-8", nullptr, "C.UTF-8", nullptr, kTheLocales},
      {nullptr, "de_DE.UTF-8", "C.UTF-8", nullptr, kTheLocales},
      {"", "C", "en_US.UTF-8", nullptr, kChinese},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialog_language(c.lc_all, c.lc_messages, c.lang, c.language), c.words)
        << "LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)")
        << " LC_MESSAGES=" << (c.lc_messages ? c.lc_messages : "(unset)") << " LANG=" << (c.lang ? c.lang : "(unset)")
        << " LANGUAGE=" << (c.language ? c.language : "(unset)");
}

}  // namespace
}  // namespace orvik::shell

#include "shell/dialog_language.h"

#include <locale.h>
#include <stdlib.h>

#include <string_view>

namespace orvik::shell {

namespace {

bool set(const char* value) { return value != nullptr && *value != '\0'; }

// C, POSIX and C.<codeset> name no language.
bool names_no_language(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

DialogLanguage dialog_language(const char* lc_all, const char* lc_messages, const char* lang, const char* language) {
  if (set(language)) return DialogLanguage::kTheLocales;
  const char* messages = set(lc_all) ? lc_all : set(lc_messages) ? lc_messages : set(lang) ? lang : "";
  return names_no_language(messages) ? DialogLanguage::kChinese : DialogLanguage::kTheLocales;
}

void prepare_dialog_language() {
  setlocale(LC_ALL, "");
  if (dialog_language(getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG"), getenv("LANGUAGE")) !=
      DialogLanguage::kChinese)
    return;
  // Read by gettext in this process and in the web view's, which inherit it.
  setenv("LANGUAGE", "zh_CN", 1);
  // gettext passes LANGUAGE over where the messages locale is C itself.
  const std::string_view messages = setlocale(LC_MESSAGES, nullptr);
  if (messages == "C" || messages == "POSIX") setlocale(LC_MESSAGES, "C.UTF-8");
}

}  // namespace orvik::shell

#pragma once
// The language of GTK's and WebKit's own words (the save dialog's places and
// columns, its question whether to replace a file, the text of a system
// error): the console speaks Chinese, so where the person's locale names no
// language (C, C.UTF-8, POSIX, none at all) they speak Chinese too, not the
// untranslated English beside the console's own Chinese buttons. A locale
// that names a language (zh_CN.UTF-8, en_US.UTF-8), or a LANGUAGE list, is
// the person's choice and is kept.
namespace orvik::shell {

enum class DialogLanguage { kTheLocales, kChinese };

// From the variables as glibc reads them: LC_ALL, else LC_MESSAGES, else
// LANG names the messages locale; LANGUAGE, when set, lists languages.
DialogLanguage dialog_language(const char* lc_all, const char* lc_messages, const char* lang, const char* language);

// Sets the process's locale from its environment, as GTK would, and where
// dialog_language() says so, Chinese for the words of the console's own
// process and of the web view's. Before GTK starts (it must not set the
// locale itself: gtk_disable_setlocale).
void prepare_dialog_language();

}  // namespace orvik::shell

#pragma once
// The string tokens of a JSON text, found by a scan ahead of the parser
// (core/json_read): long plain texts, which the parser would read byte by
// byte, and escapes of lone UTF-16 surrogates, which it refuses. A token is
// known by its ordinal: how many string tokens, keys included, come before it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::json_strings {

// A value text emptied in the text the parser reads, to be put back whole as
// it hands the text over.
struct CutText {
  std::size_t ordinal;
  std::string_view content;  // in the text that was cut
};

struct CutTexts {
  std::string text;
  std::vector<CutText> cut;
};

// Nothing when no text is long enough. Only texts the parser would take as
// they stand are cut, so the emptied text parses exactly when `text` does.
std::optional<CutTexts> cut_long_texts(std::string_view text);

struct PatchedText {
  std::string text;
  std::vector<std::size_t> ordinals;  // of the tokens patched, ascending
};

// Each escape of a lone surrogate (\uD800 to \uDFFF without its pair)
// written \uFFFD, the length of the text unchanged: the patched text parses
// exactly when `text` would with lone surrogates allowed. Nothing when there
// is none.
std::optional<PatchedText> patch_lone_surrogates(std::string_view text);

}  // namespace orvik::json_strings

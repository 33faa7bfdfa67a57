#pragma once
// The URL state machine, shared by Url::parse and the setters.
#include <optional>
#include <string_view>

#include "net/url/url.h"

namespace orvik::url {

enum class ParseState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Runs the parser over `input` into `url`. Without `state_override` the
// input is a whole URL; with it (PathStart, Query, Fragment) it is one
// component set into an existing `url`. False when the input is not valid.
bool run_parser(std::string_view input, const Url::Record* base, Url::Record& url,
                std::optional<ParseState> state_override = std::nullopt);

}  // namespace orvik::url

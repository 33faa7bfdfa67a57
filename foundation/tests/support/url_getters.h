#pragma once
// Compares a parsed URL with a record of expected getter values.
#include <nlohmann/json.hpp>
#include <string>

#include "net/url/url.h"

namespace orvik::test {

// Each getter present in `expected` ("href", "origin", ... "hash") against
// `url`; empty when all agree, else one "key: got .. want .." per mismatch.
std::string getter_differences(const url::Url& url, const nlohmann::json& expected);

}  // namespace orvik::test

#pragma once
// Data files the tests read: the repository's fixtures, the browsers' URL
// conformance data among them.
#include <filesystem>
#include <nlohmann/json.hpp>

namespace orvik::test {

// The repository root: ORVIK_SOURCE_DIR, else the tree this was built from.
std::filesystem::path source_dir();

// The browsers' URL conformance data (web-platform-tests), kept in the tree.
std::filesystem::path conformance_dir();

// Reads a JSON file written by a JavaScript tool: lone UTF-16 surrogate
// escapes, which JSON allows but UTF-8 cannot hold, read as U+FFFD the way
// a browser string would pass them to the URL parser.
nlohmann::json read_json_file(const std::filesystem::path& path);

}  // namespace orvik::test

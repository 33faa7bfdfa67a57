#pragma once
// Whole files as text, for tests that set up or look at files.
#include <filesystem>
#include <string>

namespace orvik::test {

// `text` written `times` times in a row.
std::string repeat_text(const std::string& text, int times);

// Writes `text` as the whole file, making its folders first.
void write_text(const std::filesystem::path& path, const std::string& text);
// The whole file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

}  // namespace orvik::test

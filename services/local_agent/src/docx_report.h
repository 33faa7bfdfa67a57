#pragma once
// A minimal Word document (.docx): a title and paragraphs of plain text.
#include <string>
#include <vector>

namespace orvik::agent {

struct DocxParagraph {
  std::string text;
  bool heading = false;
};

std::string docx_document(const std::string& title, const std::vector<DocxParagraph>& paragraphs);

inline constexpr const char* kDocxMime = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

}  // namespace orvik::agent

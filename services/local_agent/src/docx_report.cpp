/*
 * Assembles a Word document in memory as a zip archive of three XML parts. Each text is escaped
 * once, on its way into a paragraph; the paragraphs are joined into the body, and two fixed parts
 * tell a reader what the body is and where to find it.
 */
#include "local_agent/docx_report.h"

#include "local_agent/zip_writer.h"

namespace orvik::agent {

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Text for an XML element: markup characters escaped, characters XML 1.0
// does not allow dropped.
std::string xml_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      // Each input character is handled once, so the '&' of an inserted entity is not escaped
      // again: "a<b" becomes "a&lt;b".
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // The unsigned copy matters where char is signed: UTF-8 bytes from 0x80 up would compare
        // as negative and be lost. Line breaks are dropped too, so "a\nb" comes out as "ab";
        // separate lines need separate paragraphs.
        if (byte >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

std::string paragraph_xml(const DocxParagraph& paragraph, int size_half_points) {
  std::string run_props =
      paragraph.heading ? "<w:rPr><w:b/><w:sz w:val=\"" + std::to_string(size_half_points) + "\"/></w:rPr>" : "";
  return "<w:p><w:r>" + run_props + "<w:t xml:space=\"preserve\">" + xml_text(paragraph.text) + "</w:t></w:r></w:p>";
}

}  // namespace

std::string docx_document(const std::string& title, const std::vector<DocxParagraph>& paragraphs) {
  // Sizes are in half points: the title gets 18 pt, headings below it 14 pt. Plain paragraphs
  // ignore the size.
  std::string body = paragraph_xml({title, true}, 36);
  for (const DocxParagraph& paragraph : paragraphs) body += paragraph_xml(paragraph, 28);
  std::string document =
      std::string(kXmlHead) +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
      "<w:sectPr/></w:body></w:document>";
  std::string content_types =
      std::string(kXmlHead) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  // The target has to match the archive entry's name below and, with a leading slash, the PartName
  // above.
  std::string relationships =
      std::string(kXmlHead) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  return zip_archive(
      {{"[Content_Types].xml", content_types}, {"_rels/.rels", relationships}, {"word/document.xml", document}});
}

}  // namespace orvik::agent

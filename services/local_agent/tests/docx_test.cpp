#include "local_agent/docx_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "local_agent/zip_writer.h"

namespace orvik::agent {
namespace {

// Debian's Python checks the archive: every CRC, the names, and that each
// XML part parses; prints the document's text.
std::string python_check(const std::string& archive) {
  auto path = std::filesystem::temp_directory_path() / ("docx-test-" + std::to_string(::getpid()) + ".docx");
  std::ofstream(path, std::ios::binary) << archive;
  std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile, xml.dom.minidom as m\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(','.join(z.namelist()))\n"
      "for n in z.namelist():\n"
      "  d = m.parseString(z.read(n)) if n.endswith(('.xml', '.rels')) else None\n"
      "print(''.join(t.firstChild.data for t in m.parseString(z.read('word/document.xml')).getElementsByTagName('w:t')))\" " +
      path.string() + " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char piece[4096];
    while (std::size_t n = std::fread(piece, 1, sizeof piece, pipe)) output.append(piece, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  return output;
}

TEST(Docx, IsAValidArchiveOfTheWordParts) {
  std::string archive = docx_document("本地orvik评估报告", {{"运行", true}, {"a < b & \"c\"\x01", false}});
  EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
  std::string output = python_check(archive);
  EXPECT_NE(output.find("[Content_Types].xml,_rels/.rels,word/document.xml\n"), std::string::npos) << output;
  EXPECT_NE(output.find("本地orvik评估报告运行a < b & \"c\""), std::string::npos) << output;
}

TEST(Docx, TheSameContentGivesTheSameBytes) {
  EXPECT_EQ(zip_archive({{"a.txt", "x"}}), zip_archive({{"a.txt", "x"}}));
}

}  // namespace
}  // namespace orvik::agent

/*
 * Builds a report in memory and has a separate zip and XML implementation read it back, so the
 * writer is not judged by its own code. A second check compares two archives byte for byte.
 */
#include "local_agent/docx_report.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/env.h"
#include "core/program_output.h"
#include "core/temp_folder.h"
#include "local_agent/zip_writer.h"

namespace orvik::agent {
namespace {

// Debian's Python checks the archive: every CRC, the names, and that each
// XML part parses; prints the document's text.
std::string python_check(const std::string& archive) {
  auto folder = ScratchFolder::create("docx-test");
  if (!folder) return "no folder: " + folder.error();
  auto path = folder->path() / "report.docx";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << archive;
  ChildProcess::Spec spec;
  spec.program = "/usr/bin/python3";
  spec.arguments = {"python3", "-c",
                    "import sys, zipfile, xml.dom.minidom as m\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "assert z.testzip() is None\n"
                    "print(','.join(z.namelist()))\n"
                    "for n in z.namelist():\n"
                    "  d = m.parseString(z.read(n)) if n.endswith(('.xml', '.rels')) else None\n"
                    "print(''.join(t.firstChild.data for t in "
                    "m.parseString(z.read('word/document.xml')).getElementsByTagName('w:t')))",
                    path.string()};
  spec.environment = ChildEnvironment::current().entries();
  auto run = run_for_output(spec, ErrorOutput::with_output, 1 << 20);
  // Problems come back as text too: the caller's search then fails and prints them.
  return run ? run->text : "python3 did not start: " + run.error();
}

TEST(Docx, IsAValidArchiveOfTheWordParts) {
  // The label holds characters XML must escape, and \x01, which XML 1.0 forbids: written raw, it
  // would make the parse fail.
  std::string archive = docx_document("本地orvik评估报告", {{"运行", true}, {"a < b & \"c\"\x01", false}});
  EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
  std::string output = python_check(archive);
  // The newline after the last name proves that no further part follows.
  EXPECT_NE(output.find("[Content_Types].xml,_rels/.rels,word/document.xml\n"), std::string::npos) << output;
  EXPECT_NE(output.find("本地orvik评估报告运行a < b & \"c\""), std::string::npos) << output;
}

TEST(Docx, TheSameContentGivesTheSameBytes) { EXPECT_EQ(zip_archive({{"a.txt", "x"}}), zip_archive({{"a.txt", "x"}})); }

}  // namespace
}  // namespace orvik::agent

// Independent checks of built images with isoinfo, xorriso and 7z.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "diskfmt/iso/iso_image_builder.h"
#include "tests/iso/iso_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

// An empty jolietPath means 7z extracts the file at its source path. An empty isoName skips the
// check of its ISO record.
struct TreeFile {
  std::string path;
  uint64_t size;
  std::string jolietPath = "";  // where 7z extracts it when the name is shortened
  std::string isoName = "";     // its record in the ISO tree, where the case checks it
};

struct ToolCase {
  std::string title;
  std::vector<TreeFile> files;
  std::vector<std::string> emptyFolders;
  // Symbolic links (path, target): imaged as what they name.
  std::vector<std::pair<std::string, std::string>> links = {};
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Nested(3) gives "level1/level2/level3/".
std::string Nested(int depth) {
  std::string path;
  for (int i = 1; i <= depth; ++i) path += "level" + std::to_string(i) + "/";
  return path;
}

// The cases cover name mapping with counters for clashes (the three "a?b.txt" files all map to A_B
// and are numbered 1 to 3), a 25-level tree, symbolic links, and a folder of 70 long names.
std::vector<ToolCase> Cases() {
  std::vector<ToolCase> cases;
  cases.push_back({"names",
                   {{"readme.txt", 5, "", "README_2.TXT;1"},
                    {"notes", 0, "", "NOTES.;1"},
                    {"my_notes", 17, "", "MY.NOTES;1"},
                    {"ReadMe.TXT", 6, "", "README_1.TXT;1"},
                    {"a b.txt", 1, "", "A_B_1.TXT;1"},
                    {"a-b.txt", 2, "", "A_B_2.TXT;1"},
                    {"a_b.txt", 3, "", "A_B_3.TXT;1"},
                    {"one-over-2048.bin", 2049, "", "ONE_OVER_2048.BIN;1"},
                    {"larger-than-the-output-buffer.bin", (9u << 20) + 1, "", "LARGER_THAN_THE_OUTPUT_BU_1.BIN;1"},
                    {"\xc3\xa9t\xc3\xa9 \xe4\xb8\xad.txt", 4},
                    {".hidden", 5},
                    {"exactly-2048.bin", 2048, "", "EXACTLY_2048.BIN;1"},
                    {"empty-folder-sibling/zero", 0},
                    // Both are shortened to 64 characters with a counter, numbered
                    // in byte order ('-' before '.'); 64 characters are kept.
                    {Repeat("long", 20) + "-twin.txt", 8, Repeat("long", 14) + "lo~1.txt"},
                    {Repeat("long", 20) + ".txt", 7, Repeat("long", 14) + "lo~2.txt"},
                    {Repeat("x", 64), 9, "", std::string(28, 'X') + "_1.;1"}},
                   {"empty"}});
  cases.push_back({"deep", {{Nested(9) + "nine.txt", 9}, {Nested(25) + "deepest.txt", 25}, {"top.txt", 1}}, {}});
  cases.push_back({"links",
                   {{"real.txt", 11}, {"folder/inner.bin", 5000}, {"folder/deeper/last.txt", 3}},
                   {},
                   {{"link.txt", "real.txt"}, {"folder-link", "folder"}, {"folder/deeper/up-link.txt", "../../real.txt"}}});
  ToolCase wide{"wide folder", {}, {}};
  // Each Joliet record here is at least 33 + 60 bytes, so 70 of them fill more than one 2048-byte
  // sector of the "many" directory.
  for (int i = 0; i < 70; ++i) wide.files.push_back({"many/file-with-a-long-name-" + std::to_string(1000 + i) + ".dat", 64});
  cases.push_back(wide);
  return cases;
}

// The files of an isoinfo listing: folder and name.
std::multiset<std::string> ListedFiles(const std::string& listing) {
  // isoinfo opens each folder with a "Directory listing of " header. Rows of regular files start
  // with a mode of ten dashes, and the name follows "]  ". Folder rows start with 'd' and are
  // skipped. A multiset keeps repeated names countable.
  std::multiset<std::string> files;
  std::istringstream lines(listing);
  std::string line, folder;
  while (std::getline(lines, line)) {
    // A line of only spaces gives npos + 1 == 0 and is erased whole.
    line.erase(line.find_last_not_of(' ') + 1);
    // 21 is the length of "Directory listing of ".
    if (line.rfind("Directory listing of ", 0) == 0) folder = line.substr(21);
    if (line.rfind("----------", 0) != 0) continue;
    size_t bracket = line.find("]  ");
    if (bracket != std::string::npos) files.insert(folder + line.substr(bracket + 3));
  }
  return files;
}

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.title; }

class IsoTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(IsoTools, ImageReadsBackWithIndependentTools) {
  const ToolCase& c = GetParam();
  trevik::test::TempFolder folder;
  std::string source = folder.File("src"), expected = folder.File("expected"), image = folder.File("img.iso");
  for (const TreeFile& f : c.files) {
    MakeFile(source + "/" + f.path, f.size);
    // An empty file is made first so its parent folders exist. The copy then overwrites it with
    // the source bytes, placed where 7z is expected to extract them.
    MakeFile(expected + "/" + (f.jolietPath.empty() ? f.path : f.jolietPath), 0);
    std::filesystem::copy_file(source + "/" + f.path, expected + "/" + (f.jolietPath.empty() ? f.path : f.jolietPath),
                               std::filesystem::copy_options::overwrite_existing);
  }
  for (const std::string& empty : c.emptyFolders) {
    MakeFolder(source + "/" + empty);
    MakeFolder(expected + "/" + empty);
  }
  for (const auto& [path, target] : c.links) std::filesystem::create_symlink(target, source + "/" + path);
  // copy without copy_symlinks follows the link, so the expected tree holds real copies of what
  // each link names.
  for (const auto& [path, target] : c.links)
    std::filesystem::copy(source + "/" + path, expected + "/" + path, std::filesystem::copy_options::recursive);
  size_t fileCount = 0;
  // The regular files of the expected tree, followed links included, must match the count of each
  // isoinfo listing.
  for (const auto& e : std::filesystem::recursive_directory_iterator(expected)) fileCount += e.is_regular_file();
  IsoBuildResult result = BuildIsoImageFile(source, image, "Tool Check");
  ASSERT_TRUE(result.ok) << result.error;

  ShellResult d = RunShell("isoinfo -d -i " + Quote(image));
  EXPECT_EQ(d.status, 0) << d.output;
  // The volume name "Tool Check" is expected to come out in d-characters as TOOL_CHECK.
  EXPECT_NE(d.output.find("Volume id: TOOL_CHECK"), std::string::npos) << d.output;
  EXPECT_NE(d.output.find("Joliet with UCS level 3 found"), std::string::npos) << d.output;

  // Every file in both trees; no two names alike (the trees hold no name twice).
  for (const char* tree : {"", "-J "}) {
    ShellResult l = RunShell(std::string("isoinfo ") + tree + "-l -i " + Quote(image));
    EXPECT_EQ(l.status, 0) << l.output;
    auto listed = ListedFiles(l.output);
    EXPECT_EQ(listed.size(), fileCount) << tree << l.output;
    // Collapsing into a set drops duplicates, so a smaller size means some name was listed twice.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size()) << tree << l.output;
    if (*tree) continue;
    // Names the character rule leaves within the limit and unique are kept
    // exactly; only shortened and shared ones have a counter.
    std::set<std::string> names;
    // Only the base name after the last '/' is compared with isoName.
    for (const std::string& file : listed) names.insert(file.substr(file.find_last_of('/') + 1));
    for (const TreeFile& f : c.files) {
      if (f.isoName.empty()) continue;
      EXPECT_TRUE(names.count(f.isoName)) << f.isoName << "\n" << l.output;
    }
  }

  // xorriso loads the Joliet tree by default, the ISO tree with ecma119.
  for (const char* readFs : {"any", "ecma119"}) {
    // "-abort_on NEVER" lets xorriso run to the end. "-return_with WARNING 32" turns any warning
    // into exit status 32, and the output is also scanned for each severity word.
    ShellResult x = RunShell(std::string("xorriso -abort_on NEVER -return_with WARNING 32 -read_fs ") + readFs +
                             " -indev " + Quote(image) + " -find / -exec lsdl");
    EXPECT_EQ(x.status, 0) << x.output;
    for (const char* complaint : {"WARNING", "SORRY", "FAILURE", "FATAL", "MISHAP"})
      EXPECT_EQ(x.output.find(complaint), std::string::npos) << readFs << x.output;
  }

  std::string extracted = folder.File("x");
  ShellResult z = RunShell("7z x -y -o" + Quote(extracted) + " " + Quote(image));
  ASSERT_EQ(z.status, 0) << z.output;
  // Ensures the folder exists, so diff compares trees rather than failing on a missing path when
  // nothing was extracted.
  MakeFolder(extracted);
  // diff -r exits 0 only when both trees hold the same files, contents and empty folders.
  ShellResult diff = RunShell("diff -r " + Quote(expected) + " " + Quote(extracted));
  EXPECT_EQ(diff.status, 0) << diff.output;
}

INSTANTIATE_TEST_SUITE_P(Trees, IsoTools, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name;
  // Test names allow only letters, digits and underscores, so "wide folder" becomes "wide_folder".
  for (char ch : info.param.title) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
}  // namespace trevik::iso::test

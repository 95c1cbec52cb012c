// Every command that changes a disk's flash is answered once the change is
// in the flash file, or fails with a write error and leaves the file as it
// was: for each such command, with the save meeting a full file system, a
// folder in the file's place, a read-only file system, a file removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

namespace trevik::test {
namespace {

// large64: 64 pages a block at a stride of 256 page addresses.
constexpr uint32_t kStride = 256, kPagesPerBlock = 64, kPageSize = 2048;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Block 3 fails its erases: a latent bad block for the scans to mark.
std::string Rig(const std::string& folder, const std::string& fault = "") {
  return "[rig]\nbacking = " + folder + "\n[port 0]\ncontroller = QD21\npreset = large64\nfault = eraseFail block=3\n" +
         (fault.empty() ? "" : "fault = " + fault + "\n");
}

uint8_t B(uint32_t v, int shift) { return static_cast<uint8_t>(v >> shift); }

struct FlashCommand {
  const char* name;
  uint8_t opcode, sub;
  std::function<bool(PortCommands&)> send;
};

std::vector<FlashCommand> FlashCommands() {
  static const std::vector<uint8_t> page(kPageSize, 0x3C);
  auto range = [](uint8_t mode, uint32_t replyBytes) {
    // Blocks 3 to 6 of chip 0: chip page 3 x pages per block.
    const uint32_t p = 3 * kPagesPerBlock;
    return [=](PortCommands& port) {
      bool ok = false;
      port.Read({0xFD, 0x06, mode, 0, B(p, 0), B(p, 8), B(p, 16), 4, 0, 0}, replyBytes, &ok);
      return ok;
    };
  };
  return {
      {"WritePages", 0xFA, 0x00, [](PortCommands& p) { return p.WritePages(7 * kStride + 2, 1, page.data(), kPageSize); }},
      {"WriteInfoPages", 0xFA, 0x6C,
       [](PortCommands& p) { return p.WritePages(7 * kStride + 3, 1, page.data(), kPageSize, true); }},
      {"MarkBadBlock", 0xFB, 0x00, [](PortCommands& p) { return p.MarkBadBlock(8 * kStride); }},
      {"EraseBlock", 0xFE, 0x00, [](PortCommands& p) { return p.EraseBlock(4 * kStride) == 0; }},
      {"ScanBlockRange", 0xFD, 0x06, range(0x00, 1)},
      {"EraseBlockRange", 0xFD, 0x06, range(0x04, 16)},
      {"StartBadBlockScan", 0xFD, 0x06, [](PortCommands& p) { return p.Send({0xFD, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}); }},
      {"StartBadBlockScanMode1", 0xFD, 0x06,
       [](PortCommands& p) { return p.Send({0xFD, 0x06, 1, 0, 0, 0, 0, 0, 0, 0}); }},
      {"RestoreBlockRange", 0xFD, 0x0A,
       [](PortCommands& p) {
         const uint32_t w = 4 * kPagesPerBlock;  // blocks 4 and 5 of zone 0
         bool ok = false;
         p.Read({0xFD, 0x0A, 0x00, 0, B(w, 0), B(w, 8), 2, 0, 0, 0}, 1, &ok);
         return ok;
       }},
      {"RestoreBlockRange4", 0xFD, 0x0A,
       [](PortCommands& p) {
         const uint32_t at = 4 * kPagesPerBlock;
         bool ok = false;
         p.Read({0xFD, 0x0A, 0x04, 0, B(at, 0), B(at, 8), B(at, 16), 2, 0, 0}, 1, &ok);
         return ok;
       }},
  };
}

// How the save meets its failure; `arm` returns what undoes it.
struct SaveFailure {
  const char* name;
  bool injected;  // a saveFail fault of the rig: a file system that takes no write
  std::function<std::function<void()>(const std::string& flashFile)> arm;
  bool fails;     // the command fails; otherwise its change is on disk
};

std::vector<SaveFailure> SaveFailures() {
  auto nothing = [](const std::string&) { return std::function<void()>([] {}); };
  return {
      {"none", false, nothing, false},
      {"full", false,
       [](const std::string& flashFile) {
         auto limit = std::make_shared<FileSizeLimit>(std::filesystem::file_size(flashFile));
         return std::function<void()>([limit]() mutable { limit.reset(); });
       },
       true},
      {"folder in its place", false,
       [](const std::string& flashFile) {
         std::filesystem::rename(flashFile, flashFile + ".aside");
         std::filesystem::create_directories(flashFile + "/inside");
         return std::function<void()>([flashFile] {
           std::filesystem::remove_all(flashFile);
           std::filesystem::rename(flashFile + ".aside", flashFile);
         });
       },
       true},
      // Root writes where the mode bits say no, so a fault stands in for a
      // read-only file system.
      {"read-only", true, nothing, true},
      {"removed", false,
       [](const std::string& flashFile) {
         std::filesystem::remove(flashFile);
         return std::function<void()>([] {});
       },
       false},
  };
}

// Whether the flash file at `flashFile` describes the disk as it is now:
// the file is loaded by a disk of its own and both states are written
// whole, which must give the same bytes.
void ExpectFileHoldsTheDisk(EmulatorFixture& emu, const std::string& flashFile) {
  TempFolder other;
  std::filesystem::copy_file(flashFile, other.File("port00.flash"));
  ASSERT_TRUE(emu.Flush());
  const std::string live = FileText(flashFile);
  ASSERT_TRUE(emu.LoadRig(Rig(other.path())));
  ASSERT_TRUE(emu.Flush());
  EXPECT_TRUE(FileText(other.File("port00.flash")) == live) << "the flash file lacks the change";
  emu.LoadRig("[port 0]\ncontroller = QD21\nplugged = 0\n");  // the disk leaves the folder before it goes
}

TEST(EmulatorFlashKeeping, EveryFlashChangeIsKeptOrItsCommandFails) {
  int ran = 0;
  const std::vector<FlashCommand> commands = FlashCommands();
  const std::vector<SaveFailure> failures = SaveFailures();
  for (const FlashCommand& command : commands) {
    for (const SaveFailure& failure : failures) {
      SCOPED_TRACE(std::string(command.name) + ", " + failure.name);
      TempFolder folder;
      // The commands before the one looked at match the fault's filter
      // too; only the one looked at meets it.
      const std::string fault = "saveFail error=readOnly opcode=" + std::to_string(command.opcode) +
                                " sub=" + std::to_string(command.sub) + " nth=";
      const int before = command.opcode == 0xFA && command.sub == 0 ? 2 : 0;
      EmulatorFixture emu(Rig(folder.path(), failure.injected ? fault + std::to_string(before + 1) : ""));
      ASSERT_TRUE(emu.ok()) << emu.error();
      PortCommands port(0);
      // Pages in the blocks the commands erase, a state in the file.
      const std::vector<uint8_t> data(kPageSize, 0x5A);
      ASSERT_TRUE(port.WritePages(4 * kStride + 1, 1, data.data(), kPageSize));
      ASSERT_TRUE(port.WritePages(5 * kStride + 1, 1, data.data(), kPageSize));
      const std::string flashFile = folder.File("port00.flash");
      ASSERT_TRUE(std::filesystem::exists(flashFile));
      const std::string kept = FileText(flashFile);

      std::function<void()> undo = failure.arm(flashFile);
      const bool answered = command.send(port);
      const std::vector<uint8_t> sense = port.Read({0x03, 0, 0, 0, 18, 0}, 18);
      undo();
      if (failure.fails) {
        EXPECT_FALSE(answered);
        EXPECT_EQ(sense[2], 0x03) << "medium error";
        EXPECT_EQ(sense[12], 0x0C) << "write error";
        EXPECT_TRUE(FileText(flashFile) == kept) << "the flash file changed";
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
          EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        // The change is kept with the next command that changes the flash.
        ASSERT_TRUE(port.MarkBadBlock(9 * kStride));
      } else {
        EXPECT_TRUE(answered);
        EXPECT_NE(FileText(flashFile), kept);
      }
      ExpectFileHoldsTheDisk(emu, flashFile);
      ++ran;
    }
  }
  EXPECT_EQ(ran, int(commands.size() * failures.size()));
}

}  // namespace
}  // namespace trevik::test

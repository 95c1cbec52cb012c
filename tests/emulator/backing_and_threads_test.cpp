// Disks kept in a backing folder across runs, and commands from many threads.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/immutable_file.h"
#include "tests/support/test_support.h"

namespace trevik::test {
namespace {

std::string BackedRig(const std::string& folder, const std::string& preset = "large64") {
  return "[rig]\nbacking = " + folder + "\n[port 0]\ncontroller = QD21\npreset = " + preset +
         "\n[port 1]\ncontroller = QD71\npreset = plane72\n";
}

// A socket bound at `path`, left there.
void BindSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(EmulatorBacking, ContentsSurviveAReloadAndTheImageIsAFile) {
  TempFolder folder;
  std::vector<uint8_t> sector(512), page(2048, 0x0F);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i);
  std::string image;
  {
    EmulatorFixture emu(BackedRig(folder.path()));
    ASSERT_TRUE(emu.ok()) << emu.error();
    PortCommands port(0);
    ASSERT_TRUE(port.WriteSectors(100000, 1, sector.data()));
    ASSERT_TRUE(port.WritePages(5 * 256 + 1, 1, page.data(), 2048));
    ASSERT_TRUE(port.MarkBadBlock(9 * 256));
    image = emu.ImagePath(0);
    EXPECT_EQ(image, folder.File("port00.img"));
    ASSERT_TRUE(emu.Plug(0, false));  // unplug writes the flash state
  }
  // The image is a sparse file of the disk's size with the sector in place.
  struct stat st {};
  ASSERT_EQ(stat(image.c_str(), &st), 0);
  EXPECT_EQ(uint64_t(st.st_size), 256000ull * 512);
  EXPECT_LT(uint64_t(st.st_blocks) * 512, 1ull << 20);
  std::ifstream in(image, std::ios::binary);
  in.seekg(100000 * 512);
  std::vector<uint8_t> fromFile(512);
  in.read(reinterpret_cast<char*>(fromFile.data()), 512);
  EXPECT_EQ(fromFile, sector);

  EmulatorFixture again(BackedRig(folder.path()));
  ASSERT_TRUE(again.ok()) << again.error();
  PortCommands port(0);
  std::vector<uint8_t> back(512), backPage(2048);
  ASSERT_TRUE(port.ReadSectors(100000, 1, back.data()));
  EXPECT_EQ(back, sector);
  ASSERT_TRUE(port.ReadPages(5 * 256 + 1, 1, backPage.data(), 2048));
  EXPECT_EQ(backPage, page);
  EXPECT_EQ(port.Spare(9 * 256)[5], 0x00);
}

TEST(EmulatorBacking, OutsideToolsSeeTheSectorsWritten) {
  if (std::system("command -v mkfs.fat >/dev/null && command -v fsck.fat >/dev/null") != 0)
    GTEST_SKIP() << "dosfstools not installed";
  TempFolder folder;
  EmulatorFixture emu(BackedRig(folder.path()));
  ASSERT_TRUE(emu.ok()) << emu.error();
  // A file system made outside is read through the disk's commands.
  std::string image = emu.ImagePath(0);
  ASSERT_EQ(std::system(("mkfs.fat -F 16 -n EMU " + image + " >/dev/null").c_str()), 0);
  PortCommands port(0);
  std::vector<uint8_t> boot(512);
  ASSERT_TRUE(port.ReadSectors(0, 1, boot.data()));
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);
  EXPECT_EQ(std::string(boot.begin() + 54, boot.begin() + 59), "FAT16");
  EXPECT_EQ(std::system(("fsck.fat -n " + image + " >/dev/null").c_str()), 0);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A change is kept in the flash file when its command is answered, and a
// Reload writes the state as a whole, without the change records.
TEST(EmulatorBacking, ReloadKeepsTheFlashStateAtOnce) {
  TempFolder folder;
  EmulatorFixture emu(BackedRig(folder.path()));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  EXPECT_FALSE(std::filesystem::exists(folder.File("port00.flash")));
  ASSERT_TRUE(port.MarkBadBlock(9 * 256));
  ASSERT_TRUE(std::filesystem::exists(folder.File("port00.flash")));
  ASSERT_TRUE(port.MarkBadBlock(10 * 256));
  const uint64_t withRecord = std::filesystem::file_size(folder.File("port00.flash"));
  ASSERT_TRUE(port.Send({0xFD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_LT(std::filesystem::file_size(folder.File("port00.flash")), withRecord);
}

// The flash state a Reload cannot keep is the disk's content lost: the
// command fails with a write error, as a real disk's failed write does, and
// the file keeps the state last kept.
TEST(EmulatorBacking, AReloadWhoseFlashStateCannotBeKeptFails) {
  struct Case {
    const char* name;
    std::function<std::function<void()>(const std::string& flashFile)> block;  // returns the undo
  };
  const Case cases[] = {
      {"full file system",
       [](const std::string& flashFile) {
         auto limit = std::make_shared<FileSizeLimit>(std::filesystem::file_size(flashFile) / 2);
         return [limit]() mutable { limit.reset(); };
       }},
      {"folder in its place",
       [](const std::string& flashFile) {
         std::filesystem::rename(flashFile, flashFile + ".aside");
         std::filesystem::create_directories(flashFile + "/inside");
         return [flashFile] {
           std::filesystem::remove_all(flashFile);
           std::filesystem::rename(flashFile + ".aside", flashFile);
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    EmulatorFixture emu(BackedRig(folder.path()));
    ASSERT_TRUE(emu.ok()) << emu.error();
    PortCommands port(0);
    auto reload = [&] { return port.Send({0xFD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}); };
    ASSERT_TRUE(port.MarkBadBlock(9 * 256));
    ASSERT_TRUE(reload());
    ASSERT_TRUE(port.MarkBadBlock(10 * 256));  // kept as a change record
    const std::string flashFile = folder.File("port00.flash");
    const std::string kept = FileText(flashFile);
    ASSERT_FALSE(kept.empty());

    std::function<void()> undo = c.block(flashFile);
    EXPECT_FALSE(reload());
    const std::vector<uint8_t> sense = port.Read({0x03, 0, 0, 0, 18, 0}, 18);
    undo();
    EXPECT_EQ(sense[2], 0x03) << "medium error";
    EXPECT_EQ(sense[12], 0x0C) << "write error";
    EXPECT_EQ(FileText(flashFile), kept);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // Room again: the next Reload keeps the state with both marks, whole.
    EXPECT_TRUE(reload());
    EXPECT_LT(FileText(flashFile).size(), kept.size());
  }
}

// Two disks that got the same commands leave the same flash file, byte for
// byte: no byte of it is left as memory happened to hold it. The unused
// bytes of the header (after the pages-per-block field) and of each
// block's state (after its flags) are zero.
TEST(EmulatorBacking, TheSameCommandsLeaveTheSameFlashFile) {
  std::string files[2];
  for (std::string& file : files) {
    TempFolder folder;
    {
      EmulatorFixture emu(BackedRig(folder.path()));
      ASSERT_TRUE(emu.ok()) << emu.error();
      PortCommands port(0);
      const std::vector<uint8_t> page(2048, 0x0F);
      ASSERT_TRUE(port.WritePages(5 * 256 + 1, 1, page.data(), 2048));
      ASSERT_TRUE(port.MarkBadBlock(9 * 256));
      ASSERT_EQ(port.EraseBlock(6 * 256), 0);
      ASSERT_TRUE(emu.Plug(0, false));
      emu.LoadRig("[port 0]\ncontroller = QD21\nplugged = 0\n");
    }
    file = FileText(folder.File("port00.flash"));
  }
  EXPECT_TRUE(files[0] == files[1]) << "the two flash files differ";
  // large64: 1024 blocks of 8 bytes after the 32-byte header.
  ASSERT_GE(files[0].size(), 32u + 1024 * 8);
  EXPECT_EQ(files[0][15], '\0');
  for (size_t block = 0; block < 1024; ++block)
    for (size_t at = 5; at < 8; ++at) ASSERT_EQ(files[0][32 + block * 8 + at], '\0') << block;
}

TEST(EmulatorBacking, FlashStateOfAnotherGeometryIsSetAside) {
  TempFolder folder;
  {
    EmulatorFixture emu(BackedRig(folder.path()));
    ASSERT_TRUE(emu.ok()) << emu.error();
    PortCommands port(0);
    ASSERT_TRUE(port.MarkBadBlock(9 * 256));
    ASSERT_TRUE(emu.Flush());
  }
  EmulatorFixture other(BackedRig(folder.path(), "lastpage"));
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_TRUE(std::filesystem::exists(folder.File("port00.flash.old")));
  PortCommands port(0);
  EXPECT_EQ(port.Spare(9 * 256)[5], 0xFF);
}

// A flash state that cannot be written is told with the reason, and the
// temporary file it was written to does not stay behind.
TEST(EmulatorBacking, AFailedFlashStateWriteGivesTheReasonAndLeavesNoTemporary) {
  TempFolder folder;
  EmulatorFixture emu(BackedRig(folder.path()));
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::filesystem::create_directories(folder.File("port00.flash/inside"));  // no file can replace it
  EXPECT_FALSE(emu.Flush());
  EXPECT_EQ(std::string(emu.control().lastError()), "cannot write " + folder.File("port00.flash") + ": a folder, not a file");
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  std::filesystem::remove_all(folder.File("port00.flash"));
}

// A pipe in place of a disk image is refused when the disk is plugged: the
// port stays empty and the message names the image.
TEST(EmulatorBacking, APipeInPlaceOfTheImageIsRefused) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo(folder.File("port00.img").c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  {
    EmulatorFixture emu(BackedRig(folder.path()));
    ASSERT_TRUE(emu.ok()) << emu.error();
    EXPECT_FALSE(emu.Info(0).plugged);
    EXPECT_TRUE(emu.Info(1).plugged);
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("cannot open image " + folder.File("port00.img") + ": a pipe, not a file"), std::string::npos)
      << told;
}

// A flash file that can hold no flash state keeps its port empty, as an
// image does, with the path and the reason; what stands there stays as it
// was. (A disk that started blank there would lose every change made to it.)
TEST(EmulatorBacking, AFlashFileThatCanHoldNoStateKeepsThePortEmpty) {
  struct Case {
    const char* name;
    std::function<void(const std::string& flashFile)> put;
    const char* reason;  // empty: the file is read and the disk plugged
    mode_t type;
  };
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"folder", [](const std::string& f) { std::filesystem::create_directories(f + "/inside"); },
       "a folder, not a file", S_IFDIR},
      {"device", [](const std::string& f) { std::filesystem::create_symlink("/dev/null", f); }, "a device, not a file",
       S_IFLNK},
      {"pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "a pipe, not a file", S_IFIFO},
      {"socket", BindSocket, "a socket, not a file", S_IFSOCK},
      {"loop of links",
       [](const std::string& f) {
         std::filesystem::create_symlink(f + ".other", f);
         std::filesystem::create_symlink(f, f + ".other");
       },
       "a loop of symbolic links", S_IFLNK},
      // Root reads a file of mode 000 as any other; anyone else cannot.
      {"mode 000",
       [](const std::string& f) {
         std::ofstream(f) << "not a flash state";
         std::filesystem::permissions(f, std::filesystem::perms::none);
       },
       root ? "" : "cannot be opened: Permission denied", S_IFREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string flashFile = folder.File("port00.flash");
    c.put(flashFile);
    testing::internal::CaptureStderr();
    {
      EmulatorFixture emu(BackedRig(folder.path()));
      ASSERT_TRUE(emu.ok()) << emu.error();
      EXPECT_EQ(emu.Info(0).plugged, *c.reason ? 0 : 1);
      EXPECT_TRUE(emu.Info(1).plugged);
      if (*c.reason) {
        EXPECT_FALSE(emu.Plug(0, true));
        EXPECT_EQ(std::string(emu.control().lastError()), "cannot open flash file " + flashFile + ": " + c.reason);
      }
      emu.LoadRig("[port 0]\ncontroller = QD21\n");  // the disks leave the folder before it goes
    }
    const std::string told = testing::internal::GetCapturedStderr();
    if (*c.reason) {
      EXPECT_NE(told.find("port 0: cannot open flash file " + flashFile + ": " + c.reason), std::string::npos) << told;
    }
    // A file read that holds no state is set aside, as any damaged one.
    const std::string stays = *c.reason ? flashFile : flashFile + ".old";
    struct stat st {};
    ASSERT_EQ(::lstat(stays.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
}

// A change the sector image does not take fails its command with a write
// error (03/0C) and a message naming the image and the reason: an erase
// whose hole punch and zeros an immutable image refuses (the sectors keep
// their data), a write into an image that a folder, another file or a pipe
// replaced, or that was removed, since the plug. A disk whose image is no
// longer at its path fails its unload too.
TEST(EmulatorBacking, AChangeTheImageDoesNotTakeFailsItsCommand) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>(const std::string& image)> put;  // kept until the disk is released
    const char* reason;
    bool staysInPlace;
  };
  const auto aside = [](const std::string& image) { std::filesystem::rename(image, image + ".aside"); };
  const Case cases[] = {
      {"immutable",
       [](const std::string& image) {
         auto immutable = std::make_shared<ImmutableFile>(image);
         EXPECT_TRUE(immutable->ok()) << immutable->why();
         return immutable;
       },
       "Operation not permitted", true},
      {"folder",
       [&](const std::string& image) {
         aside(image);
         std::filesystem::create_directories(image + "/inside");
         return std::shared_ptr<void>();
       },
       "replaced by a folder since the disk was plugged", false},
      {"another file",
       [&](const std::string& image) {
         aside(image);
         std::ofstream(image) << "another";
         return std::shared_ptr<void>();
       },
       "replaced by another file since the disk was plugged", false},
      {"pipe",
       [&](const std::string& image) {
         aside(image);
         EXPECT_EQ(::mkfifo(image.c_str(), 0600), 0);
         return std::shared_ptr<void>();
       },
       "replaced by a pipe since the disk was plugged", false},
      {"removed",
       [&](const std::string& image) {
         aside(image);
         return std::shared_ptr<void>();
       },
       "removed since the disk was plugged", false},
  };
  // large64: physical block 5 holds logical sectors 768 to 1023.
  constexpr uint32_t kSector = 800, kBlockPage = 5 * 256;
  std::vector<uint8_t> data(512, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string image = folder.File("port00.img");
    EmulatorFixture emu(BackedRig(folder.path()));
    ASSERT_TRUE(emu.ok()) << emu.error();
    PortCommands port(0);
    ASSERT_TRUE(port.WriteSectors(kSector, 1, data.data()));
    std::shared_ptr<void> undo = c.put(image);
    auto writeError = [&] {
      const std::vector<uint8_t> sense = port.Read({0x03, 0, 0, 0, 18, 0}, 18);
      return sense[2] == 0x03 && sense[12] == 0x0C;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(port.EraseBlock(kBlockPage), -1) << "the erase passed";
    EXPECT_TRUE(writeError());
    EXPECT_FALSE(port.WriteSectors(kSector + 1, 1, data.data())) << "the write passed";
    EXPECT_TRUE(writeError());
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(image + ": " + c.reason), std::string::npos) << told;
    EXPECT_EQ(emu.Flush(), c.staysInPlace);
    if (!c.staysInPlace) {
      EXPECT_NE(std::string(emu.control().lastError()).find(image + ": " + c.reason), std::string::npos)
          << emu.control().lastError();
    }
    emu.LoadRig("[port 0]\ncontroller = QD21\nplugged = 0\n");  // the disk leaves before the folder goes
    undo.reset();
    if (c.staysInPlace) {  // the erase left the sector as it was
      std::ifstream file(image, std::ios::binary);
      file.seekg(kSector * 512);
      std::vector<char> kept(512);
      file.read(kept.data(), 512);
      EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), data);
    }
  }
}

// A backing folder that is no folder keeps every port empty, naming the
// folder and what stands in its place, and leaves that as it was.
TEST(EmulatorBacking, ABackingFolderThatIsNoFolderIsNamedWithWhatItIs) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> put;
    std::string reason;
    mode_t type;
  };
  const Case cases[] = {
      {"pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "a pipe, not a folder",
       S_IFIFO},
      {"file", [](const std::string& f) { std::ofstream(f) << "x"; }, "a file, not a folder", S_IFREG},
      {"socket", BindSocket, "a socket, not a folder", S_IFSOCK},
      {"device", [](const std::string& f) { std::filesystem::create_symlink("/dev/null", f); },
       "a device, not a folder", S_IFLNK},
      {"dangling link", [](const std::string& f) { std::filesystem::create_symlink(f + ".none", f); },
       "a symbolic link to ", S_IFLNK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string disks = folder.File("disks");
    c.put(disks);
    const std::string reason = c.reason == "a symbolic link to " ? c.reason + disks + ".none, which does not exist" : c.reason;
    testing::internal::CaptureStderr();
    {
      EmulatorFixture emu(BackedRig(disks));
      ASSERT_TRUE(emu.ok()) << emu.error();
      EXPECT_FALSE(emu.Info(0).plugged);
      EXPECT_FALSE(emu.Info(1).plugged);
      EXPECT_FALSE(emu.Plug(0, true));
      EXPECT_EQ(std::string(emu.control().lastError()), "cannot keep the disk in backing folder " + disks + ": " + reason);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("port 0: cannot keep the disk in backing folder " + disks + ": " + reason), std::string::npos)
        << told;
    struct stat st {};
    ASSERT_EQ(::lstat(disks.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
}

TEST(EmulatorBacking, RelativeFolderIsBesideTheRigFile) {
  TempFolder folder;
  std::string rig = folder.File("rig.ini");
  std::ofstream(rig) << "[rig]\nbacking = disks\n[port 2]\ncontroller = QD21\n";
  EmulatorFixture emu("[port 0]\ncontroller = QD21\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  ASSERT_TRUE(emu.LoadRigFile(rig)) << emu.error();
  EXPECT_EQ(emu.ImagePath(2), folder.File("disks/port02.img"));
  EXPECT_TRUE(std::filesystem::exists(folder.File("disks/port02.img")));
  ASSERT_TRUE(emu.LoadRig("[port 0]\ncontroller = QD21\n"));  // stop watching before the folder goes
  EXPECT_TRUE(std::filesystem::exists(folder.File("disks/port02.flash")));
}

TEST(EmulatorThreads, PortsServeManyThreadsAtOnce) {
  EmulatorFixture emu;  // the 16-disk default rig
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::vector<std::thread> workers;
  std::vector<int> failures(16, 0);
  for (int p = 0; p < 16; ++p) {
    workers.emplace_back([p, &failures] {
      PortCommands port(p);
      std::vector<uint8_t> data(64 * 512), back(64 * 512);
      for (uint32_t round = 0; round < 40; ++round) {
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + round + p);
        uint32_t lba = round * 64;
        if (!port.WriteSectors(lba, 64, data.data()) || !port.ReadSectors(lba, 64, back.data()) || back != data)
          ++failures[p];
      }
    });
  }
  // A second thread on port 0 at the same time: its commands are serialised
  // with the first one's.
  workers.emplace_back([&failures] {
    PortCommands port(0);
    std::vector<uint8_t> page(512);
    for (int i = 0; i < 200; ++i)
      if (!port.Send({0xF9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, page.data(), 16)) ++failures[0];
  });
  for (std::thread& t : workers) t.join();
  for (int p = 0; p < 16; ++p) EXPECT_EQ(failures[p], 0) << p;
}

}  // namespace
}  // namespace trevik::test

// TOutputFile over each kind of target, in a private folder: what becomes
// of the target, of its other names and of the old text when writing
// works, and when it fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/OutputFile.h"
#include "tests/grabber/FullFolder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

bool Save(TOutputFile& file, const std::string& text) { return file.Write(text) && file.Commit(); }

class OutputFile : public ::testing::Test {
 protected:
  OutputFile() {
    char name[] = "/tmp/morvane-output-XXXXXX";
    folder_ = mkdtemp(name);
  }
  ~OutputFile() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static ino_t Inode(const std::string& path) {
    struct stat facts {};
    stat(path.c_str(), &facts);
    return facts.st_ino;
  }
  // The names in the folder: no replacement may be left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path folder_;
};

TEST_F(OutputFile, ARegularFileIsReplacedWholeWithItsMode) {
  Put("a.txt", "old");
  chmod(Path("a.txt").c_str(), 0640);
  const ino_t before = Inode(Path("a.txt"));
  TOutputFile file(Path("a.txt"));
  EXPECT_EQ(file.Way(), TOutputFile::TWay::Replaced);
  ASSERT_TRUE(file.Write("new "));
  EXPECT_EQ(Read(Path("a.txt")), "old");  // until the end
  ASSERT_TRUE(Save(file, "text"));
  EXPECT_EQ(Read(Path("a.txt")), "new text");
  EXPECT_NE(Inode(Path("a.txt")), before);
  struct stat facts {};
  stat(Path("a.txt").c_str(), &facts);
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});

  // A new file is made whole too; one given up leaves nothing.
  TOutputFile fresh(Path("b.txt"));
  ASSERT_TRUE(Save(fresh, "b"));
  EXPECT_EQ(Read(Path("b.txt")), "b");
  {
    TOutputFile dropped(Path("c.txt"));
    dropped.Write("never seen");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(OutputFile, LinksKeepWhatTheyLinkAndItsNewText) {
  Put("a.txt", "old");
  ASSERT_EQ(link(Path("a.txt").c_str(), Path("b.txt").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", Path("c.txt").c_str()), 0);
  const ino_t before = Inode(Path("a.txt"));
  // A second name: written in place, so both names hold the new text.
  TOutputFile hard(Path("b.txt"));
  EXPECT_EQ(hard.Way(), TOutputFile::TWay::InPlace);
  ASSERT_TRUE(Save(hard, "through b"));
  EXPECT_EQ(Read(Path("a.txt")), "through b");
  EXPECT_EQ(Inode(Path("a.txt")), before);
  // A symbolic link stays one, to the file that now holds the new text.
  ASSERT_EQ(unlink(Path("b.txt").c_str()), 0);
  TOutputFile soft(Path("c.txt"));
  EXPECT_EQ(soft.Way(), TOutputFile::TWay::Replaced);
  ASSERT_TRUE(Save(soft, "through c"));
  EXPECT_TRUE(fs::is_symlink(Path("c.txt")));
  EXPECT_EQ(Read(Path("a.txt")), "through c");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST_F(OutputFile, AFifoIsWrittenInPlaceOrRefusedWhenNoneReads) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // No reader: refused at once, not waited on.
  TOutputFile unread(Path("pipe"));
  ASSERT_TRUE(unread.Failed());
  EXPECT_EQ(unread.Failure().Text(), "cannot write " + Path("pipe") + ": it is a pipe that no program reads");
  EXPECT_EQ(unread.Failure().RussianText(),
            "Не удалось записать " + Path("pipe") + ": это канал, из которого никто не читает");
  // A reader: it gets the text, and the FIFO stays one.
  std::string got;
  std::thread reader([&] {
    const int fd = open(Path("pipe").c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(fd);
  });
  std::unique_ptr<TOutputFile> piped;
  for (int tries = 0; tries < 500; ++tries) {  // until the reader has opened it
    piped = std::make_unique<TOutputFile>(Path("pipe"));
    if (!piped->Failed()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(piped->Failed()) << piped->Failure().Text();
  EXPECT_EQ(piped->Way(), TOutputFile::TWay::InPlace);
  const std::string text(200'000, 'p');  // more than a pipe holds
  EXPECT_TRUE(Save(*piped, text));
  reader.join();
  EXPECT_EQ(got, text);
  EXPECT_TRUE(fs::is_fifo(Path("pipe")));
}

TEST_F(OutputFile, WhatCannotTakeAFileSaysWhy) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Path("socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct TCase {
    std::string path;
    std::string english;  // the cause
    std::string russian;
  };
  fs::create_directory(Path("folder"));
  for (const TCase& c : {TCase{Path("socket"), "it is a socket", "это сокет, а не файл"},
                         TCase{Path("folder"), "Is a directory", "это папка"},
                         TCase{Path("no/such/a.txt"), "No such file or directory", "нет такой папки"}}) {
    TOutputFile file(c.path);
    EXPECT_FALSE(Save(file, "x")) << c.path;
    EXPECT_EQ(file.Failure().Text(), "cannot write " + c.path + ": " + c.english);
    EXPECT_EQ(file.Failure().RussianText(), "Не удалось записать " + c.path + ": " + c.russian);
  }
  close(listener);
  EXPECT_TRUE(fs::is_socket(Path("socket")));
  EXPECT_TRUE(fs::is_directory(Path("folder")));
}

TEST(OutputFileFull, ADeviceIsWrittenInPlaceAndAFullDiskLeavesTheOldText) {
  const test::TFullFolder full;
  if (!full.Made()) GTEST_SKIP() << full.Why();
  // The device: written into, never replaced, and the failure told.
  TOutputFile device(full.FullDevice());
  EXPECT_EQ(device.Way(), TOutputFile::TWay::InPlace);
  EXPECT_FALSE(Save(device, "x"));
  EXPECT_EQ(device.Failure().RussianText(), "Не удалось записать " + full.FullDevice() + ": на устройстве нет места");
  EXPECT_EQ(device.Failure().Text(), "cannot write " + full.FullDevice() + ": No space left on device");
  EXPECT_TRUE(fs::is_character_file(full.FullDevice()));
  // A file on the full disk: the replacement fails, the old text stays.
  TOutputFile file(full.OldFile());
  EXPECT_FALSE(Save(file, std::string(64 * 1024, 'n')));
  EXPECT_EQ(file.Failure().error, ENOSPC);
  std::ifstream old(full.OldFile());
  std::string text((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, test::TFullFolder::OldText);
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(full.OldFile()).parent_path())) ++names;
  EXPECT_EQ(names, 3u);  // the device, the old file, the filler: no replacement left
}

TEST_F(OutputFile, AStreamWritesThroughInPieces) {
  TOutputFile file(Path("a.txt"));
  {
    TOutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    out << "small " << std::string(200'000, 'b') << " end";
    out.flush();
    EXPECT_TRUE(out.good());
  }
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Read(Path("a.txt")), "small " + std::string(200'000, 'b') + " end");
}

}  // namespace
}  // namespace morvane

// Loading pages: the manifest's order, a walk without one, pages cut at their
// first zero byte, and clear errors for what cannot be read.
#include "bench/Corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace morvane::bench {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, made before its body and removed after it; tests fill it
// through Write and then load it.
class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("morvane-corpus-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "sub");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& path, std::string_view text) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before Load reads it. A folder in the path must already exist, since the stream creates
    // none.
    std::ofstream(root_ / path, std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(CorpusTest, ManifestNamesThePagesAndTheirOrder) {
  // The listed order is the reverse of path order, so a sorted walk would fail here.
  Write("MANIFEST.tsv", "file\tbytes\nsub/b.html\t1\na.html\t1\n");
  Write("a.html", "A");
  Write("sub/b.html", "B");
  Write("unlisted.html", "U");
  const TCorpus corpus = TCorpus::Load(root_.string());
  ASSERT_EQ(corpus.Pages().size(), 2u);
  EXPECT_EQ(corpus.Pages()[0].path, "sub/b.html");
  EXPECT_EQ(corpus.Pages()[0].text, "B");
  EXPECT_EQ(corpus.Pages()[1].text, "A");
  EXPECT_EQ(corpus.TotalBytes(), 2u);
}

TEST_F(CorpusTest, WithoutManifestEveryHtmlFileInPathOrder) {
  Write("b.html", "B");
  Write("sub/a.html", "A");
  Write("notes.txt", "N");
  const TCorpus corpus = TCorpus::Load(root_.string());
  ASSERT_EQ(corpus.Pages().size(), 2u);
  EXPECT_EQ(corpus.Pages()[0].path, "b.html");
  EXPECT_EQ(corpus.Pages()[1].path, "sub/a.html");
}

TEST_F(CorpusTest, PageEndsAtItsFirstZeroByte) {
  // The length is given because a view made from the bare literal would end at the zero, leaving
  // nothing to cut. Five bytes go in and two count.
  Write("z.html", std::string_view("ab\0cd", 5));
  const TCorpus corpus = TCorpus::Load(root_.string());
  ASSERT_EQ(corpus.Pages().size(), 1u);
  EXPECT_EQ(corpus.Pages()[0].text, "ab");
  EXPECT_EQ(corpus.TotalBytes(), 2u);
}

TEST_F(CorpusTest, MissingPageIsNamed) {
  Write("MANIFEST.tsv", "file\nmissing.html\n");
  // Caught by hand because the message is checked too, not just the type.
  try {
    TCorpus::Load(root_.string());
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("missing.html"), std::string::npos) << error.what();
  }
}

TEST(Corpus, MissingFolderIsAnError) {
  EXPECT_THROW(TCorpus::Load("/nonexistent/morvane-corpus"), std::runtime_error);
}

}  // namespace
}  // namespace morvane::bench

/*
 * Exercises the file layer on real files in a temporary folder that each test creates for itself.
 * It covers the open modes, reads and writes at a position, replacing, identity, truncation, names
 * outside ASCII and copying. Results are mostly checked by reading the file back by path, so a
 * call that reports success but leaves wrong bytes still fails. Several tests also make an
 * operation fail and then check that the target kept its content.
 */
#include "platform/file/file.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file_util.h"
#include "support/temp_dir.h"

namespace kvx::platform {
namespace {

// A failed read is recorded as a test failure but does not stop the test; the caller then compares
// whatever content was read.
std::string ReadAll(const std::string& path) {
  std::string content;
  EXPECT_TRUE(base::ReadWholeFile(path, &content)) << path;
  return content;
}

TEST(FileTest, EachAccessOpensAsItSays) {
  test::TempDir dir;
  const std::string path = dir.Join("file");
  // Each row is one open on a fresh state. "N" over "old" giving "Nld" shows that kReadWrite
  // starts at position 0 without emptying the file, while "+" giving "old+" shows that kAppend
  // writes at the end.
  const struct {
    FileAccess access;
    bool existing;  // the file exists before the open, holding "old"
    bool opens;
    const char* write;  // written at the file's position after the open
    // Null means that the file must not exist afterwards, as when a read is asked of an absent
    // file.
    const char* after;  // the file's content afterwards
  } cases[] = {
      {FileAccess::kRead, false, false, "", nullptr},
      {FileAccess::kRead, true, true, "", "old"},
      {FileAccess::kReadWrite, false, true, "new", "new"},
      {FileAccess::kReadWrite, true, true, "N", "Nld"},
      {FileAccess::kCreateAlways, true, true, "new", "new"},
      {FileAccess::kCreateNew, true, false, "", "old"},
      {FileAccess::kCreateNew, false, true, "new", "new"},
      {FileAccess::kAppend, true, true, "+", "old+"},
      {FileAccess::kAppend, false, true, "+", "+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.access) << " existing " << c.existing);
    // Removes what the previous row left, since all rows use the same path and "existing" must
    // hold exactly as stated.
    base::RemoveFile(path);
    if (c.existing) dir.Write("file", "old");
    int error = 0;
    File file = File::Open(path, c.access, &error);
    ASSERT_EQ(file.valid(), c.opens);
    if (!c.opens) {
      EXPECT_NE(error, 0);
      EXPECT_FALSE(ErrorText(error).empty());
    } else {
      // The kRead row writes zero bytes, which has to succeed even though the file was opened for
      // reading only.
      EXPECT_TRUE(file.WriteAll(c.write, std::char_traits<char>::length(c.write)));
      EXPECT_TRUE(file.Close());
    }
    if (c.after == nullptr) {
      EXPECT_FALSE(base::FileExists(path));
    } else {
      EXPECT_EQ(ReadAll(path), c.after);
    }
  }
}

TEST(FileTest, PositionalReadsAndWrites) {
  test::TempDir dir;
  File file = File::Open(dir.Join("f"), FileAccess::kCreateAlways);
  ASSERT_TRUE(file.valid());
  // The second half is written first, at offset 4 of an empty file, so the result "headtail"
  // depends on the offsets and not on the order of calls. Reading 4 bytes at 2 then gives "ad" and
  // "ta".
  ASSERT_TRUE(file.WriteAllAt(4, "tail", 4));
  ASSERT_TRUE(file.WriteAllAt(0, "head", 4));
  EXPECT_EQ(file.Size(), 8);
  char buffer[16] = {};
  EXPECT_EQ(file.ReadAt(2, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "adta");
  // Short only at the end; nothing past it.
  EXPECT_EQ(file.ReadAt(6, buffer, 16), 2);
  EXPECT_EQ(std::string(buffer, 2), "il");
  EXPECT_EQ(file.ReadAt(8, buffer, 16), 0);
  EXPECT_EQ(file.ReadAt(100, buffer, 16), 0);
  // A write past the end leaves zeros between.
  ASSERT_TRUE(file.WriteAllAt(10, "x", 1));
  EXPECT_EQ(file.ReadAt(8, buffer, 3), 3);
  // Bytes 8 and 9 were never written and read as zero. The length is given because the text holds
  // zero bytes.
  EXPECT_EQ(std::string(buffer, 3), std::string("\0\0x", 3));
  ASSERT_TRUE(file.Truncate(3));
  EXPECT_EQ(file.Size(), 3);
  EXPECT_TRUE(file.FlushData());
  EXPECT_TRUE(file.Flush());
}

TEST(FileTest, ReplaceFileTakesThePlaceOfAnExistingFile) {
  test::TempDir dir;
  dir.Write("new", "new content");
  dir.Write("target", "old content");
  ASSERT_TRUE(ReplaceFile(dir.Join("new"), dir.Join("target")));
  EXPECT_EQ(dir.Read("target"), "new content");
  EXPECT_FALSE(dir.Exists("new"));
  int error = 0;
  // A failed replace must leave the target as it was, which the last check confirms.
  EXPECT_FALSE(ReplaceFile(dir.Join("missing"), dir.Join("target"), &error));
  EXPECT_NE(error, 0);
  EXPECT_EQ(dir.Read("target"), "new content");
}

TEST(FileTest, SameFileIsTheSystemsFileIdentity) {
  test::TempDir dir;
  dir.Write("a", "same bytes");
  dir.Write("b", "same bytes");
  dir.Write("sub/c", "x");
  EXPECT_TRUE(IsSameFile(dir.Join("a"), dir.Join("a")));
  // Two spellings of one path must match, so comparing the path strings would not be enough.
  EXPECT_TRUE(IsSameFile(dir.Join("a"), dir.Join("sub/../a")));
  EXPECT_FALSE(IsSameFile(dir.Join("a"), dir.Join("b"))) << "equal content is not identity";
  EXPECT_FALSE(IsSameFile(dir.Join("a"), dir.Join("sub/c")));
  EXPECT_FALSE(IsSameFile(dir.Join("a"), dir.Join("missing")));
}

TEST(FileTest, TruncateFileNeverCreatesAFile) {
  test::TempDir dir;
  EXPECT_FALSE(TruncateFile(dir.Join("missing"), 0));
  EXPECT_FALSE(dir.Exists("missing"));
  dir.Write("f", "0123456789");
  ASSERT_TRUE(TruncateFile(dir.Join("f"), 4));
  EXPECT_EQ(dir.Read("f"), "0123");
}

// A game folder with letters from several scripts: every operation takes
// and gives the same UTF-8 names.
TEST(FileTest, NonAsciiPathsRoundTrip) {
  test::TempDir dir;
  const std::string folder =
      dir.Join("J\xC3\xBCrgen/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/Verdanor Game");
  ASSERT_TRUE(base::CreateFolderTree(folder));
  const std::string path = base::JoinPath(folder, "\xE5\xAD\x98\xE6\xA1\xA3.dat");
  ASSERT_TRUE(base::WriteFileAtomic(path, "saved"));
  EXPECT_EQ(ReadAll(path), "saved");
  const std::vector<std::string> files = base::ListFilesRecursive(dir.path());
  // Exactly one file: a temporary file left behind by the atomic write would be listed too.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(IsSameFile(files[0], path)) << files[0];
  // The name is six bytes of UTF-8 plus the four of ".dat", so the last 10 bytes must be the name
  // unchanged.
  EXPECT_EQ(files[0].substr(files[0].size() - 10), "\xE5\xAD\x98\xE6\xA1\xA3.dat");
  std::FILE* stdio = OpenStdioFile(path, "r");
  ASSERT_NE(stdio, nullptr);
  char buffer[8] = {};
  // Asks for 8 bytes and gets the 5 of "saved", so the stream ends where the content does.
  EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer), stdio), 5u);
  std::fclose(stdio);
  EXPECT_EQ(Utf8FromPath(PathFromUtf8(path)), path);
}

TEST(FileTest, CopyOverReplacesAnotherFileButNotItself) {
  test::TempDir dir;
  dir.Write("from", "fresh");
  // Longer than the source on purpose: a copy that did not cut the old content would leave its
  // tail behind "fresh".
  dir.Write("to", "stale and longer");
  ASSERT_TRUE(base::CopyFileOver(dir.Join("from"), dir.Join("to")));
  EXPECT_EQ(dir.Read("to"), "fresh");
  EXPECT_FALSE(base::CopyFileOver(dir.Join("from"), dir.Join("from")));
  EXPECT_EQ(dir.Read("from"), "fresh") << "a copy onto itself must not empty the file";
  EXPECT_FALSE(base::CopyFileOver(dir.Join("missing"), dir.Join("to")));
  EXPECT_EQ(dir.Read("to"), "fresh");
}

}  // namespace
}  // namespace kvx::platform

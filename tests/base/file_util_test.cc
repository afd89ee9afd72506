/*
 * Exercises the file and path helpers: normalizing and joining paths, whole and atomic writes,
 * listing, copying, moving and deleting. The disk tests each work in a TempDir of their own, so
 * none depends on files another left behind. They check both the returned result and what is then
 * on disk, since a failed call must also leave old content and folder entries as they were.
 */
#include "base/file_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/file/file.h"
#include "support/temp_dir.h"

namespace kvx::base {
namespace {

// `path` with the system's own separator, as the listings return it.
std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', platform::kPathSeparator);
  return path;
}

TEST(NormalizeFolderTest, Cases) {
  // Both kinds of slash count as separators, and a run of them at the end shrinks to one or none,
  // as `trailing` asks: "a//" gives "a". An empty path stays empty even with `trailing` set, so it
  // never turns into the root, while "/" without `trailing` becomes empty.
  struct Case {
    const char* in;
    bool trailing;
    const char* out;
  } cases[] = {
      {"", true, ""},        {"", false, ""},        {"a", true, "a/"},
      {"a/", true, "a/"},    {"a\\b", true, "a/b/"}, {"a//", false, "a"},
      {"a\\\\", false, "a"}, {"/", false, ""},       {"a/b", false, "a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeFolder(c.in, c.trailing), Native(c.out)) << c.in << " " << c.trailing;
  }
  EXPECT_EQ(JoinPath("a", "b"), Native("a/b"));
  EXPECT_EQ(JoinPath("a/", "b"), Native("a/b"));
  EXPECT_EQ(JoinPath("", "b"), "b");
}

TEST(FileUtilTest, WholeFileRoundTripKeepsBinaryBytes) {
  test::TempDir dir;
  // The explicit length of 6 keeps the bytes after the embedded zero, where a plain C string would
  // end. The \r\n pair would expose a newline translation on either the write or the read.
  std::string bytes("a\0b\r\n\xff", 6);
  ASSERT_TRUE(WriteWholeFile(dir.Join("f"), bytes));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(dir.Join("f"), &back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(ReadWholeFile(dir.Join("missing"), &back));
  EXPECT_EQ(back, bytes) << "a failed read leaves the output alone";
}

TEST(FileUtilTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles) {
  test::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir.Join("f.json"), std::string(100000, 'x')));
  // The new content is far shorter than the 100000 bytes before it, so any remainder of the old
  // file would show in the read.
  ASSERT_TRUE(WriteFileAtomic(dir.Join("f.json"), "short"));
  EXPECT_EQ(dir.Read("f.json"), "short");
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(WriteFileAtomic(dir.Join("no/such/folder/f"), "x"));
}

TEST(FileUtilTest, AtomicWriteFailureKeepsOldContent) {
  test::TempDir dir;
  dir.Write("sub/f", "old");
  // A folder in the way of the rename makes the replacement fail.
  std::filesystem::create_directories(dir.Join("sub/g"));
  EXPECT_FALSE(WriteFileAtomic(dir.Join("sub/g"), "new"));
  EXPECT_EQ(dir.Read("sub/f"), "old");
  // The two entries expected are the file f and the folder g; a third would be a leftover
  // temporary file.
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Join("sub"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "the temporary file is removed after a failure";
}

TEST(FileUtilTest, FolderTreeCreateListDelete) {
  test::TempDir dir;
  ASSERT_TRUE(CreateFolderTree(dir.Join("a/b/c")));
  dir.Write("a/top.txt", "1");
  dir.Write("a/b/mid.txt", "2");
  dir.Write("a/b/c/deep.txt", "3");
  dir.Write("a/skip/hidden.txt", "4");
  // A read-only file (which Windows refuses to delete as it is) must go too.
  std::filesystem::permissions(dir.Join("a/b/c/deep.txt"),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read,
                               std::filesystem::perm_options::replace);

  // "skip" names a subfolder to leave out, so hidden.txt must not appear. The result is compared
  // unsorted because its order is part of what is tested.
  std::vector<std::string> files = ListFilesRecursive(dir.Join("a"), {"skip"});
  std::vector<std::string> expected = {Native(dir.Join("a/top.txt")),
                                       Native(dir.Join("a/b/mid.txt")),
                                       Native(dir.Join("a/b/c/deep.txt"))};
  EXPECT_EQ(files, expected) << "a folder's files come before its subfolders' files";

  std::vector<std::string> subs = ListSubfolders(dir.Join("a"));
  // Sorted first, so the check does not depend on the order in which the system lists folders.
  std::sort(subs.begin(), subs.end());
  EXPECT_EQ(subs, (std::vector<std::string>{"b", "skip"}));

  EXPECT_TRUE(DeleteFolderTree(dir.Join("a")));
  EXPECT_FALSE(FolderExists(dir.Join("a")));
  // Listing a folder that no longer exists gives an empty list.
  EXPECT_TRUE(ListFilesRecursive(dir.Join("a")).empty());
}

TEST(FileUtilTest, ListingDoesNotFollowFolderLinks) {
  test::TempDir dir;
  dir.Write("a/f.txt", "1");
  std::error_code error;
  // The link points back at its own parent, so a listing that followed it would find f.txt again
  // as a/loop/f.txt, a/loop/loop/f.txt and so on.
  std::filesystem::create_directory_symlink(dir.Join("a"), dir.Join("a/loop"), error);
  if (error) GTEST_SKIP() << "no folder link can be made here: " << error.message();
  std::vector<std::string> files = ListFilesRecursive(dir.Join("a"));
  EXPECT_EQ(files, (std::vector<std::string>{Native(dir.Join("a/f.txt"))}));
}

TEST(FileUtilTest, CopyMoveRemoveAndSize) {
  test::TempDir dir;
  dir.Write("a", "12345");
  dir.Write("b", "old content");
  EXPECT_TRUE(CopyFileOver(dir.Join("a"), dir.Join("b")));
  EXPECT_EQ(dir.Read("b"), "12345");
  EXPECT_TRUE(MoveFileOver(dir.Join("b"), dir.Join("c")));
  EXPECT_FALSE(FileExists(dir.Join("b")));
  EXPECT_EQ(FileSize(dir.Join("c")), 5);
  EXPECT_EQ(FileSize(dir.Join("b")), -1);
  EXPECT_TRUE(RemoveFile(dir.Join("c")));
  EXPECT_FALSE(RemoveFile(dir.Join("c")));
  EXPECT_FALSE(CopyFileOver(dir.Join("missing"), dir.Join("d")));
}

TEST(FileUtilTest, UtcDateTimeShape) {
  std::string date, time;
  // The values change with the clock, so only the lengths and the places of the separators are
  // checked.
  GetUtcDateTime(&date, &time);
  ASSERT_EQ(date.size(), 10u);
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[7], '-');
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
}

}  // namespace
}  // namespace kvx::base

// The engine's small parts: URL joining, the split, resume-file texts,
// speed statistics, the walk over base URLs, the coalescing of figures, the
// resume-file writer and the digest helper.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <utility>

#include "base/file_util.h"
#include "download/file_hasher.h"
#include "download/host_cursor.h"
#include "download/progress_coalescer.h"
#include "download/resume_file.h"
#include "download/resume_writer.h"
#include "download/segment_plan.h"
#include "download/speed_statistics.h"
#include "download/test_file_server.h"
#include "download/url_join.h"
#include "patch/md5.h"
#include "support/temp_dir.h"

namespace kvx::download {
namespace {

// Checks the engine's small parts one at a time, without a running engine: plain values go in, and
// returned values, recorded calls or files on disk are compared. The coalescer tests pass the time
// in as numbers, so their results don't depend on how fast the test runs. The resume writer and
// the digest helper queue their work, so their tests wait for it (Settle, SettleAll, WaitFinished
// or the writer's destructor) before they look at a result.
TEST(UrlJoinTest, JoinsWithExactlyOneSlash) {
  EXPECT_EQ(JoinUrl("", "a/b"), "a/b");
  EXPECT_EQ(JoinUrl("http://h/", "a/b"), "http://h/a/b");
  EXPECT_EQ(JoinUrl("http://h/x", "a/b"), "http://h/x/a/b");
}

TEST(UrlJoinTest, EncodesEveryByteButUnreservedCharactersAndSlashes) {
  struct Case {
    const char* path;
    const char* encoded;
  };
  // Encoding works on UTF-8 bytes, not on characters: "é" is the two bytes C3 A9 and becomes
  // %C3%A9. A percent sign is encoded too (%25), so a path that is already encoded would be
  // encoded a second time.
  const Case cases[] = {
      {"KORV_Data/level0", "KORV_Data/level0"},
      {"a-b.c_d~e/F9", "a-b.c_d~e/F9"},
      {"space dir/x y.bin", "space%20dir/x%20y.bin"},
      {"#1 50%+&;=?.bin", "%231%2050%25%2B%26%3B%3D%3F.bin"},
      {"données", "donn%C3%A9es"},
      {"资/", "%E8%B5%84/"},
      {"a\\b:c\"d", "a%5Cb%3Ac%22d"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeUrlPath(c.path), c.encoded) << c.path;
}

// With three attempts on each of two base URLs, six attempts are possible. The fresh cursor
// already stands on the first one, host 0 with retry count 0, so the walk records only the five
// moves after it.
TEST(HostCursorTest, ThreeAttemptsPerBaseUrlThenTheNext) {
  HostCursor cursor;
  std::vector<std::pair<int, int>> walked;
  while (cursor.Advance(3, 2)) walked.emplace_back(cursor.hostIndex, cursor.retryCount);
  EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  // The failed Advance leaves the cursor past the last base URL, which is how a caller can tell
  // afterwards that the list is used up.
  EXPECT_FALSE(cursor.Within(2));
  // A cursor handed over mid-way (a download queued again) goes on from there.
  HostCursor resumed{2, 0};
  // The initialiser gives the retry count first and the host second, the reverse of the pairs
  // above. Retry count 2 is the third and last attempt on host 0, so one step leads to host 1.
  EXPECT_TRUE(resumed.Advance(3, 2));
  EXPECT_EQ(resumed.hostIndex, 1);
  // With no base URLs even a fresh cursor is out of range, so Within must be asked before host 0
  // is used.
  EXPECT_FALSE(HostCursor{}.Within(0));
}

// Figures as the coalescer hands them on: "s" speed, "p" progress, "pause".
class FigureRecorder : public ProgressSink {
 public:
  // The text keeps the argument order: "s9/50" is 9 remaining at speed 50, and "p100/3" is 3 done
  // of a total of 100.
  void OnSpeed(int64_t remaining, int64_t speed) override {
    seen.push_back(Text('s', remaining, speed));
  }
  void OnProgress(int64_t total, int64_t done) override { seen.push_back(Text('p', total, done)); }
  void OnPaused(bool paused) override { seen.push_back(paused ? "pause" : "resume"); }
  std::vector<std::string> seen;

 private:
  static std::string Text(char kind, int64_t first, int64_t second) {
    std::ostringstream text;
    text << kind << first << '/' << second;
    return text.str();
  }
};

class ProgressCoalescerTest : public ::testing::Test {
 protected:
  void SetUp() override { coalescer_.SetSink(sink_); }
  // Empties the record as it returns it, so each expectation covers only what was handed on since
  // the previous Take.
  std::vector<std::string> Take() { return std::exchange(sink_->seen, {}); }

  std::shared_ptr<FigureRecorder> sink_ = std::make_shared<FigureRecorder>();
  ProgressCoalescer coalescer_;
};

// The value at 1000 goes out at once and opens a 50 ms interval. The two that follow wait in a
// single place, where 3 replaces 2, so 2 is never handed on. At 1049 the interval is still
// running; at 1050 it has passed.
TEST_F(ProgressCoalescerTest, OnePerIntervalAndTheLatestWins) {
  coalescer_.Progress(100, 1, 1000);
  coalescer_.Progress(100, 2, 1010);
  coalescer_.Progress(100, 3, 1049);
  EXPECT_EQ(Take(), std::vector<std::string>{"p100/1"});
  coalescer_.PostDue(1049);
  EXPECT_TRUE(Take().empty());
  coalescer_.PostDue(1050);
  EXPECT_EQ(Take(), std::vector<std::string>{"p100/3"});
  // The end of an interval alone sends nothing; the value handed on before isn't repeated.
  coalescer_.PostDue(2000);
  EXPECT_TRUE(Take().empty()) << "nothing waits";
  // A value after a quiet spell goes out at once.
  coalescer_.Progress(100, 4, 2000);
  EXPECT_EQ(Take(), std::vector<std::string>{"p100/4"});
}

// Each kind counts from its own last value: progress went out at 1000 and is due again at 1050,
// speed went out at 1001 and is due at 1051. A shared interval would have held back the first
// speed value.
TEST_F(ProgressCoalescerTest, KindsHaveTheirOwnInterval) {
  coalescer_.Progress(100, 1, 1000);
  coalescer_.Speed(9, 50, 1001);
  coalescer_.Speed(8, 60, 1002);
  coalescer_.Progress(100, 2, 1003);
  EXPECT_EQ(Take(), (std::vector<std::string>{"p100/1", "s9/50"}));
  coalescer_.PostDue(1050);
  EXPECT_EQ(Take(), std::vector<std::string>{"p100/2"});
  coalescer_.PostDue(1051);
  EXPECT_EQ(Take(), std::vector<std::string>{"s8/60"});
}

TEST_F(ProgressCoalescerTest, FlushAndPauseNeverLoseTheLastValue) {
  coalescer_.Progress(100, 1, 1000);
  coalescer_.Progress(100, 100, 1001);
  // Flush doesn't wait for the interval: the final 100/100 goes out 2 ms after the value before
  // it. Without this, a finished download could stay displayed at its last but one figure.
  coalescer_.Flush(1002);
  EXPECT_EQ(Take(), (std::vector<std::string>{"p100/1", "p100/100"}));
  coalescer_.Progress(200, 150, 1003);
  // The progress value from 1003 is still waiting here. Paused sends it ahead of its own event, so
  // the sink sees the figures in the order they arose.
  coalescer_.Paused(true, 1004);
  coalescer_.Paused(false, 1005);
  EXPECT_EQ(Take(), (std::vector<std::string>{"p200/150", "pause", "resume"}));
}

TEST_F(ProgressCoalescerTest, ResetDropsWhatWaitsAndStartsAfresh) {
  coalescer_.Progress(100, 1, 1000);
  coalescer_.Progress(100, 2, 1001);
  // Reset forgets the waiting value, so the Flush after it finds nothing, and also the running
  // interval, so the value at 1003 goes out at once although only 3 ms have passed since the
  // first.
  coalescer_.Reset();
  coalescer_.Flush(1002);
  EXPECT_EQ(Take(), std::vector<std::string>{"p100/1"});
  coalescer_.Progress(50, 0, 1003);
  EXPECT_EQ(Take(), std::vector<std::string>{"p50/0"});
}

TEST(SegmentPlanTest, SplitsAtThirtyTwoMebibytes) {
  EXPECT_TRUE(SplitIntoSegments(0).empty());
  // Sizes beyond the largest plannable file have no plan (and no overflow).
  EXPECT_EQ(SegmentCount(kLargestFileBytes), 268435456);
  EXPECT_EQ(SegmentCount(kLargestFileBytes + 1), 0);
  EXPECT_EQ(SegmentCount(INT64_MAX), 0);
  // This size is 2^63 minus one segment of 32 MiB, so adding a whole segment to it would overflow
  // int64_t.
  EXPECT_TRUE(SplitIntoSegments(9223372036821221376).empty());
  // Fields are index, begin and end, and the end is inclusive: a file of one byte is the range 0
  // to 0.
  EXPECT_EQ(SplitIntoSegments(1), (std::vector<SegmentRecord>{{0, 0, 0}}));
  EXPECT_EQ(SplitIntoSegments(kSegmentBytes * 2 + 5),
            (std::vector<SegmentRecord>{{0, 0, kSegmentBytes - 1},
                                        {1, kSegmentBytes, 2 * kSegmentBytes - 1},
                                        {2, 2 * kSegmentBytes, 2 * kSegmentBytes + 4}}));
  // 64-bit sizes: a file past 2 GiB keeps exact offsets.
  const int64_t big = (int64_t{5} << 30) + 7;
  // 5 GiB hold exactly 160 segments of 32 MiB. The 7 bytes left over make the 161st, which has
  // index 160 and starts at 160 * kSegmentBytes.
  const auto segments = SplitIntoSegments(big);
  EXPECT_EQ(segments.size(), 161u);
  EXPECT_EQ(segments.back().end, big - 1);
  EXPECT_EQ(segments.back().begin, int64_t{160} * kSegmentBytes);
}

TEST(ResumeFileTest, RoundTripsAndKeepsTheWritersForm) {
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  // The list has a gap at index 1 and a first range that begins 100 bytes into its segment. Both
  // must survive the round trip, so records are matched by their stored index and not by their
  // position.
  const std::vector<SegmentRecord> records = {{0, 100, kSegmentBytes - 1},
                                              {2, 2 * kSegmentBytes, 2 * kSegmentBytes + 9}};
  const std::string text = FormatResumeFile(records, md5);
  // The exact text is fixed, with tabs, the blank before each colon and the keys in alphabetical
  // order. 33554431 is the last byte of segment 0, and 67108873 is the last byte of a file of 2 *
  // kSegmentBytes + 10 bytes, the size given to the parser below.
  EXPECT_EQ(text,
            "{\n\t\"infoList\" : \n\t[\n\t\t{\n\t\t\t\"begin\" : 100,\n\t\t\t\"end\" : "
            "33554431,\n\t\t\t\"index\" : 0\n\t\t},\n\t\t{\n\t\t\t\"begin\" : "
            "67108864,\n\t\t\t\"end\" : 67108873,\n\t\t\t\"index\" : 2\n\t\t}\n\t],\n\t\"md5\" "
            ": \"0123456789abcdef0123456789abcdef\"\n}");
  std::vector<SegmentRecord> parsed;
  EXPECT_EQ(ParseResumeFile(text, md5, 2 * kSegmentBytes + 10, &parsed), ResumeVerdict::kResume);
  EXPECT_EQ(parsed, records);
}

TEST(ResumeFileTest, UnusableEntriesAreSkippedOneByOne) {
  const std::string md5 = "00000000000000000000000000000000";
  const int64_t size = kSegmentBytes + 100;
  // The file has 33554532 bytes, so 33554531 is the last valid end and the third entry is one byte
  // too long. The fifth begins at 33554400, 32 bytes before segment 1 starts at 33554432. Of the
  // two entries for index 0 the first one stays.
  const std::string text = R"({"md5":")" + md5 + R"(","infoList":[
      {"index":0,"begin":5,"end":33554431},
      {"index":0,"begin":6,"end":33554431},
      {"index":1,"begin":33554432,"end":33554532},
      {"index":1,"begin":"x","end":33554531},
      {"index":1,"begin":33554400,"end":33554531},
      "junk"]})";
  std::vector<SegmentRecord> parsed;
  EXPECT_EQ(ParseResumeFile(text, md5, size, &parsed), ResumeVerdict::kResume);
  // The duplicate index, the end past the file, the string and the range
  // that reaches into another range's bytes are gone.
  EXPECT_EQ(parsed, (std::vector<SegmentRecord>{{0, 5, 33554431}}));
  // Text that can't be parsed as JSON is ignored, while JSON whose md5 isn't a string is
  // discarded: the two verdicts are distinct and callers must not merge them.
  EXPECT_EQ(ParseResumeFile("not json", md5, size, &parsed), ResumeVerdict::kIgnore);
  EXPECT_EQ(ParseResumeFile("", md5, size, &parsed), ResumeVerdict::kIgnore);
  EXPECT_EQ(ParseResumeFile(R"({"md5":5,"infoList":[]})", md5, size, &parsed),
            ResumeVerdict::kDiscard);
}

TEST(SpeedStatisticsTest, LowestSpeedWaitsForEnoughSamples) {
  SpeedStatistics stats;
  int64_t remaining = 0;
  for (int i = 0; i < 30; ++i) stats.AddSample(500);
  // The average sample of 500 times the first argument, 2, gives 1000. The 4000 units still to do
  // at that speed take 4.
  EXPECT_EQ(stats.Estimate(2, 5000, 1000, "a", &remaining), 1000);
  EXPECT_EQ(remaining, 4);
  EXPECT_EQ(stats.lowestSpeed(), SpeedStatistics::kLowestSpeedReset);
  // The 31st sample is the one that lets the lowest speed be recorded. The highest speed doesn't
  // wait for it: the 1000 checked below comes from the first estimate, made with 30 samples.
  stats.AddSample(500);
  EXPECT_EQ(stats.Estimate(1, 5000, 6000, "b", &remaining), 500);
  EXPECT_EQ(remaining, 0);  // more done than planned: unknown
  EXPECT_EQ(stats.lowestSpeed(), 500);
  EXPECT_EQ(stats.lowestSpeedLocation(), "b");
  EXPECT_EQ(stats.highestSpeed(), 1000);
  for (int i = 0; i < 100; ++i) stats.AddSample(1e12);  // huge samples are clamped
  EXPECT_EQ(stats.sampleCount(), SpeedStatistics::kMaxSamples);
  stats.Reset(42);
  EXPECT_EQ(stats.currentSpeed(), 0);
  EXPECT_EQ(stats.startTick(), 42u);
  EXPECT_EQ(stats.lowestSpeedLocation(), "");
}

TEST(ResumeWriterTest, KeepsTheOrderPerPathAndTheLastState) {
  test::TempDir dir;
  const std::string path = dir.Join("f.cfg");
  {
    ResumeWriter writer;
    for (int i = 0; i < 50; ++i) writer.Save(path, std::string("v").append(std::to_string(i)), {});
    // Waits until the queued work for this path is done; reading the file earlier could find an
    // older state or none.
    writer.Settle(path);
    EXPECT_EQ(dir.Read("f.cfg"), "v49");
    writer.Save(path, "again", {});
    // The save and the removal of one path must run in the order they were queued. If the removal
    // overtook the save, the file would still be there after Settle.
    writer.Remove(path);
    writer.Settle(path);
    EXPECT_FALSE(dir.Exists("f.cfg"));
    writer.Remove(path);
    // No Settle follows, so the content read after the block depends on the destructor working off
    // the queue.
    writer.Save(path, "last", {});
  }  // the destructor finishes the queue
  EXPECT_EQ(dir.Read("f.cfg"), "last");
}

TEST(ResumeWriterTest, FlushesAndClosesTheDataFile) {
  test::TempDir dir;
  dir.Write("data", "bytes");
  platform::File data = platform::File::Open(dir.Join("data"), platform::FileAccess::kReadWrite);
  ASSERT_TRUE(data.valid());
  // The descriptor number has to be taken before the move below, which hands the open file to the
  // writer.
  const int fd = static_cast<int>(data.native());
  ResumeWriter writer;
  writer.Save(dir.Join("data.cfg"), "{}", std::move(data));
  writer.SettleAll();
  EXPECT_EQ(dir.Read("data.cfg"), "{}");
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed by the writer
}

class FileHasherTest : public ::testing::Test {
 protected:
  // Polls for up to 5000 sleeps of at least 1 ms, so a job that never finishes fails the test
  // instead of hanging it.
  static bool WaitFinished(const HashJob& job) {
    for (int i = 0; i < 5000 && !job.finished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return job.finished();
  }

  test::TempDir dir_;
  // Declared before the hasher and so destroyed after it: the callback captures this object and
  // must not find the counter gone. It is atomic because the callback may run on another thread.
  std::atomic<int> finishedCount_{0};
  FileHasher hasher_{[this] { ++finishedCount_; }};
};

TEST_F(FileHasherTest, DigestsBytesAsTheyBecomeFinal) {
  const std::string content = test::MakeContent(5 << 20, 8);
  // The file has its full length from the start, filled with zeros. A hasher that read past the
  // published prefix would digest these zeros and end with the wrong result.
  dir_.Write("f", std::string(content.size(), '\0'));
  auto job = hasher_.Start(dir_.Join("f"), static_cast<int64_t>(content.size()), 0);
  // Write in pieces, publishing the final prefix each time.
  const int fd = ::open(dir_.Join("f").c_str(), O_WRONLY);
  // 5242880 bytes in steps of 700000 make seven full pieces and a last one of 342880. Each piece
  // is written before it is published, because published bytes may be read at once.
  for (size_t at = 0; at < content.size(); at += 700000) {
    const size_t piece = std::min<size_t>(700000, content.size() - at);
    ASSERT_EQ(::pwrite(fd, content.data() + at, piece, static_cast<off_t>(at)),
              static_cast<ssize_t>(piece));
    EXPECT_FALSE(job->finished());
    hasher_.Publish(job, static_cast<int64_t>(at + piece));
  }
  ::close(fd);
  ASSERT_TRUE(WaitFinished(*job));
  EXPECT_EQ(job->digest(), patch::Md5OfBytes(content.data(), content.size()));
  EXPECT_EQ(finishedCount_.load(), 1);
}

TEST_F(FileHasherTest, DigestIsThatOfTheWholeFileOnDisk) {
  // The job is started for 6 bytes, but the digest covers all 10 on disk. A file with extra bytes
  // at its end therefore can't match the digest of the expected content.
  dir_.Write("long", "abcdefTAIL");
  auto job = hasher_.Start(dir_.Join("long"), 6, 6);
  ASSERT_TRUE(WaitFinished(*job));
  EXPECT_EQ(job->digest(), patch::Md5OfBytes("abcdefTAIL", 10));

  dir_.Write("short", "abc");
  auto shortJob = hasher_.Start(dir_.Join("short"), 6, 6);
  ASSERT_TRUE(WaitFinished(*shortJob));
  EXPECT_EQ(shortJob->digest(), patch::Md5OfBytes("abc", 3));

  // A missing file still finishes, with the digest of no bytes, so a waiting caller isn't left
  // hanging.
  auto missing = hasher_.Start(dir_.Join("missing"), 6, 6);
  ASSERT_TRUE(WaitFinished(*missing));
  EXPECT_EQ(missing->digest(), patch::Md5OfBytes("", 0));
}

TEST_F(FileHasherTest, CancelledJobNeverFinishes) {
  dir_.Write("c", "12345678");
  auto job = hasher_.Start(dir_.Join("c"), 8, 0);
  // The Publish that follows makes all 8 bytes available, which would complete the job had it not
  // been cancelled first.
  hasher_.Cancel(*job);
  hasher_.Publish(job, 8);
  // A job queued after it finishes once the helper has gone past it.
  dir_.Write("d", "abc");
  auto later = hasher_.Start(dir_.Join("d"), 3, 3);
  ASSERT_TRUE(WaitFinished(*later));
  EXPECT_FALSE(job->finished());
  EXPECT_EQ(finishedCount_.load(), 1);
}

}  // namespace
}  // namespace kvx::download

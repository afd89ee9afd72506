// The seams tests and the UI bind: the UI sink and the clock.
#include <gtest/gtest.h>

#include "context_fixture.h"
#include "support/fake_clock.h"
#include "support/recording_ui.h"

namespace kvx::context {
namespace {

using test::ContextTest;
using test::FakeClock;
using test::RecordingUi;

// ShowMessageBox sets the flags itself, so callers do not mark the box. The request is moved in,
// so the checks below look at what the sink received.
TEST_F(ContextTest, MessageBoxSetsBothFlagsAndReachesTheUi) {
  auto sink = std::make_shared<RecordingUi>();
  ctx_.SetUiSink(sink);
  int answer = -1;
  MessageBoxRequest request;
  request.title = UiText::Id("STRING_ERROR_NOTICE");
  request.content = UiText::Literal("Disk full");
  request.yesButton = UiText::Id("STRING_CONFIRM");
  request.style = kMessageBoxSwapButtons;
  request.done = [&](int result) { answer = result; };

  ctx_.ShowMessageBox(std::move(request));

  EXPECT_TRUE(ctx_.flow.messageBoxOpen());
  EXPECT_TRUE(ctx_.flow.messageBoxShownThisRun());
  ASSERT_EQ(sink->boxes().size(), 1u);
  const MessageBoxRequest& seen = sink->boxes()[0];
  EXPECT_FALSE(seen.title.UsesLiteral());
  EXPECT_EQ(seen.title.id, "STRING_ERROR_NOTICE");
  EXPECT_TRUE(seen.content.UsesLiteral());
  EXPECT_TRUE(seen.noButton.empty());
  EXPECT_EQ(seen.style, kMessageBoxSwapButtons);
  // Stands in for the user's answer and shows that the callback came through usable. The starting
  // value of -1 tells an answer apart from no call.
  seen.done(1);
  EXPECT_EQ(answer, 1);
}

// An options box does not count as an open message box.
TEST_F(ContextTest, OptionsBoxAndPostsReachTheUiWithoutTouchingTheFlags) {
  auto sink = std::make_shared<RecordingUi>();
  ctx_.SetUiSink(sink);
  OptionsBoxRequest request;
  request.options = {UiText::Id("A"), UiText::Id("B")};
  request.initialIndex = 1;
  ctx_.ShowOptionsBox(std::move(request));
  // The done count is larger than the total on purpose of contrast: 7 and 8 must arrive unchanged
  // and in their own fields.
  ctx_.Publish(DownloadProgress{DownloadRun::kPreDownload, 7, 8});

  EXPECT_FALSE(ctx_.flow.messageBoxOpen());
  ASSERT_EQ(sink->optionBoxes().size(), 1u);
  EXPECT_EQ(sink->optionBoxes()[0].options.size(), 2u);
  EXPECT_EQ(sink->optionBoxes()[0].initialIndex, 1);
  const std::vector<DownloadProgress> posted = sink->EventsOf<DownloadProgress>();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].run, DownloadRun::kPreDownload);
  EXPECT_EQ(posted[0].totalBytes, 7);
  EXPECT_EQ(posted[0].doneBytes, 8);
}

// With no UI bound, the callbacks are never run, so code must not wait for done or for the skin
// reload to finish. The shown flag is set all the same.
TEST_F(ContextTest, DefaultSinkDropsRequestsButStillMarksTheBox) {
  bool called = false;
  MessageBoxRequest request;
  request.done = [&](int) { called = true; };
  ctx_.ShowMessageBox(std::move(request));
  ctx_.Publish(StateChanged{});
  ctx_.ui().ReloadSkin([&] { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(ctx_.flow.messageBoxShownThisRun());

  auto sink = std::make_shared<RecordingUi>();
  ctx_.SetUiSink(sink);
  // The test still holds its own pointer to the sink and can check that nothing reached it after
  // the reset.
  ctx_.SetUiSink(nullptr);  // back to dropping
  ctx_.Publish(StateChanged{});
  EXPECT_TRUE(sink->Events().empty());
}

// The first member is the literal text and the second the identifier. An identifier alone is
// enough for the text not to be empty.
TEST(UiTextTest, LiteralWinsWhenNonEmpty) {
  UiText both{"plain", "STRING_X"};
  EXPECT_TRUE(both.UsesLiteral());
  UiText idOnly{"", "STRING_X"};
  EXPECT_FALSE(idOnly.UsesLiteral());
  EXPECT_FALSE(idOnly.empty());
  EXPECT_TRUE(UiText().empty());
}

// The manual clock moves when told to: 1000 plus 2500 gives 3500.
TEST_F(ContextTest, ClockCanBeReplacedAndRestored) {
  auto fake = std::make_shared<FakeClock>(FakeClock::Mode::kManual, 1000);
  ctx_.SetClock(fake);
  EXPECT_EQ(ctx_.clock().NowMs(), 1000u);
  fake->Advance(2500);
  EXPECT_EQ(ctx_.clock().NowMs(), 3500u);

  // A null clock brings back the platform's. Real time keeps moving, so the reading is checked to
  // lie between two direct ones and not for an exact value.
  ctx_.SetClock(nullptr);
  uint64_t before = platform::TickCountMs();
  uint64_t now = ctx_.clock().NowMs();
  uint64_t after = platform::TickCountMs();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace kvx::context

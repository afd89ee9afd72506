// The flags that change together: files waiting for the self-replacement and
// the restart prompt, the first-start pair, the message box pair.
#include "context/flow_flags.h"

#include <gtest/gtest.h>

namespace kvx::context {
namespace {

// The prompt starts out due, but taking it needs a waiting file as well. A refused take must not
// use it up, or files that arrive later would never be announced. The table holds member function
// pointers so that the same steps run for each kind of file.
TEST(FlowFlagsTest, RestartPromptIsTakenOnceAndOnlyWhileFilesWait) {
  const struct {
    const char* name;
    void (FlowFlags::*mark)();
  } waits[] = {
      {"launcher", &FlowFlags::MarkLauncherWaiting},
      {"browser runtime", &FlowFlags::MarkBrowserRuntimeWaiting},
      {"fonts", &FlowFlags::MarkFontsWaiting},
  };
  for (const auto& wait : waits) {
    SCOPED_TRACE(wait.name);
    FlowFlags flags;
    EXPECT_TRUE(flags.restartPromptDue());
    EXPECT_FALSE(flags.TakeRestartPrompt());  // nothing waits yet
    EXPECT_TRUE(flags.restartPromptDue());

    (flags.*wait.mark)();
    EXPECT_TRUE(flags.AnyFilesWaiting());
    EXPECT_TRUE(flags.TakeRestartPrompt());
    EXPECT_FALSE(flags.TakeRestartPrompt());
    EXPECT_FALSE(flags.restartPromptDue());
  }
}

// Once the prompt is taken, fonts or the browser runtime arriving later do not bring it back.
// Another MarkLauncherWaiting does.
TEST(FlowFlagsTest, OnlyANewLauncherMakesThePromptDueAgain) {
  FlowFlags flags;
  flags.MarkLauncherWaiting();
  ASSERT_TRUE(flags.TakeRestartPrompt());

  flags.MarkFontsWaiting();
  flags.MarkBrowserRuntimeWaiting();
  EXPECT_FALSE(flags.TakeRestartPrompt());

  flags.MarkLauncherWaiting();
  EXPECT_TRUE(flags.TakeRestartPrompt());
}

// Waiting files and the prompt are separate state: clearing the files does not make a taken prompt
// due again.
TEST(FlowFlagsTest, ClearingWaitingFilesKeepsThePromptState) {
  FlowFlags flags;
  flags.MarkLauncherWaiting();
  flags.MarkBrowserRuntimeWaiting();
  flags.MarkFontsWaiting();
  ASSERT_TRUE(flags.TakeRestartPrompt());

  flags.ClearWaitingFiles();
  EXPECT_FALSE(flags.launcherWaiting());
  EXPECT_FALSE(flags.browserRuntimeWaiting());
  EXPECT_FALSE(flags.fontsWaiting());
  EXPECT_FALSE(flags.AnyFilesWaiting());
  EXPECT_FALSE(flags.restartPromptDue());

  // This is the step that makes the prompt due again, even with no file waiting.
  flags.ResetForWorkerStart();
  EXPECT_TRUE(flags.restartPromptDue());
}

// SetFirstRun(true) makes the question due and taking it leaves firstRun alone, so code may still
// ask later whether this is a first start.
TEST(FlowFlagsTest, CloseQuestionIsAskedOncePerFirstStart) {
  FlowFlags flags;
  EXPECT_FALSE(flags.TakeCloseQuestion());  // not a first start

  flags.SetFirstRun(true);
  EXPECT_TRUE(flags.firstRun());
  EXPECT_TRUE(flags.closeQuestionDue());
  EXPECT_TRUE(flags.TakeCloseQuestion());
  EXPECT_FALSE(flags.TakeCloseQuestion());
  EXPECT_TRUE(flags.firstRun());  // still a first start, only the question is gone

  // Going through false and back to true makes the question due once more.
  flags.SetFirstRun(false);
  flags.SetFirstRun(true);
  EXPECT_TRUE(flags.TakeCloseQuestion());
}

// One flag follows the box and drops on closing; the other records that a box was shown and stays
// set.
TEST(FlowFlagsTest, AClosedMessageBoxStillCountsAsShownThisRun) {
  FlowFlags flags;
  EXPECT_FALSE(flags.messageBoxOpen());
  EXPECT_FALSE(flags.messageBoxShownThisRun());

  flags.MarkMessageBoxShown();
  EXPECT_TRUE(flags.messageBoxOpen());
  EXPECT_TRUE(flags.messageBoxShownThisRun());

  flags.MarkMessageBoxClosed();
  EXPECT_FALSE(flags.messageBoxOpen());
  EXPECT_TRUE(flags.messageBoxShownThisRun());
}

// TakeLanguageChanged reports a change and clears it in one call. StartFlow returns true just for
// the call that starts the flow, so a second caller knows to stay out until ResetFlowStarted.
TEST(FlowFlagsTest, LanguageChangeAndFlowStartAreTakenOnce) {
  FlowFlags flags;
  EXPECT_FALSE(flags.TakeLanguageChanged());
  flags.MarkLanguageChanged();
  EXPECT_TRUE(flags.TakeLanguageChanged());
  EXPECT_FALSE(flags.TakeLanguageChanged());

  EXPECT_TRUE(flags.StartFlow());
  EXPECT_FALSE(flags.StartFlow());
  EXPECT_TRUE(flags.flowStarted());
  flags.ResetFlowStarted();
  EXPECT_TRUE(flags.StartFlow());
}

}  // namespace
}  // namespace kvx::context

/*
 * Feeds small JSON documents to ApplyCommonConfig() and checks which tables of a RemoteContent
 * they fill, replace or leave alone, then checks the text form of speeds, sizes and durations. The
 * JSON tests go through Apply(), which supplies the callback that receives overwritten strings.
 * They build their own RemoteContent, often seeded with an old entry, so that a result that was
 * appended instead of replaced shows up as a wrong count. No window is opened here.
 */
#include "ui/common_config.h"

#include <gtest/gtest.h>

#include <map>

#include "ui/size_format.h"

namespace kvx::ui {
namespace {

// The callback holds a copy of the pointer, so the map must outlive the call. Without a map,
// overwritten strings are dropped; with one, a repeated id keeps its last value.
bool Apply(const std::string& text, const std::string& language, context::RemoteContent* content,
           std::map<std::string, std::string>* replaced = nullptr) {
  return ApplyCommonConfig(text, language, content,
                           [replaced](const std::string& id, const std::string& value) {
                             if (replaced != nullptr) (*replaced)[id] = value;
                           });
}

// The fallback is per section: Privacy has no "vi" block and takes the English one, while Titles
// has one and so yields "Mua" instead of "Season".
TEST(CommonConfigTest, LanguageFallsBackToEnglish) {
  context::RemoteContent content;
  ASSERT_TRUE(Apply(R"({"Privacy": {"en": "https://p/en"},
                        "Titles": {"vi": {"title_main": "Mua", "title_sub": 3},
                                   "en": {"title_main": "Season"}}})",
                    "vi", &content));
  EXPECT_EQ(content.linkUrls["Privacy"], "https://p/en");
  EXPECT_EQ(content.titleTexts.at("title_main"), "Mua");
  EXPECT_EQ(content.titleTexts.count("title_sub"), 0u);  // not a string
}

TEST(CommonConfigTest, ForumButtonsInFileOrderThenFaq) {
  context::RemoteContent content;
  // This stale button must disappear: if it survived, the count below would be 5.
  content.linkButtons.push_back({"old", "old", "", "old"});
  // The comma after the last Forum entry is part of the input, so the parser has to accept
  // trailing commas. The numeric key at the end must not make the whole document fail either.
  ASSERT_TRUE(Apply(R"({"Forum": {"en": [
      {"name": "a", "NormalImage": "a.svg", "HotImage": "a_h.svg", "url": "u1", "Tooltips": "T1"},
      {"name": "b", "NormalImage": "b.svg", "HotImage": "b_h.svg", "url": "u2"},
      {"name": "", "NormalImage": "x.svg", "HotImage": "x.svg"},
      {"name": "c", "NormalImage": "c.svg", "HotImage": "c_h.svg", "url": "u3"},
    ]},
    "FAQ": {"NormalImage": "f.svg", "HotImage": "f_h.svg", "en": {"url": "faq", "Tooltips": "TF"}},
    "OverwriteStrings": [{"key": "STRING_GAME_TITLE", "value": "Other"}, {"key": 1, "value": "x"}]
    })",
                    "en", &content));
  // Three named forum entries plus the FAQ make four; the entry with the empty name is skipped.
  ASSERT_EQ(content.linkButtons.size(), 4u);
  EXPECT_EQ(content.linkButtons[0].linkKey, "Forum_a");
  EXPECT_EQ(content.linkButtons[0].tooltip, "T1");
  EXPECT_EQ(content.linkButtons[2].linkKey, "Forum_c");
  EXPECT_EQ(content.linkButtons[3].linkKey, "FAQ");
  EXPECT_EQ(content.linkUrls["FAQ"], "faq");
  EXPECT_EQ(content.linkUrls["Forum_b"], "u2");
}

// Without a NormalImage the FAQ yields no button, and its URL is not stored either.
TEST(CommonConfigTest, FaqWithoutImageAddsNothingAndStringsAreReplaced) {
  context::RemoteContent content;
  std::map<std::string, std::string> replaced;
  ASSERT_TRUE(Apply(R"({"FAQ": {"HotImage": "f_h.svg", "en": {"url": "faq"}},
                        "OverwriteStrings": [{"key": "STRING_GAME_TITLE", "value": "Other"}]})",
                    "en", &content, &replaced));
  EXPECT_TRUE(content.linkButtons.empty());
  EXPECT_EQ(content.linkUrls.count("FAQ"), 0u);
  EXPECT_EQ(replaced["STRING_GAME_TITLE"], "Other");
}

TEST(CommonConfigTest, BannersAndNewsOfTheLanguageReplaceTheOldOnes) {
  context::RemoteContent content;
  content.banners.push_back({"old.png", "old"});
  content.newsTabs.push_back({"old", {}});
  // Covers entries that are skipped (a banner without an image, a tab without a name) beside ones
  // that are kept although incomplete (a banner without a link, a tab without items).
  const char* text = R"({
    "Banners": {"en": [{"image": "main/a.png", "link": "Forum_a"}, {"link": "no_image"},
                       {"image": "https://cdn.example/b.png"},],
                "ja": [{"image": "main/ja.png", "link": "FAQ"}]},
    "News": {"en": [{"name": "News", "items": [{"content": "c1", "date": "06-12", "tooltip": "t1",
                                                  "link": "Forum_news"}, {"content": "c2"}]},
                    {"items": [{"content": "nameless"}]},
                    {"name": "Events"}],
             "ja": [{"name": "ニュース", "items": [{"content": "日本語"}]}]}})";
  ASSERT_TRUE(Apply(text, "en", &content));
  ASSERT_EQ(content.banners.size(), 2u);
  EXPECT_EQ(content.banners[0].image, "main/a.png");
  EXPECT_EQ(content.banners[0].linkKey, "Forum_a");
  EXPECT_EQ(content.banners[1].image, "https://cdn.example/b.png");
  EXPECT_EQ(content.banners[1].linkKey, "");
  ASSERT_EQ(content.newsTabs.size(), 2u);
  EXPECT_EQ(content.newsTabs[0].name, "News");
  ASSERT_EQ(content.newsTabs[0].entries.size(), 2u);
  EXPECT_EQ(content.newsTabs[0].entries[0].date, "06-12");
  EXPECT_EQ(content.newsTabs[0].entries[0].tooltip, "t1");
  EXPECT_EQ(content.newsTabs[0].entries[0].linkKey, "Forum_news");
  EXPECT_EQ(content.newsTabs[0].entries[1].content, "c2");
  EXPECT_TRUE(content.newsTabs[1].entries.empty());

  // Applied to the same object again, so the smaller counts prove that the English entries were
  // replaced, not extended.
  ASSERT_TRUE(Apply(text, "ja", &content));
  ASSERT_EQ(content.banners.size(), 1u);
  EXPECT_EQ(content.banners[0].image, "main/ja.png");
  ASSERT_EQ(content.newsTabs.size(), 1u);
  EXPECT_EQ(content.newsTabs[0].entries[0].content, "日本語");

  // An empty but valid document succeeds and clears banners and news, whereas malformed text
  // returns false.
  ASSERT_TRUE(Apply("{}", "en", &content));
  EXPECT_TRUE(content.banners.empty());
  EXPECT_TRUE(content.newsTabs.empty());
}

TEST(CommonConfigTest, MalformedTextKeepsTheTables) {
  context::RemoteContent content;
  content.titleTexts["title_main"] = "kept";
  EXPECT_FALSE(Apply("{not json", "en", &content));
  EXPECT_EQ(content.titleTexts["title_main"], "kept");
}

// The unit is chosen before rounding: 1048575 bytes is one short of 1024 * 1024, so it stays in KB
// and 1023.999 prints as 1024.00. Hours are neither wrapped at a day nor cut to two digits: 360000
// / 3600 = 100, and 3725 = 3600 + 2 * 60 + 5.
TEST(SizeFormatTest, SpeedsSizesAndDurations) {
  EXPECT_EQ(FormatSpeed(1048575), "1024.00KB/S");
  EXPECT_EQ(FormatSpeed(1048576), " 1.00M/S");
  EXPECT_EQ(FormatSpeed(1073741824), " 1.00G/S");
  EXPECT_EQ(FormatSize(8ull << 30), " 8.00G");
  EXPECT_EQ(FormatSize(0), " 0.00KB");
  EXPECT_EQ(FormatDuration(360000), "100:00:00");
  EXPECT_EQ(FormatDuration(3725), "01:02:05");
}

}  // namespace
}  // namespace kvx::ui

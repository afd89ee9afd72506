/*
 * Reads the JSON of the common configuration into a RemoteContent for one language.
 * LoadCommonConfig picks the text from the kit's package and hands it to ApplyCommonConfig, which
 * parses it, clears the five fields it fills and then runs through the sections. The section
 * helpers only add to the content they are given, so they depend on that clearing. A missing or
 * wrongly typed value drops its entry or section, or leaves one string empty; it does not fail the
 * load.
 */
#include "ui/common_config.h"

#include <json/json.h>

#include "base/json_util.h"
#include "ui/kit/kit.h"

namespace kvx::ui {

namespace {

// The section's member for `language`, else its "en" member.
const Json::Value& Localized(const Json::Value& section, const std::string& language) {
  // Static because the function returns references: the null value has to outlive the call.
  static const Json::Value kNull;
  if (!section.isObject()) return kNull;
  // Presence decides, not the value: with {"vi": null, "en": {...}} the language "vi" gets the
  // null, and "en" is not consulted.
  if (section.isMember(language)) return section[language];
  return section.isMember("en") ? section["en"] : kNull;
}

std::string StringMember(const Json::Value& object, const char* name) {
  // The object test comes first because jsoncpp rejects a lookup by name on values such as arrays
  // and strings. A missing name yields a null value, and a number is not converted: both give the
  // empty string.
  if (!object.isObject() || !object[name].isString()) return std::string();
  return object[name].asString();
}

void ApplyForum(const Json::Value& forum, context::RemoteContent* content) {
  if (!forum.isArray()) return;
  for (const Json::Value& entry : forum) {
    const std::string name = StringMember(entry, "name");
    // The key ties the button to its address: an entry named "Home" uses "Forum_Home" in both the
    // button and linkUrls. Two entries with one name keep two buttons but share the later address.
    context::LinkButton button{StringMember(entry, "NormalImage"), StringMember(entry, "HotImage"),
                               StringMember(entry, "Tooltips"), "Forum_" + name};
    if (name.empty() || button.normalImage.empty() || button.hoverImage.empty()) continue;
    // Stored before the push below, which moves the button and with it linkKey.
    content->linkUrls[button.linkKey] = StringMember(entry, "url");
    content->linkButtons.push_back(std::move(button));
  }
}

// Takes the whole section, not the language's part: the two images sit beside the language members
// and serve each language, while the tooltip and address are localized. Without a localized part
// the button is still added, with both of those empty.
void ApplyFaq(const Json::Value& faq, const std::string& language,
              context::RemoteContent* content) {
  if (!faq.isObject()) return;
  const Json::Value& localized = Localized(faq, language);
  context::LinkButton button{StringMember(faq, "NormalImage"), StringMember(faq, "HotImage"),
                             StringMember(localized, "Tooltips"), "FAQ"};
  if (button.normalImage.empty() || button.hoverImage.empty()) return;
  content->linkUrls["FAQ"] = StringMember(localized, "url");
  content->linkButtons.push_back(std::move(button));
}

// "Banners": the language's array of {"image", "link"}; an entry without an
// image adds nothing.
void ApplyBanners(const Json::Value& banners, context::RemoteContent* content) {
  if (!banners.isArray()) return;
  for (const Json::Value& entry : banners) {
    context::BannerEntry banner{StringMember(entry, "image"), StringMember(entry, "link")};
    if (!banner.image.empty()) content->banners.push_back(std::move(banner));
  }
}

// "News": the language's array of tabs {"name", "items": [{"content",
// "date", "tooltip", "link"}]}; a tab without a name adds nothing.
void ApplyNews(const Json::Value& tabs, context::RemoteContent* content) {
  if (!tabs.isArray()) return;
  for (const Json::Value& tab : tabs) {
    context::NewsTab news{StringMember(tab, "name"), {}};
    // A tab that is not an object ends here too, since its name reads as empty.
    if (news.name.empty()) continue;
    const Json::Value& items = tab.isObject() ? tab["items"] : Json::Value::nullSingleton();
    if (items.isArray()) {
      for (const Json::Value& item : items) {
        news.entries.push_back({StringMember(item, "content"), StringMember(item, "date"),
                                StringMember(item, "tooltip"), StringMember(item, "link")});
      }
    }
    // A tab whose "items" is missing or not an array is still added, with no entries.
    content->newsTabs.push_back(std::move(news));
  }
}

}  // namespace

bool ApplyCommonConfig(
    const std::string& text, const std::string& language, context::RemoteContent* content,
    const std::function<void(const std::string&, const std::string&)>& overwrite) {
  Json::Value root;
  // Both tests come before the first clear, which is what keeps the old content when the text is
  // unusable.
  if (!base::ParseJson(text, &root) || !root.isObject()) return false;
  content->titleTexts.clear();
  content->linkUrls.clear();
  content->linkButtons.clear();
  content->banners.clear();
  content->newsTabs.clear();
  // root is not const, so looking up a missing section inserts a null member into this local copy;
  // the type checks then pass over it.
  const Json::Value& strings = root["OverwriteStrings"];
  if (strings.isArray()) {
    // These pairs are not localized: they apply whatever the language, in array order, so a
    // repeated key reaches overwrite more than once.
    for (const Json::Value& pair : strings) {
      if (pair.isObject() && pair["key"].isString() && pair["value"].isString()) {
        overwrite(pair["key"].asString(), pair["value"].asString());
      }
    }
  }
  const Json::Value& titles = Localized(root["Titles"], language);
  for (const char* key : {"title_main", "title_sub"}) {
    if (titles.isObject() && titles[key].isString())
      content->titleTexts[key] = titles[key].asString();
  }
  // Here the language member is the address itself, a plain string, stored under the section's
  // name.
  for (const char* section : {"Privacy", "Service"}) {
    const Json::Value& link = Localized(root[section], language);
    if (link.isString()) content->linkUrls[section] = link.asString();
  }
  // The forum buttons are added before the FAQ button, which fixes their order in linkButtons.
  ApplyForum(Localized(root["Forum"], language), content);
  ApplyFaq(root["FAQ"], language, content);
  ApplyBanners(Localized(root["Banners"], language), content);
  ApplyNews(Localized(root["News"], language), content);
  return true;
}

bool LoadCommonConfig(const std::string& language, context::RemoteContent* content) {
  kit::Kit& kit = kit::Kit::Get();
  std::string text;
  // The general file is read only if the channel's file, "common_config_CHANNEL_VN.json", cannot
  // be. A channel file that is read but malformed makes the load fail without trying the general
  // one.
  if (!kit.package().ReadThemeFile(std::string("common_config_") + kChannelWord + ".json", &text) &&
      !kit.package().ReadThemeFile("common_config.json", &text)) {
    return false;
  }
  return ApplyCommonConfig(
      text, language, content,
      [&kit](const std::string& id, const std::string& value) { kit.OverwriteString(id, value); });
}

}  // namespace kvx::ui

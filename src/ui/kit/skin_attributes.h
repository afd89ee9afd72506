// The layout attributes the kit applies after loading, all dynamic
// properties (stdset="0" in the layout):
//   textId, toolTipId      string ids resolved through the language table
//   fontId                 a font of global.xml ("system_14")
//   channel                space-separated channel words; hidden without ours
//   bkimage                background image below the theme ("main/logo.png")
//   bkimageadaptlanguage   "true": try "main/logo_<image language>.png" first
//   bkimagemirror          "true": in a right-to-left language, try
//                          "main/bg_rtl.png" first (art drawn mirrored)
//   class                  the style class global.qss selects on
//   textColor              a colour name of global.xml ("red", "graya2")
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kvx::ui::kit {

class GlobalStyle;
class StringTable;

inline constexpr char kTextIdProperty[] = "textId";
inline constexpr char kToolTipIdProperty[] = "toolTipId";
inline constexpr char kFontIdProperty[] = "fontId";
inline constexpr char kChannelProperty[] = "channel";
inline constexpr char kImageProperty[] = "bkimage";
inline constexpr char kImageAdaptsProperty[] = "bkimageadaptlanguage";
inline constexpr char kImageMirrorsProperty[] = "bkimagemirror";
inline constexpr char kClassProperty[] = "class";
inline constexpr char kTextColorProperty[] = "textColor";

// The text a player reads on `widget`: a label's or button's text, an
// edit's content, a window's title.
void SetWidgetText(QWidget* widget, const QString& text);
QString WidgetText(const QWidget* widget);

// Each of these walks `root` and every widget below it.
void ApplyTextIds(QWidget* root, const StringTable& strings);
void ApplyFonts(QWidget* root, const GlobalStyle& style, std::string_view languageCode,
                bool textAntiAlias);
void ApplyChannel(QWidget* root, const std::string& channelCode);
void ApplyImages(QWidget* root, const std::string& themeFolder, const std::string& imageLanguage);

// The image below `theme_folder` to draw for `image`: with `adapts` and a
// non-empty language, "name_<language>.ext" when that file exists, else
// `image` itself.
std::string ResolveImage(const std::string& themeFolder, const std::string& image, bool adapts,
                         const std::string& imageLanguage);

// The image a control shows: the language's variant when it adapts, then
// the right-to-left variant when it is mirrored.
std::string ChooseImage(const std::string& themeFolder, const std::string& image, bool adapts,
                        bool mirrored, const std::string& imageLanguage);

// The image properties of every control of a layout file, read without
// building the layout (empty when the file is unreadable).
struct LayoutImage {
  std::string image;
  bool adapts = false;
  bool mirrors = false;
};
std::vector<LayoutImage> ReadLayoutImages(const std::string& layoutFile);

// "name<suffix>.ext" for "name.ext" when that file exists below
// `theme_folder`, else `image`.
std::string ImageWithSuffix(const std::string& themeFolder, const std::string& image,
                            const std::string& suffix);

// Whether `channel_list` (space-separated words) names `channel_code`.
bool ChannelListHas(std::string_view channelList, std::string_view channelCode);

}  // namespace kvx::ui::kit

// The theme's shared styles: "global.xml" names the fonts and colours the
// layouts and the code refer to, "global.qss" beside it holds the style
// classes. A colour named in global.xml is written "@name" in global.qss.
//
//   <Global>
//     <Font id="system_bold_18" name="system" size="18" bold="true"/>
//     <TextColor name="graya2" value="#A2A2A2"/>
//   </Global>
//
// Font ids follow "system_<size>", "system_bold_<size>",
// "system_underline_<size>" and the same with "button" after "system_";
// "name" is the logical family ("system" or "button"), "size" is in pixels.
#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <string>

namespace kvx::ui::kit {

struct FontSpec {
  std::string family;  // logical family: "system" or "button"
  int pixelSize = 12;
  bool bold = false;
  bool underline = false;
};

class GlobalStyle {
 public:
  // Parses global.xml. False, with `error`, when it is not well-formed or a
  // font or colour entry lacks its values.
  bool Load(const std::string& xml, std::string* error);

  const FontSpec* Font(const std::string& id) const;
  const std::map<std::string, FontSpec>& fonts() const { return fonts_; }
  const std::map<std::string, QColor>& colors() const { return colors_; }

  // `qss` with every "@name" of a known colour replaced by its value.
  QString ExpandColors(const QString& qss) const;

 private:
  std::map<std::string, FontSpec> fonts_;
  std::map<std::string, QColor> colors_;
};

}  // namespace kvx::ui::kit

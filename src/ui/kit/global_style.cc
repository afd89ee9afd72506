/*
 * Reads the theme's fonts and colours from XML and writes the colours into style sheet text. Load
 * fills local maps and hands them over only once the whole document has parsed, so a failed load
 * leaves the earlier styles in use. ExpandColors works from the colours of the last successful
 * Load.
 */
#include "ui/kit/global_style.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace kvx::ui::kit {

namespace {

// A missing or non-numeric size fails the entry. Only the exact word "true" sets a flag, so "True"
// or "1" reads as false. A repeated id replaces the earlier entry.
bool ReadFont(const QXmlStreamAttributes& attributes, std::map<std::string, FontSpec>* fonts) {
  const std::string id = attributes.value("id").toString().toStdString();
  FontSpec fontSpec;
  fontSpec.family = attributes.value("name").toString().toStdString();
  bool sizeOk = false;
  fontSpec.pixelSize = attributes.value("size").toInt(&sizeOk);
  if (id.empty() || fontSpec.family.empty() || !sizeOk || fontSpec.pixelSize <= 0) return false;
  fontSpec.bold = attributes.value("bold") == QLatin1String("true");
  fontSpec.underline = attributes.value("underline") == QLatin1String("true");
  (*fonts)[id] = fontSpec;
  return true;
}

bool ReadColor(const QXmlStreamAttributes& attributes, std::map<std::string, QColor>* colors) {
  const std::string name = attributes.value("name").toString().toStdString();
  const QColor color = QColor::fromString(attributes.value("value").toString());
  if (name.empty() || !color.isValid()) return false;
  (*colors)[name] = color;
  return true;
}

// The plain hexadecimal form would drop the transparency: "#80FF0000" has alpha 128 and becomes
// "rgba(255, 0, 0, 128)".
QString CssColor(const QColor& color) {
  if (color.alpha() == 255) return color.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

}  // namespace

bool GlobalStyle::Load(const std::string& xml, std::string* error) {
  std::map<std::string, FontSpec> fonts;
  std::map<std::string, QColor> colors;
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  while (!reader.atEnd()) {
    // Malformed XML also ends the loop, because atEnd() turns true after an error; the check after
    // the loop tells the two apart.
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const auto name = reader.name();
    bool ok = true;
    if (name == QLatin1String("Font")) {
      ok = ReadFont(reader.attributes(), &fonts);
    } else if (name == QLatin1String("TextColor")) {
      ok = ReadColor(reader.attributes(), &colors);
    }
    if (!ok) {
      *error = "global.xml line " + std::to_string(reader.lineNumber()) + ": incomplete " +
               name.toString().toStdString() + " entry";
      return false;
    }
  }
  if (reader.hasError()) {
    *error = "global.xml line " + std::to_string(reader.lineNumber()) + ": " +
             reader.errorString().toStdString();
    return false;
  }
  fonts_ = std::move(fonts);
  colors_ = std::move(colors);
  return true;
}

// The pointer leads into the map, so it must not be kept across another Load.
const FontSpec* GlobalStyle::Font(const std::string& id) const {
  const auto found = fonts_.find(id);
  return found == fonts_.end() ? nullptr : &found->second;
}

// A token takes the longest run of name characters, so "@red2" is never read as "@red" followed by
// "2". In "color: @red;" the match spans 7 to 11: "color: " is copied, the value follows, and ";"
// comes from the tail. An unknown name stays as written, "@" included.
QString GlobalStyle::ExpandColors(const QString& qss) const {
  static const QRegularExpression kToken(QStringLiteral("@([A-Za-z0-9_]+)"));
  QString out;
  qsizetype last = 0;
  for (auto it = kToken.globalMatch(qss); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += qss.mid(last, match.capturedStart() - last);
    const auto color = colors_.find(match.captured(1).toStdString());
    out += color == colors_.end() ? match.captured(0) : CssColor(color->second);
    last = match.capturedEnd();
  }
  out += qss.mid(last);
  return out;
}

}  // namespace kvx::ui::kit

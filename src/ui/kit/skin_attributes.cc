/*
 * Applies the attributes that layouts carry as dynamic properties, and works out which image file
 * a control shows. The Apply functions walk a finished widget tree, read properties and leave them
 * in place, so texts, fonts and images can be applied again after a language change.
 * ReadLayoutImages gathers the same image properties from the XML, without any widgets. Image
 * names stay relative to the theme folder until ApplyImages joins them for drawing.
 */
#include "ui/kit/skin_attributes.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <QXmlStreamReader>

#include "base/file_util.h"
#include "ui/kit/fonts.h"
#include "ui/kit/global_style.h"
#include "ui/kit/skin_images.h"
#include "ui/kit/string_table.h"

namespace kvx::ui::kit {

namespace {

// findChildren leaves out the root itself, so it is put in front.
QList<QWidget*> SelfAndDescendants(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  return widgets;
}

// A property that is not set reads as an empty string, so callers treat missing and empty alike.
std::string StringProperty(const QWidget* widget, const char* name) {
  return widget->property(name).toString().toStdString();
}

}  // namespace

void SetWidgetText(QWidget* widget, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // A single '&' would turn into a keyboard mnemonic.
    button->setText(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  } else if (widget->isWindow()) {
    // Reached when no text control matched, so a plain widget inside a window is left unchanged.
    widget->setWindowTitle(text);
  }
}

QString WidgetText(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    // Undoes the doubling done by SetWidgetText: "Save & Exit" is stored as "Save && Exit" and
    // read back in its first form.
    return QString(button->text()).replace(QLatin1String("&&"), QLatin1String("&"));
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return widget->isWindow() ? widget->windowTitle() : QString();
}

void ApplyTextIds(QWidget* root, const StringTable& strings) {
  for (QWidget* widget : SelfAndDescendants(root)) {
    const std::string textId = StringProperty(widget, kTextIdProperty);
    if (!textId.empty()) SetWidgetText(widget, QString::fromStdString(strings.Get(textId)));
    const std::string tipId = StringProperty(widget, kToolTipIdProperty);
    if (!tipId.empty()) widget->setToolTip(QString::fromStdString(strings.Get(tipId)));
  }
}

void ApplyFonts(QWidget* root, const GlobalStyle& style, std::string_view languageCode,
                bool textAntiAlias) {
  for (QWidget* widget : SelfAndDescendants(root)) {
    const FontSpec* fontSpec = style.Font(StringProperty(widget, kFontIdProperty));
    if (fontSpec != nullptr) widget->setFont(MakeFont(*fontSpec, languageCode, textAntiAlias));
  }
}

bool ChannelListHas(std::string_view channelList, std::string_view channelCode) {
  // Matches whole words. For "aa bb" and code "bb", the space is at 2, "aa" differs, three
  // characters are dropped, and the remaining "bb" matches; code "b" would not. An empty list
  // matches nothing.
  while (!channelList.empty()) {
    const size_t space = channelList.find(' ');
    if (channelList.substr(0, space) == channelCode) return true;
    if (space == std::string_view::npos) break;
    channelList.remove_prefix(space + 1);
  }
  return false;
}

void ApplyChannel(QWidget* root, const std::string& channelCode) {
  for (QWidget* widget : SelfAndDescendants(root)) {
    const QVariant channel = widget->property(kChannelProperty);
    // A widget without the property is shown on every channel, but one with an empty value is
    // hidden on all of them. Nothing here shows a widget again, so a second run with another
    // channel cannot bring one back.
    if (!channel.isValid()) continue;
    if (!ChannelListHas(channel.toString().toStdString(), channelCode)) widget->hide();
  }
}

std::string ImageWithSuffix(const std::string& themeFolder, const std::string& image,
                            const std::string& suffix) {
  const size_t dot = image.rfind('.');
  const size_t slash = image.rfind('/');
  // The last dot must come after the last slash to count as an extension. "main/logo.png" with
  // "_rtl" becomes "main/logo_rtl.png", while "art.v2/logo" is returned as it is.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return image;
  const std::string variant = image.substr(0, dot) + suffix + image.substr(dot);
  return kvx::base::FileExists(kvx::base::JoinPath(themeFolder, variant)) ? variant : image;
}

std::string ResolveImage(const std::string& themeFolder, const std::string& image, bool adapts,
                         const std::string& imageLanguage) {
  if (!adapts || imageLanguage.empty()) return image;
  return ImageWithSuffix(themeFolder, image, "_" + imageLanguage);
}

std::string ChooseImage(const std::string& themeFolder, const std::string& image, bool adapts,
                        bool mirrored, const std::string& imageLanguage) {
  // The language comes first and "_rtl" is added to its result. With "ar", "main/bg.png" may
  // become "main/bg_ar.png" and then "main/bg_ar_rtl.png". If the last file is missing,
  // "main/bg_ar.png" is used, even when "main/bg_rtl.png" exists.
  const std::string chosen = ResolveImage(themeFolder, image, adapts, imageLanguage);
  return mirrored ? ImageWithSuffix(themeFolder, chosen, "_rtl") : chosen;
}

std::vector<LayoutImage> ReadLayoutImages(const std::string& layoutFile) {
  std::string xml;
  std::vector<LayoutImage> images;
  if (!kvx::base::ReadWholeFile(layoutFile, &xml)) return images;
  // One entry per open <widget>; a property belongs to the innermost one.
  std::vector<LayoutImage> open;
  QString property;
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  // A parse error also ends this loop, so a malformed file yields the widgets closed before the
  // error.
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (reader.name() == QLatin1String("widget")) {
        open.emplace_back();
      } else if (reader.name() == QLatin1String("property")) {
        property = reader.attributes().value("name").toString();
      } else if (!open.empty() && (reader.name() == QLatin1String("string") ||
                                   reader.name() == QLatin1String("bool"))) {
        // This consumes the element's end tag too, so the end branches below do not see it.
        const QString value = reader.readElementText();
        if (property == QLatin1String(kImageProperty)) open.back().image = value.toStdString();
        if (property == QLatin1String(kImageAdaptsProperty)) {
          open.back().adapts = value == QLatin1String("true");
        }
        if (property == QLatin1String(kImageMirrorsProperty)) {
          open.back().mirrors = value == QLatin1String("true");
        }
      }
    } else if (token == QXmlStreamReader::EndElement &&
               reader.name() == QLatin1String("property")) {
      // Forgets the name, so a later string outside a property, such as an item's or an
      // attribute's, is not taken for an image.
      property.clear();
    } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("widget") &&
               !open.empty()) {
      // Widgets are added when they close, so children come before their parent.
      if (!open.back().image.empty()) images.push_back(open.back());
      open.pop_back();
    }
  }
  return images;
}

void ApplyImages(QWidget* root, const std::string& themeFolder, const std::string& imageLanguage) {
  for (QWidget* widget : SelfAndDescendants(root)) {
    const std::string image = StringProperty(widget, kImageProperty);
    if (image.empty()) continue;
    // Reads the direction from the widget, so it has to be set before images are applied.
    const bool mirrored = widget->property(kImageMirrorsProperty).toBool() &&
                          widget->layoutDirection() == Qt::RightToLeft;
    const std::string chosen =
        ChooseImage(themeFolder, image, widget->property(kImageAdaptsProperty).toBool(), mirrored,
                    imageLanguage);
    SetBackgroundImage(widget, QString::fromStdString(kvx::base::JoinPath(themeFolder, chosen)));
  }
}

}  // namespace kvx::ui::kit

/*
 * Inspects a live widget tree for texts that do not fit their controls and for characters the
 * embedded fonts cannot draw. FindCutOffTexts reads geometry, so the window must be shown and laid
 * out first; it measures combo box items against the edit field, and other texts against the room
 * RoomOf finds. FindMissingGlyphs needs no layout and asks a GlyphCoverage built for the language.
 * Both return their issues and leave the widgets as they are.
 */
#include "ui/kit/text_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cstdio>

#include "ui/kit/embedded_files.h"
#include "ui/kit/font_choice.h"
#include "ui/kit/skin_attributes.h"

namespace kvx::ui::kit {

namespace {

std::string NameOf(const QWidget* widget) {
  // A control without an object name is reported by its class, so that an issue still points
  // somewhere.
  const QString name = widget->objectName();
  return name.isEmpty() ? std::string(widget->metaObject()->className()) : name.toStdString();
}

std::string Quoted(const QString& text) {
  std::string quoted(1, '"');
  quoted += text.toStdString();
  quoted += '"';
  return quoted;
}

int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  // horizontalAdvance does not break lines, so each line is measured by itself.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

// The room a control gives its text, and the text it shows there.
struct TextRoom {
  QRect room;
  QString text;
  bool wraps = false;
};

// Returns false for controls that have nothing to measure: other types, empty texts, and labels
// that show a pixmap. For buttons the style is asked for the contents rectangle, because it
// decides how much the indicator or the frame takes away.
bool RoomOf(QWidget* widget, TextRoom* out) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return false;
    // The margin comes off all four sides: 100x20 with a margin of 2 leaves 96x16.
    out->room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                               -label->margin());
    out->text = label->text();
    out->wraps = label->wordWrap();
    return true;
  }
  if (auto* box = qobject_cast<QCheckBox*>(widget);
      box != nullptr || qobject_cast<QRadioButton*>(widget)) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button->text().isEmpty()) return false;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.iconSize = button->iconSize();
    const auto element =
        box != nullptr ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
    out->room = button->style()->subElementRect(element, &option, button);
    out->text = WidgetText(button);
    return true;
  }
  if (auto* push = qobject_cast<QPushButton*>(widget)) {
    if (push->text().isEmpty()) return false;
    QStyleOptionButton option;
    option.initFrom(push);
    option.text = push->text();
    out->room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    out->text = WidgetText(push);
    return true;
  }
  return false;
}

void CheckCombo(QComboBox* combo, std::vector<TextIssue>* issues) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  // Passed on because the style may place the edit field differently in an editable combo box.
  option.editable = combo->isEditable();
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
  const QFontMetrics metrics(combo->font());
  // Every item is measured, not just the current one, as any of them can be selected later. Only
  // the width is compared.
  for (int i = 0; i < combo->count(); ++i) {
    const QString item = combo->itemText(i);
    if (metrics.horizontalAdvance(item) > field.width()) {
      issues->push_back({NameOf(combo), "item " + Quoted(item) + " is wider than the list (" +
                                            std::to_string(metrics.horizontalAdvance(item)) +
                                            " > " + std::to_string(field.width()) + " px)"});
    }
  }
}

// A control that sticks out of an ancestor is clipped there.
void CheckInsideAncestors(QWidget* widget, QWidget* root, std::vector<TextIssue>* issues) {
  // Holds the widget's rectangle in the coordinates of the ancestor being looked at. A control 50
  // px wide at x = 70 in a parent 100 px wide spans 70 to 119, past the last column 99, and is
  // reported. Only the nearest such ancestor is named.
  QRect rect = widget->rect();
  for (QWidget* child = widget; child != root && child->parentWidget() != nullptr;
       child = child->parentWidget()) {
    QWidget* parent = child->parentWidget();
    // A scroll area's content is meant to reach past its viewport.
    auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
    // The walk ends here for good, so ancestors outside the scroll area are not compared either.
    if (area != nullptr && area->viewport() == parent) return;
    rect.translate(child->pos());
    if (!parent->rect().contains(rect)) {
      issues->push_back({NameOf(widget), "reaches outside " + NameOf(parent) + " and is clipped"});
      return;
    }
  }
}

}  // namespace

std::vector<TextIssue> FindCutOffTexts(QWidget* root) {
  std::vector<TextIssue> issues;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  // findChildren leaves out the root itself.
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    // A widget inside a hidden parent is invisible too, so pages that are not showing are left out
    // until they are shown.
    if (!widget->isVisible()) continue;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      CheckCombo(combo, &issues);
      continue;
    }
    TextRoom room;
    if (!RoomOf(widget, &room)) continue;
    CheckInsideAncestors(widget, root, &issues);
    const QFontMetrics metrics(widget->font());
    if (room.wraps) {
      // The height of 100000 is in effect no limit, so the result tells how far the wrapped text
      // reaches down. The width is compared too, because a single word wider than the room cannot
      // be wrapped at a space.
      const QRect needed =
          metrics.boundingRect(QRect(0, 0, room.room.width(), 100000), Qt::TextWordWrap, room.text);
      if (needed.width() > room.room.width() || needed.height() > room.room.height()) {
        issues.push_back({NameOf(widget), Quoted(room.text) + " needs " +
                                              std::to_string(needed.width()) + "x" +
                                              std::to_string(needed.height()) + " px, has " +
                                              std::to_string(room.room.width()) + "x" +
                                              std::to_string(room.room.height())});
      }
      continue;
    }
    const int width = WidestLine(metrics, room.text);
    // One line more than there are newlines: a text with two newlines at a font height of 16 needs
    // 3 * 16 = 48 px.
    const int height = metrics.height() * static_cast<int>(room.text.count(QLatin1Char('\n')) + 1);
    if (width > room.room.width() || height > room.room.height()) {
      issues.push_back({NameOf(widget), Quoted(room.text) + " needs " + std::to_string(width) +
                                            "x" + std::to_string(height) + " px, has " +
                                            std::to_string(room.room.width()) + "x" +
                                            std::to_string(room.room.height())});
    }
  }
  return issues;
}

// Collects the regular faces of the language's font families. Bold faces are passed over, so a
// glyph missing only from a bold face is not noticed.
GlyphCoverage::GlyphCoverage(std::string_view languageCode) {
  for (const std::string& family : FamilyChainForLanguage(languageCode)) {
    for (const EmbeddedFace& face : EmbeddedFaces()) {
      if (face.bold || family != face.family) continue;
      const std::span<const unsigned char> bytes = EmbeddedFile(face.file);
      // fromRawData does not copy, so the embedded bytes must stay in place while the font uses
      // them. The size of 16 has no bearing on which characters a font has.
      QRawFont font(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size())),
                    16);
      // Faces that do not load are left out. With none left, Supports accepts only the characters
      // it lets through without asking a font.
      if (font.isValid()) faces_.push_back(font);
    }
  }
}

bool GlyphCoverage::Supports(char32_t codePoint) const {
  const QChar::Category category = QChar::category(codePoint);
  // These have no visible shape of their own, so a font without a glyph for them is no problem: a
  // newline or U+200B passes.
  if (QChar::isSpace(codePoint) || category == QChar::Other_Format ||
      category == QChar::Other_Control) {
    return true;
  }
  return std::any_of(faces_.begin(), faces_.end(), [codePoint](const QRawFont& font) {
    return font.supportsCharacter(static_cast<uint>(codePoint));
  });
}

std::vector<char32_t> GlyphCoverage::Missing(const QString& text) const {
  std::vector<char32_t> missing;
  // toUcs4 joins surrogate pairs, so U+1F600 is looked up as one character and not as two halves.
  for (const char32_t codePoint : text.toUcs4()) {
    if (Supports(codePoint)) continue;
    // Keeps each character once, in the order of first appearance.
    if (std::find(missing.begin(), missing.end(), codePoint) == missing.end()) {
      missing.push_back(codePoint);
    }
  }
  return missing;
}

std::vector<TextIssue> FindMissingGlyphs(QWidget* root, const GlyphCoverage& coverage) {
  std::vector<TextIssue> issues;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    // Hidden widgets are included, unlike in FindCutOffTexts, since glyphs do not depend on
    // layout. Tooltips and combo box items count as texts too.
    QStringList texts = {WidgetText(widget), widget->toolTip()};
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    for (const QString& text : texts) {
      const std::vector<char32_t> missing = coverage.Missing(text);
      if (!missing.empty()) {
        issues.push_back(
            {NameOf(widget), "no glyph for " + CodePointList(missing) + " in " + Quoted(text)});
      }
    }
  }
  return issues;
}

std::string CodePointList(const std::vector<char32_t>& codePoints) {
  std::string out;
  for (const char32_t codePoint : codePoints) {
    char name[16];
    // Pads to at least four digits: 0x41 becomes "U+0041". Even eight hex digits make 10
    // characters and the terminator, which fits the 16 bytes.
    std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(codePoint));
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

}  // namespace kvx::ui::kit

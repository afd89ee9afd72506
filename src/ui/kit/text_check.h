// Checks a rendered window the way a player reads it: every visible text
// must fit its control (and the control its containers), and every character
// must have a glyph in the faces the launcher draws that language with.
#pragma once

#include <QRawFont>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kvx::ui::kit {

struct TextIssue {
  std::string control;  // object name (or class name when it has none)
  std::string problem;  // what is wrong, with the text
};

// Visible labels, buttons, check boxes, radio buttons and drop-down lists
// below `root` whose text is wider or taller than the room the control gives
// it, or whose control reaches outside a container that clips it.
std::vector<TextIssue> FindCutOffTexts(QWidget* root);

// The embedded faces for one language (FamilyChainForLanguage), read
// straight from the program's copies so system fonts cannot hide a gap.
class GlyphCoverage {
 public:
  explicit GlyphCoverage(std::string_view languageCode);
  // Whitespace and invisible format characters need no glyph.
  bool Supports(char32_t codePoint) const;
  // The characters of `text` no face can draw, each once.
  std::vector<char32_t> Missing(const QString& text) const;
  bool valid() const { return !faces_.empty(); }

 private:
  std::vector<QRawFont> faces_;
};

// Texts and tooltips below `root` with characters `coverage` lacks.
std::vector<TextIssue> FindMissingGlyphs(QWidget* root, const GlyphCoverage& coverage);

// "U+0E01" style names for a report.
std::string CodePointList(const std::vector<char32_t>& codePoints);

}  // namespace kvx::ui::kit

/*
 * Draws item text as the proxied style does, and draws it a second time one pixel right when it is
 * bold in the form font.
 */
#include "widgets/bold_caption_style.h"

#include <QFontInfo>
#include <QPainter>

#include "widgets/form_font_files.h"

namespace surva {

void BoldCaptionStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                                    bool enabled, const QString& text, QPalette::ColorRole textRole) const {
  QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
  const QFont& font = painter->font();
  // Compares the family QFontInfo actually matched, ignoring case; all other text is drawn once.
  if (!font.bold() || QFontInfo(font).family().compare(kFormFontFamily, Qt::CaseInsensitive) != 0) return;
  QProxyStyle::drawItemText(painter, rect.translated(1, 0), flags, palette, enabled, text, textRole);
}

void installBoldCaptionStyle(QApplication& application) { application.setStyle(new BoldCaptionStyle); }

}  // namespace surva

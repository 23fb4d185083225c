// The program's widget style: the platform's own, except that bold captions
// in the form font look bold. The font's bold face has the regular face's
// stroke width at the forms' sizes (only its letters are wider), so a bold
// caption would read as regular. Such a caption is drawn a second time one
// pixel to the right, as Windows draws a bold that a face lacks; the bold
// face's advance widths, and with them every layout, stay as they are.
#pragma once

#include <QApplication>
#include <QProxyStyle>

namespace surva {

class BoldCaptionStyle : public QProxyStyle {
 public:
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// Makes it the application's style.
void installBoldCaptionStyle(QApplication& application);

}  // namespace surva

// Captions that fit. The forms keep their designed geometry where a caption
// fits in its widget with the font of this machine; where it does not, the
// widget grows (to the right, or downwards for wrapped text) and the form
// grows with it, so that no text is cut.
#pragma once

#include <QAbstractButton>
#include <QSize>
#include <QWidget>

namespace surva {

// The size `widget` needs to show its whole caption: its own width with the
// height wrapped text needs, or the width a one-line caption needs. Widgets
// without a caption need their own size.
QSize captionSize(const QWidget* widget);

// The width the style leaves for a button's caption (a push button's, a
// check box's or a radio button's), inside its frame or beside its box.
int buttonTextRoom(const QAbstractButton* button);

// Grows every widget under `form` whose caption does not fit, except those a
// layout places, moving what stands to its right along; then the form when a
// widget now reaches beyond it.
void growToFitCaptions(QWidget* form);

}  // namespace surva

/*
 * Widens hand-placed Qt widgets so their captions fit. captionSize estimates the size a button,
 * label or combo box needs by swapping the style's text area for the measured width of its text.
 * growToFitCaptions applies this to each widget of a form that was given an explicit size and is
 * not managed by a layout, moves siblings to its right along by the added width, and last enlarges
 * a fixed-size form so every child stays inside.
 */
#include "forms/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace surva {
namespace {

// What the text takes on one line; a mnemonic's ampersand is not drawn.
int textWidth(const QWidget* widget, QString text) {
  // &(?!&) removes each ampersand not followed by another, so "Save && &Quit" is measured as "Save
  // & Quit".
  text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return widget->fontMetrics().horizontalAdvance(text);
}

// The width of the edit field that the style leaves for text inside the combo box's current size.
int comboTextRoom(const QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
}

// True when the parent's layout manages the widget; such widgets are sized by the layout and left
// alone.
bool placedByLayout(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget*>(widget)) >= 0;
}

}  // namespace

// Asks the style for the contents rectangle of the button's actual kind, so a check box's or radio
// button's indicator lies outside the text room.
int buttonTextRoom(const QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  QStyle::SubElement element = qobject_cast<const QCheckBox*>(button)      ? QStyle::SE_CheckBoxContents
                               : qobject_cast<const QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                                           : QStyle::SE_PushButtonContents;
  return button->style()->subElementRect(element, &option, button).width();
}

QSize captionSize(const QWidget* widget) {
  QSize size = widget->size();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    if (button->text().isEmpty()) return size;
    // Frame, indicator and padding (size minus text room) are kept and the text's width swapped
    // in: a 100-wide check box with 70 of text room and a 90-wide text needs 120.
    size.setWidth(size.width() - buttonTextRoom(button) + textWidth(button, button->text()));
  } else if (auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->text().isEmpty()) return size;
    // A wrapping label keeps its width and needs the height its text takes at that width;
    // otherwise it needs its one-line hint width.
    if (label->wordWrap()) {
      size.setHeight(label->heightForWidth(size.width()));
    } else {
      size.setWidth(label->sizeHint().width());
    }
  } else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
    int widest = 0;
    // The widest item decides, since any item may be the one selected.
    for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, textWidth(combo, combo->itemText(i)));
    size.setWidth(size.width() - comboTextRoom(combo) + widest);
  }
  return size;
}

void growToFitCaptions(QWidget* form) {
  for (QWidget* widget : form->findChildren<QWidget*>()) {
    // Dialogs the form owns fit their own captions; a label only moved into
    // place takes the size of its text when shown.
    if (widget->window() != form || placedByLayout(widget) || !widget->testAttribute(Qt::WA_Resized)) continue;
    QSize needed = captionSize(widget);
    // expandedTo keeps the larger value in each direction, so a widget only grows, never shrinks.
    if (needed.width() <= widget->width() && needed.height() <= widget->height()) continue;
    const int oldRight = widget->x() + widget->width();
    // Only added width moves siblings; a label that grows taller moves nothing.
    const int wider = std::max(0, needed.width() - widget->width());
    widget->resize(widget->size().expandedTo(needed));
    // What stands to the right moves along, so that a column grows as a
    // whole and no neighbour covers the text.
    for (QWidget* sibling : widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A sibling counts as being to the right when its left edge is at or past the widget's old
      // right edge; windows and layout-placed siblings stay where they are.
      if (wider > 0 && sibling != widget && !sibling->isWindow() && !placedByLayout(sibling) &&
          sibling->x() >= oldRight) {
        sibling->move(sibling->x() + wider, sibling->y());
      }
    }
  }
  // Only a form whose minimum equals its maximum is grown, with a 5-pixel margin past its furthest
  // child; a resizable form is left as it is.
  const bool fixed = form->minimumSize() == form->maximumSize();
  QRect reach = form->childrenRect();
  if (fixed && (reach.right() >= form->width() || reach.bottom() >= form->height())) {
    form->setFixedSize(form->size().expandedTo(QSize(reach.right() + 5, reach.bottom() + 5)));
  }
}

}  // namespace surva

/*
 * Keeps a row of radio buttons labelled "0" upward in an exclusive group whose ids equal the item
 * index. It reads and writes the rating either as an index or as the button text. A stored value
 * no button matches is shown on one extra, disabled button with id itemCount(), which is made on
 * first use and hidden once another button is checked.
 */
#include "widgets/rating_group.h"

namespace surva {

RatingGroup::RatingGroup(int itemCount, int columnWidth, int indent, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), columnWidth_(columnWidth), indent_(indent) {
  for (int i = 0; i < itemCount; ++i) {
    auto* button = new QRadioButton(QString::number(i), this);
    button->setGeometry(indent + i * columnWidth, 0, columnWidth - 4, 20);
    group_->addButton(button, i);
    buttons_.push_back(button);
  }
}

int RatingGroup::itemIndex() const { return group_->checkedId(); }

void RatingGroup::setItemIndex(int index) {
  if (index >= 0 && index < itemCount()) {
    buttons_[size_t(index)]->setChecked(true);
    return;
  }
  // An exclusive group keeps one button checked; unchecking needs it lifted.
  group_->setExclusive(false);
  for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
  group_->setExclusive(true);
}

QString RatingGroup::value() const {
  QAbstractButton* checked = group_->checkedButton();
  return checked ? checked->text() : QString();
}

void RatingGroup::setValue(const QString& value) {
  const QString wanted = value.trimmed();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->text() == wanted) {
      setItemIndex(int(i));
      return;
    }
  }
  // With no match the row is cleared, and an empty or all-blank value stays that way.
  setItemIndex(-1);
  if (!wanted.isEmpty()) showUnoffered(wanted);
}

void RatingGroup::showUnoffered(const QString& value) {
  if (!unoffered_) {
    unoffered_ = new QRadioButton(this);
    unoffered_->setObjectName(QStringLiteral("Unoffered"));
    unoffered_->setEnabled(false);  // shown as stored, not offered to choose
    unoffered_->setToolTip(QStringLiteral(
        "Gespeicherte Antwort, die diese Frage nach den Einstellungen nicht mehr anbietet. Sie bleibt, bis Sie eine "
        "andere w\u00e4hlen."));
    group_->addButton(unoffered_, itemCount());
    // Once another item is chosen the stored value is gone from the form.
    connect(unoffered_, &QRadioButton::toggled, unoffered_, [this](bool on) {
      if (!on) unoffered_->hide();
    });
  }
  // The extra button sits one column past the last item: 5 items, width 30 and indent 10 give left
  // 160, and a narrower widget grows to 190.
  const int left = indent_ + itemCount() * columnWidth_;
  unoffered_->setText(value);
  unoffered_->setGeometry(left, 0, columnWidth_ - 4, 20);
  if (width() < left + columnWidth_) resize(left + columnWidth_, height());
  unoffered_->show();
  unoffered_->setChecked(true);
}

void RatingGroup::focusSelection() {
  if (buttons_.empty()) return;
  int index = itemIndex();
  // With nothing selected, or the extra button checked, the first item takes the focus.
  buttons_[size_t(index < 0 || index >= itemCount() ? 0 : index)]->setFocus();
}

}  // namespace surva

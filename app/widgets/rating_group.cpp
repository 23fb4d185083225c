#include "widgets/rating_group.h"

namespace surva {

RatingGroup::RatingGroup(int itemCount, int columnWidth, int indent, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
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
  for (QRadioButton* button : buttons_) button->setChecked(false);
  group_->setExclusive(true);
}

QString RatingGroup::value() const {
  int index = itemIndex();
  return index < 0 ? QString() : buttons_[size_t(index)]->text();
}

void RatingGroup::setValue(const QString& value) {
  int index = -1;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->text() == value.trimmed()) index = int(i);
  }
  setItemIndex(index);
}

void RatingGroup::focusSelection() {
  if (buttons_.empty()) return;
  int index = itemIndex();
  buttons_[size_t(index < 0 ? 0 : index)]->setFocus();
}

}  // namespace surva

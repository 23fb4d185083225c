// A row of radio buttons for one rating, items "0" to "4" or "0" to "5",
// laid out under the capture form's column heads. It can have no item
// selected, as a rating of a questionnaire not yet answered.
//
// A stored value no item offers (a "5" after the settings took "nicht
// zutreffend" away from the question) is shown, selected, on a button of its
// own past the last item, which cannot be chosen: the value stays as stored
// until the user picks an item, and then the button goes.
#pragma once

#include <QButtonGroup>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <vector>

namespace surva {

class RatingGroup : public QWidget {
  Q_OBJECT

 public:
  // Columns are `columnWidth` apart, the first button `indent` from the left.
  RatingGroup(int itemCount, int columnWidth, int indent, QWidget* parent = nullptr);

  int itemCount() const { return int(buttons_.size()); }
  // The selected item, -1 for none; itemCount() while a stored value no
  // item offers is shown.
  int itemIndex() const;
  // Selects an item; any other index selects none.
  void setItemIndex(int index);
  // The stored value: the selected item's text, a stored value no item
  // offers as it was set, empty for none.
  QString value() const;
  void setValue(const QString& value);
  // Gives the focus to the selected button, else the first.
  void focusSelection();
  const std::vector<QRadioButton*>& buttons() const { return buttons_; }

 private:
  void showUnoffered(const QString& value);

  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
  int columnWidth_;
  int indent_;
  QRadioButton* unoffered_ = nullptr;  // made when first needed
};

}  // namespace surva

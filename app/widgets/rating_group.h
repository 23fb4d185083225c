// A row of radio buttons for one rating, items "0" to "4" or "0" to "5",
// laid out under the capture form's column heads. It can have no item
// selected, as a rating of a questionnaire not yet answered.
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
  // The selected item, -1 for none.
  int itemIndex() const;
  void setItemIndex(int index);
  // The stored value: the selected item's text, empty for none.
  QString value() const;
  void setValue(const QString& value);
  // Gives the focus to the selected button, else the first.
  void focusSelection();
  const std::vector<QRadioButton*>& buttons() const { return buttons_; }

 private:
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

}  // namespace surva

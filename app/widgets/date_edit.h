// A date field that can be empty: the user types dd.MM.yyyy (d.M.yyyy is
// taken too) or picks a day from a pop-up calendar, whose buttons set today
// or clear the field. Text that is no date counts as no date. The calendar
// opens below the field, or above it near the screen's lower edge, always
// whole on the field's screen.
#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace surva {

class DateEdit : public QWidget {
  Q_OBJECT

 public:
  explicit DateEdit(QWidget* parent = nullptr);

  // The date shown, or nothing when the field is empty or holds no date.
  std::optional<QDate> date() const;
  void setDate(std::optional<QDate> date);
  QString text() const;
  void setText(const QString& text);

  // The pop-up's button texts, the same for every date field of the program.
  static void setPopupButtonTexts(const QString& today, const QString& now, const QString& clear);

  // Reads a date in the program's form; nothing for other text.
  static std::optional<QDate> parse(const QString& text);
  static QString format(const QDate& date);
  // Today by the program's clock (which tests can fix).
  static QDate today();

  QLineEdit* lineEdit() const { return edit_; }

 signals:
  void dateChanged();

 private:
  void showPopup();

  QLineEdit* edit_;
  QToolButton* button_;
};

}  // namespace surva

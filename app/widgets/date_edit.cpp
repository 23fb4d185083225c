#include "widgets/date_edit.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include "os/clock.h"

namespace surva {
namespace {

struct PopupTexts {
  QString today = QStringLiteral("Heute");
  QString now = QStringLiteral("Jetzt");
  QString clear = QStringLiteral("L\u00f6schen");
};

PopupTexts& popupTexts() {
  static PopupTexts texts;
  return texts;
}

}  // namespace

DateEdit::DateEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  edit_->setMaxLength(10);
  edit_->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
  button_->setText(QStringLiteral("\u25BE"));
  button_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(edit_);
  layout->addWidget(button_);
  setFocusProxy(edit_);
  connect(edit_, &QLineEdit::textChanged, this, &DateEdit::dateChanged);
  connect(button_, &QToolButton::clicked, this, &DateEdit::showPopup);
}

std::optional<QDate> DateEdit::parse(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
  QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

QDate DateEdit::today() {
  os::LocalDateTime now = os::now();
  return QDate(now.year, now.month, now.day);
}

QString DateEdit::format(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

std::optional<QDate> DateEdit::date() const { return parse(edit_->text()); }

void DateEdit::setDate(std::optional<QDate> date) { edit_->setText(date ? format(*date) : QString()); }

QString DateEdit::text() const { return edit_->text(); }

void DateEdit::setText(const QString& text) { edit_->setText(text); }

void DateEdit::setPopupButtonTexts(const QString& today, const QString& now, const QString& clear) {
  popupTexts() = {today, now, clear};
}

void DateEdit::showPopup() {
  QDialog popup(this, Qt::Popup);
  auto* layout = new QVBoxLayout(&popup);
  auto* calendar = new QCalendarWidget(&popup);
  calendar->setFirstDayOfWeek(Qt::Monday);
  calendar->setGridVisible(true);
  if (auto current = date()) calendar->setSelectedDate(*current);
  layout->addWidget(calendar);
  auto* buttons = new QHBoxLayout;
  const PopupTexts& texts = popupTexts();
  auto* todayButton = new QPushButton(texts.today, &popup);
  auto* nowButton = new QPushButton(texts.now, &popup);
  auto* clearButton = new QPushButton(texts.clear, &popup);
  buttons->addWidget(todayButton);
  buttons->addWidget(nowButton);
  buttons->addWidget(clearButton);
  layout->addLayout(buttons);
  auto pick = [&](std::optional<QDate> picked) {
    setDate(picked);
    popup.accept();
  };
  connect(calendar, &QCalendarWidget::clicked, &popup, [&](const QDate& d) { pick(d); });
  connect(calendar, &QCalendarWidget::activated, &popup, [&](const QDate& d) { pick(d); });
  connect(todayButton, &QPushButton::clicked, &popup, [&] { pick(today()); });
  connect(nowButton, &QPushButton::clicked, &popup, [&] { pick(today()); });
  connect(clearButton, &QPushButton::clicked, &popup, [&] { pick(std::nullopt); });
  popup.move(mapToGlobal(QPoint(0, height())));
  popup.exec();
  edit_->setFocus();
}

}  // namespace surva

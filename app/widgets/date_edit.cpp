/*
 * A line edit holds the only copy of the date, and a tool button opens a modal calendar pop-up.
 * date() parses the edit's text anew on each call, and setDate writes formatted text back. Each
 * pick in the pop-up goes through setDate, so it changes the text, and that raises dateChanged.
 * The pop-up's captions are shared by all fields through one static PopupTexts.
 */
#include "widgets/date_edit.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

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

// Where a pop-up of `size` opens for a field at `field` (both in screen
// coordinates): below the field, else above it where it fits there, and
// moved left and up as far as it must to lie within `available`, the
// screen's room without its panels.
QPoint popupPosition(const QRect& field, const QSize& size, const QRect& available) {
  // QRect's right() and bottom() are the last pixels inside.
  const int x = std::max(available.left(), std::min(field.left(), available.right() + 1 - size.width()));
  int y = field.bottom() + 1;
  // Example: available rows 0..767, field rows 680..700, pop-up 200 high. Then 701+200 = 901
  // exceeds 768, so it goes above at 480. Had the field's top been 150, above would be -50, so it
  // sits flush with the lower edge at 568.
  if (y + size.height() > available.bottom() + 1) {
    const int above = field.top() - size.height();
    y = above >= available.top() ? above : available.bottom() + 1 - size.height();
  }
  return {x, std::max(available.top(), y)};
}

}  // namespace

// The button takes no focus and focus is passed to the edit, so focusing the field lands in the
// text.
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
  // The pattern allows one- or two-digit day and month, a four-digit year and blanks around them.
  // QDate then rejects impossible days: 31.02.2011 gives nothing, 1.2.2011 gives 1 February.
  QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

QDate DateEdit::today() {
  // Comes from os::now rather than QDate::currentDate, so the program's clock decides it.
  os::LocalDateTime now = os::now();
  return QDate(now.year, now.month, now.day);
}

QString DateEdit::format(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

std::optional<QDate> DateEdit::date() const { return parse(edit_->text()); }

void DateEdit::setDate(std::optional<QDate> date) { edit_->setText(date ? format(*date) : QString()); }

QString DateEdit::text() const { return edit_->text(); }

void DateEdit::setText(const QString& text) { edit_->setText(text); }

void DateEdit::setPopupButtonTexts(const QString& today, const QString& now, const QString& clear) {
  // Applies to pop-ups opened later; the buttons are made when a pop-up opens.
  popupTexts() = {today, now, clear};
}

// The pop-up lives on the stack and its lambdas capture by reference. That works because exec
// returns, after a pick or an outside click, before the pop-up is destroyed.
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
  // Its window is made before it is placed: the frame the platform gives it
  // is then known, and the place asked for is where it shows.
  popup.adjustSize();
  // Creates the native window now, so frameGeometry includes the platform's frame.
  popup.winId();
  const QRect field(mapToGlobal(QPoint(0, 0)), size());
  QScreen* shownOn = screen();
  // With no screen, the pop-up goes one pixel below the field's lower-left corner and is not kept
  // on screen.
  popup.move(shownOn ? popupPosition(field, popup.frameGeometry().size(), shownOn->availableGeometry())
                     : field.bottomLeft() + QPoint(0, 1));
  popup.exec();
  edit_->setFocus();
}

}  // namespace surva

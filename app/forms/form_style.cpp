#include "forms/form_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QVBoxLayout>

#include "widgets/form_font_files.h"

namespace surva {
namespace {

// Enter and Return press the push button that has the focus, as Space does;
// no button becomes a default that Enter in an edit field would press.
class EnterPressesButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
    if (button->isEnabled() && button->isVisible()) button->click();
    return true;
  }
};

QObject* enterPressesButton() {
  static QObject* filter = new EnterPressesButton(qApp);
  return filter;
}

// The panel under `area` that holds `widget`, or nothing.
QWidget* entryPanelOf(QWidget* area, QWidget* widget) {
  if (!widget || !area->isAncestorOf(widget)) return nullptr;
  while (widget->parentWidget() != area) widget = widget->parentWidget();
  return widget;
}

}  // namespace

QFont formFont(bool bold, int pointSize) {
  installFormFontFiles();
  QFont font(kFormFontFamily, pointSize);
  font.setBold(bold);
  return font;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                        int height) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(formFont(true));
  button->setGeometry(left, top, width, height);
  button->installEventFilter(enterPressesButton());
  return button;
}

void setPanelColour(QWidget* panel, const QColor& colour) {
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  panel->setAutoFillBackground(true);
}

// Room kept in view above and below the focused entry, so that the one
// before and the one after it show their edges.
constexpr int kEntryViewMargin = 20;

QWidget* makeEntryArea(QWidget* parent, QScrollArea*& scrollBox, const QRect& geometry) {
  scrollBox = new QScrollArea(parent);
  scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
  scrollBox->setGeometry(geometry);
  // No tab stop of its own: Tab goes from the control before it straight to
  // the first entry's control, where typed answers land. The scroll box
  // shows no focus, and keys given to it were lost.
  scrollBox->setFocusPolicy(Qt::NoFocus);
  auto* entries = new QWidget;
  auto* stack = new QVBoxLayout(entries);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->setAlignment(Qt::AlignTop);
  scrollBox->setWidget(entries);
  scrollBox->setWidgetResizable(true);
  new PanelHighlighter(entries, QStringLiteral("Panel"));
  // The entry that takes the focus comes into view, however it got it: the
  // scroll area follows Tab by itself, but not the fast entry's move to the
  // next question or a control focused by the program.
  QObject::connect(qApp, &QApplication::focusChanged, entries, [scrollBox, entries](QWidget*, QWidget* now) {
    if (QWidget* panel = entryPanelOf(entries, now)) scrollBox->ensureWidgetVisible(panel, 0, kEntryViewMargin);
  });
  return entries;
}

QColor buttonFaceColour() { return QApplication::palette().color(QPalette::Button); }

PanelHighlighter::PanelHighlighter(QWidget* area, QString panelPrefix)
    : QObject(area), area_(area), prefix_(std::move(panelPrefix)) {
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    QWidget* panel = panelOf(now);
    if (panel == current_) return;
    if (current_) setPanelColour(current_, buttonFaceColour());
    current_ = panel;
    if (panel) setPanelColour(panel, kFocusPanelColour);
  });
}

QWidget* PanelHighlighter::panelOf(QWidget* widget) const {
  for (QWidget* w = widget; w && w != area_; w = w->parentWidget()) {
    if (w->objectName().startsWith(prefix_, Qt::CaseInsensitive) && area_->isAncestorOf(w)) return w;
  }
  return nullptr;
}

}  // namespace surva

#include "forms/form_style.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

#include "widgets/form_font_files.h"

namespace surva {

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
  return button;
}

void setPanelColour(QWidget* panel, const QColor& colour) {
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  panel->setAutoFillBackground(true);
}

QWidget* makeEntryArea(QWidget* parent, QScrollArea*& scrollBox, const QRect& geometry) {
  scrollBox = new QScrollArea(parent);
  scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
  scrollBox->setGeometry(geometry);
  auto* entries = new QWidget;
  auto* stack = new QVBoxLayout(entries);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->setAlignment(Qt::AlignTop);
  scrollBox->setWidget(entries);
  scrollBox->setWidgetResizable(true);
  new PanelHighlighter(entries, QStringLiteral("Panel"));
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

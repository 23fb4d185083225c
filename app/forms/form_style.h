// The look the forms share: Tahoma 8 pt, bold buttons of a fixed size, the
// panel colours of the question lists, and the highlight of the panel that
// holds the focus.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QWidget>

namespace surva {

inline const QColor kPartHeadingColour(192, 220, 192);
inline const QColor kHeadingColour(192, 192, 192);
inline const QColor kFocusPanelColour(166, 202, 240);
inline const QColor kNavy(0, 0, 128);
inline const QColor kMaroon(128, 0, 0);

QFont formFont(bool bold = false, int pointSize = 8);

// A bold push button with its name, caption and place; Enter presses it
// while it has the focus.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                        int height);

// The child of that name, compared without regard to case, as the forms
// find the controls they build per entry.
template <typename T>
T* findNamedChild(const QWidget* parent, const QString& name) {
  for (T* candidate : parent->findChildren<T*>()) {
    if (candidate->objectName().compare(name, Qt::CaseInsensitive) == 0) return candidate;
  }
  return nullptr;
}

// A scroll box whose entry panels stack from the top; returns the widget
// that holds them. Its focused panel shows the highlight and is scrolled
// into view; the scroll box itself is no tab stop.
QWidget* makeEntryArea(QWidget* parent, QScrollArea*& scrollBox, const QRect& geometry);

// Paints a widget's background in a colour of its own.
void setPanelColour(QWidget* panel, const QColor& colour);

// The button face of the platform, the colour of question panels.
QColor buttonFaceColour();

// While the focus lies in one of the named panels under `area`, that panel
// shows the highlight; leaving it restores the button face.
class PanelHighlighter : public QObject {
 public:
  PanelHighlighter(QWidget* area, QString panelPrefix);

 private:
  QWidget* panelOf(QWidget* widget) const;

  QWidget* area_;
  QString prefix_;
  QPointer<QWidget> current_;
};

}  // namespace surva

// Texts that fit: every form is built on the demo questionnaire, shown, and
// every widget with a caption is measured with the font the forms use. A
// caption wider than the room its widget leaves for it, a wrapped text
// taller than its label, a column title wider than its column, or a caption
// reaching past the edge of its parent is reported by name. Then every text
// the form draws is caught as it is drawn: the ink of its glyphs (the font's
// bounding box of the text at the place drawn) must lie inside the area the
// drawing is clipped to, and the lines of one text must not run into each
// other, so that no dot of a capital umlaut is cut or touches the line above.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QtTest>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "config/config_password.h"
#include "fake_survey_table.h"
#include "forms/caption_fit.h"
#include "forms/capture_form.h"
#include "forms/main_form.h"
#include "forms/record_range_dialog.h"
#include "forms/selection_dialog.h"
#include "forms/settings_form.h"
#include "survey/table_capture_record.h"
#include "ui/scripted_prompter.h"
#include "widgets/bold_caption_style.h"

namespace surva {

namespace fs = std::filesystem;

// A text as a widget drew it: where its ink lies and the clip it was drawn
// under, in the coordinates of the widget rendered.
struct DrawnText {
  QString text;
  qreal baseline;
  QRectF ink;
  QRectF clip;
};

// A paint device that draws nothing and keeps every text drawn on it.
class TextRecorder : public QPaintDevice {
 public:
  std::vector<DrawnText> texts;

  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    const int dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    switch (metric) {
      case PdmWidth: case PdmHeight: return 4000;
      case PdmWidthMM: case PdmHeightMM: return 4000 * 254 / (dpi * 10);
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return dpi;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(TextRecorder& device) : QPaintEngine(AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      const QTransform toDevice = painter()->deviceTransform();
      // The glyphs' outlines where they are drawn. A pixel they cover less
      // than half of along an edge is not counted: smoothing leaves it a
      // faint grey that no reader misses.
      QPainterPath outlines;
      outlines.addText(at, item.font(), item.text());
      QRectF exact = toDevice.mapRect(outlines.boundingRect());
      QRectF ink(QPointF(std::round(exact.left()), std::round(exact.top())),
                 QPointF(std::round(exact.right()), std::round(exact.bottom())));
      QRegion clip = systemClip();
      if (painter()->hasClipping()) {
        QRegion own = toDevice.map(painter()->clipRegion());
        clip = clip.isEmpty() ? own : clip.intersected(own);
      }
      device_.texts.push_back({item.text(), toDevice.map(at).y(), ink, clip.boundingRect()});
    }

   private:
    TextRecorder& device_;
  };
  mutable Engine engine_{*this};
};

class LayoutTest : public QObject {
  Q_OBJECT

  fs::path root_;
  fs::path prg_;

  static QString describe(const QWidget* widget, const QString& text, int need, int room) {
    return QStringLiteral("%1 %2 \"%3\": needs %4, has %5")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text)
        .arg(need)
        .arg(room);
  }

  static int advance(const QWidget* widget, QString text) {
    text.remove(QLatin1Char('&'));
    return widget->fontMetrics().horizontalAdvance(text);
  }

  // Every caption under `form` that does not fit, described.
  static QStringList cutCaptions(QWidget* form) {
    QStringList cuts;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      if (widget->window() != form) continue;
      QString text;
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
        if (!text.isEmpty() && advance(button, text) > buttonTextRoom(button)) {
          cuts << describe(button, text, advance(button, text), buttonTextRoom(button));
        }
      } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
        if (text.isEmpty()) continue;
        if (label->wordWrap()) {
          int need = label->heightForWidth(label->width());
          if (need > label->height()) {
            cuts << describe(label, text, need, label->height()) + QStringLiteral(" (height)");
          }
        } else if (advance(label, text) > label->contentsRect().width()) {
          cuts << describe(label, text, advance(label, text), label->contentsRect().width());
        }
      } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.frame = combo->hasFrame();
        int room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        for (int i = 0; i < combo->count(); ++i) {
          if (advance(combo, combo->itemText(i)) > room) {
            cuts << describe(combo, combo->itemText(i), advance(combo, combo->itemText(i)), room);
          }
        }
      } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        if (header->orientation() != Qt::Horizontal) continue;
        int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
          QString title = header->model()->headerData(section, Qt::Horizontal).toString();
          int need = advance(header, title) + margins;
          if (need > header->sectionSize(section)) cuts << describe(header, title, need, header->sectionSize(section));
        }
      }
      // The parent clips what reaches past its edge (a scroll area's content
      // may be larger than its view), and a neighbour covers what it overlaps.
      QWidget* parent = widget->parentWidget();
      if (text.isEmpty() || !parent) continue;
      if (parent->objectName() != QStringLiteral("qt_scrollarea_viewport") &&
          !parent->rect().contains(widget->geometry())) {
        cuts << describe(widget, text, widget->geometry().right() + 1, parent->width()) + QStringLiteral(" (parent)");
      }
      for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling != widget && !sibling->isWindow() && !sibling->isHidden() && !widget->isHidden() &&
            sibling->geometry().intersects(widget->geometry())) {
          cuts << describe(widget, text, 0, 0) + QStringLiteral(" (covered by ") + sibling->objectName() +
                      QStringLiteral(")");
        }
      }
    }
    return cuts;
  }

  // Every text drawn under `widget` whose ink is cut by its clip, or runs
  // into another line of the same text, described. A text drawn into
  // `elsewhere` (a scroll area's view, measured on its own) is passed over.
  static QStringList clippedInk(QWidget* widget, const QRectF& elsewhere = {}) {
    TextRecorder recorder;
    widget->render(&recorder);
    QStringList cuts;
    auto describe = [widget](const DrawnText& drawn, const QString& what) {
      QWidget* at = widget->childAt(drawn.ink.center().toPoint());
      return QStringLiteral("\"%1\" in %2: %3")
          .arg(drawn.text, at ? at->objectName() + QLatin1Char(' ') + at->metaObject()->className() : QString(), what);
    };
    const std::vector<DrawnText>& texts = recorder.texts;
    for (const DrawnText& drawn : texts) {
      if (drawn.text.trimmed().isEmpty() || elsewhere.intersects(drawn.clip)) continue;
      if (!drawn.clip.contains(drawn.ink)) {
        auto edges = [](const QRectF& r) {
          return QStringLiteral("%1..%2 x %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
        };
        cuts << describe(drawn, QStringLiteral("ink %1 clipped to %2").arg(edges(drawn.ink), edges(drawn.clip)));
      }
      for (const DrawnText& other : texts) {
        if (&other != &drawn && other.clip == drawn.clip && other.baseline > drawn.baseline &&
            other.ink.intersects(drawn.ink)) {
          cuts << describe(drawn, QStringLiteral("runs into the line \"%1\"").arg(other.text));
        }
      }
    }
    return cuts;
  }

  static void verifyFits(QWidget* form) {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Tahoma"));
    QStringList cuts = cutCaptions(form);
    if (auto* area = form->findChild<QScrollArea*>()) {
      QRectF view(area->viewport()->mapTo(form, QPoint(0, 0)), area->viewport()->size());
      cuts << clippedInk(form, view) << clippedInk(area->widget());
    } else {
      cuts << clippedInk(form);
    }
    QVERIFY2(cuts.isEmpty(), qPrintable(form->objectName() + QStringLiteral(":\n") + cuts.join(QLatin1Char('\n'))));
  }

  struct Program {
    ScriptedPrompter prompter;
    FakeSurveyTable table;
    std::unique_ptr<TMainForm> form;
  };

  std::unique_ptr<Program> program(bool central) {
    auto p = std::make_unique<Program>();
    if (central) {
      std::ofstream(prg_ / "surva.osb") << "table";
    } else {
      fs::remove(prg_ / "surva.osb");
    }
    p->table.empty = false;
    TMainForm::Services services{p->prompter, p->table, prg_, prg_ / "surva", {}, {}};
    p->form = std::make_unique<TMainForm>(std::move(services));
    if (!p->form->FormCreate()) return nullptr;
    return p;
  }

 private slots:
  void initTestCase() {
    installBoldCaptionStyle(*qApp);  // the program's: its bold captions take a pixel more
    root_ = fs::temp_directory_path() / ("surva_layout_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    prg_ = root_ / "PRG";
    fs::create_directories(prg_);
    for (const char* name : {"surva.conf", "survau.conf"}) {
      TOSLini::CreateFromFile(fs::path(SURVA_DEMO_DIR) / name, "")
          .Save(stEncryptedText, kLegacyConfigPassword, prg_ / name);
    }
    std::ofstream(prg_ / "surva") << "program";
  }
  void cleanupTestCase() { fs::remove_all(root_); }

  void mainFormFits() {
    for (bool central : {true, false}) {
      auto p = program(central);
      QVERIFY(p);
      verifyFits(p->form.get());
    }
  }

  void captureFormFits() {
    auto p = program(true);
    QVERIFY(p);
    TableCaptureRecord record(p->table);
    TErfassungForm form(p->form->state, record);
    form.prepare(false, 1);
    verifyFits(&form);
  }

  void settingsFormFits() {
    auto p = program(true);
    QVERIFY(p);
    TEinstellungenForm form(p->form->state);
    form.StarteIntern();
    verifyFits(&form);
  }

  void selectionAndRangeDialogsFit() {
    FakeSurveyTable table;
    table.records = {{{"ID", "1"}, {"ADATUM", "20.12.2011"}, {"EDATUM", "22.12.2011"}}};
    ScriptedPrompter prompter;
    TAuswahlform selection(table, prompter);
    verifyFits(&selection);
    TAuswahlZeitraum range(prompter);
    verifyFits(&range);
  }
};

}  // namespace surva

QTEST_MAIN(surva::LayoutTest)
#include "layout_test.moc"

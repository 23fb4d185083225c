#include "forms/capture_form.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QTimer>

#include <algorithm>

#include "config/cp1252_fit.h"
#include "forms/caption_fit.h"
#include "forms/form_style.h"
#include "forms/guarded.h"
#include "survey/answers_not_kept.h"
#include "widgets/date_edit.h"
#include "widgets/qt_text.h"

namespace surva {
namespace {

constexpr int kMemoMaxLength = 250;

// Column heads of the ratings, with the left edge of each frame.
struct ColumnHead {
  const char* text;
  int left;
};
const ColumnHead kColumnHeads[] = {{"keine - Angabe", 309}, {"ausge- zeichnet", 375}, {"gut", 441},
                                   {"teils/teils", 507},    {"schlecht", 572},        {"nicht zutreffend", 636}};
constexpr int kRatingLeft = 307;
constexpr int kRatingColumn = 66;

}  // namespace

TErfassungForm::TErfassungForm(SurvaState& state, CaptureRecord& record, QWidget* parent)
    : QDialog(parent), state_(state), record_(record) {
  setObjectName(QStringLiteral("ErfassungForm"));
  setWindowTitle(QStringLiteral("Surva - Fragebogen zur Patientenzufriedenheit"));
  setFont(formFont());
  setFixedSize(735, 570);
  buildHeader();
  BitBtn_Neu->setVisible(state_.ZentralVersion);
  Initialisieren();
  growToFitCaptions(this);
}

void TErfassungForm::buildHeader() {
  BitBtn_Exit = makeButton(this, "BitBtn_Exit", QStringLiteral("Schlie\u00dfen"), 8, 8, 75, 25);
  BitBtn_Edit = makeButton(this, "BitBtn_Edit", QStringLiteral("Bearbeiten"), 96, 8, 75, 25);
  BitBtn_Neu = makeButton(this, "BitBtn_Neu", QStringLiteral("Neuanlage"), 184, 8, 75, 25);
  BitBtn_cancel = makeButton(this, "BitBtn_cancel", QStringLiteral("Verwerfen"), 272, 8, 75, 25);
  BitBtn_save = makeButton(this, "BitBtn_save", QStringLiteral("Speichern"), 360, 8, 75, 25);
  BitBtn_cancel->hide();
  BitBtn_save->hide();
  // No default button: Enter in the date field must not close or save the form.
  for (QPushButton* button : {BitBtn_Exit, BitBtn_Edit, BitBtn_Neu, BitBtn_cancel, BitBtn_save}) {
    button->setAutoDefault(false);
  }

  PanelSurva = new QFrame(this);
  PanelSurva->setObjectName(QStringLiteral("PanelSurva"));
  PanelSurva->setGeometry(3, 44, 730, 28);
  PanelSurva->setEnabled(false);
  auto label = [](QWidget* parent, const QString& text, int left) {
    auto* l = new QLabel(text, parent);
    l->move(left, 7);
    return l;
  };
  label(PanelSurva, QStringLiteral("ID: "), 8);
  LabelID = label(PanelSurva, QString(), 30);
  LabelID->setObjectName(QStringLiteral("LabelID"));
  LabelID->setMinimumWidth(60);
  label(PanelSurva, QStringLiteral("Erfassungsdatum: "), 110);
  LabelEDATUM = label(PanelSurva, QString(), 215);
  LabelEDATUM->setObjectName(QStringLiteral("LabelEDATUM"));
  LabelEDATUM->setMinimumWidth(80);
  label(PanelSurva, QStringLiteral("Ausf\u00fclldatum des Klienten:"), 330);
  DBedit_ADATUM = new QLineEdit(PanelSurva);
  DBedit_ADATUM->setObjectName(QStringLiteral("DBedit_ADATUM"));
  DBedit_ADATUM->setGeometry(490, 3, 97, 21);
  DBedit_ADATUM->setMaxLength(10);
  DBedit_ADATUM->installEventFilter(this);

  auto* wertung = new QFrame(this);
  wertung->setObjectName(QStringLiteral("PanelWertung"));
  wertung->setGeometry(3, 72, 730, 40);
  auto* hint = new QLabel(QStringLiteral("Bewerten Sie die Themen bitte nach folgenden Stufen"), wertung);
  hint->setGeometry(8, 4, 290, 32);
  hint->setWordWrap(true);
  for (const ColumnHead& head : kColumnHeads) {
    auto* frame = new QLabel(QString::fromUtf8(head.text), wertung);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setAlignment(Qt::AlignCenter);
    frame->setWordWrap(true);
    frame->setGeometry(head.left, 2, 62, 36);
  }

  questions_ = makeEntryArea(this, ScrollBox1, QRect(8, 110, 717, 455));

  connect(BitBtn_Exit, &QPushButton::clicked, this, &QDialog::close);
  connect(BitBtn_Edit, &QPushButton::clicked, this, [this] { BitBtn_EditClick(); });
  connect(BitBtn_Neu, &QPushButton::clicked, this,
          [this] { runGuarded(state_.prompter, [this] { BitBtn_NeuClick(); }); });
  connect(BitBtn_save, &QPushButton::clicked, this, [this] { runGuarded(state_.prompter, [this] { BtnSpeichernClick(); }); });
  connect(BitBtn_cancel, &QPushButton::clicked, this, [this] { BitBtn_cancelClick(); });
}

int TErfassungForm::titleLines(const std::string& title, int width) const {
  QFontMetrics metrics(formFont(true));
  QRect bounds = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, qt(title));
  return std::max(1, bounds.height() / std::max(1, metrics.lineSpacing()));
}

void TErfassungForm::Initialisieren() {
  Questionnaire questionnaire = state_.questionnaire();
  slFRAGEN = questionnaire.entries();
  int tabCounter = 0;
  for (const std::string& id : slFRAGEN) {
    if (!questionnaire.visible(id)) continue;
    buildEntry(id, tabCounter);
  }
}

void TErfassungForm::buildEntry(const std::string& id, int& tabCounter) {
  Questionnaire questionnaire = state_.questionnaire();
  bool question = Questionnaire::isQuestion(id);
  bool memoQuestion = questionnaire.isMemo(id);
  QWidget* entryPanel = panel(id);
  if (!entryPanel) {
    ++tabCounter;
    entryPanel = new QFrame(questions_);
    entryPanel->setObjectName(QStringLiteral("Panel") + qt(id));
    setPanelColour(entryPanel, question                             ? buttonFaceColour()
                               : questionnaire.isPartHeading(id) ? kPartHeadingColour
                                                                 : kHeadingColour);
    // The label shows the user's title where there is one: the panel must
    // hold that, not the questionnaire's own, shorter or longer.
    int lines = titleLines(questionnaire.shownTitle(id), question ? 260 : 360);
    int height = lines > 3 ? 61 : lines == 3 ? 49 : lines == 2 ? 37 : 25;
    // Past four lines the panel grows by a line each, so no title is cut.
    if (lines > 4) height += (lines - 4) * QFontMetrics(formFont(true)).lineSpacing();
    // A free-text panel is 60 high for its field, and higher when its title
    // needs more: a title cut there would run into the next question's.
    if (memoQuestion) height = std::max(60, height);
    if (!question) height += 5;
    // Panels stack from the top over the scroll box's whole width, as wide as
    // a rating row with "nicht zutreffend" needs.
    entryPanel->setMinimumWidth(633);
    entryPanel->setFixedHeight(height);
    entryPanel->setEnabled(false);
    questions_->layout()->addWidget(entryPanel);
  }
  if (!findNamedChild<QLabel>(entryPanel, QStringLiteral("Label") + qt(id))) {
    auto* label = new QLabel(qt(questionnaire.shownTitle(id)), entryPanel);
    label->setObjectName(QStringLiteral("Label") + qt(id));
    label->setWordWrap(true);
    label->setFont(formFont(true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (question) {
      label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128);"));
      label->setGeometry(33, 1, 260, entryPanel->height() - 2);
    } else {
      label->setStyleSheet(QStringLiteral("color: black;"));  // a heading is never greyed
      label->setGeometry(13, 1, 360, entryPanel->height() - 2);
    }
  }
  if (!question) return;
  if (!memoQuestion && !ratingGroup(id)) {
    int items = questionnaire.highestRating(id) + 1;
    auto* group = new RatingGroup(items, kRatingColumn, 20, entryPanel);
    group->setObjectName(QStringLiteral("DBRadio") + qt(id));
    group->setGeometry(kRatingLeft, 2, items == 6 ? 420 : 350, 20);
    for (QRadioButton* button : group->buttons()) button->installEventFilter(this);
  } else if (memoQuestion && !memo(id)) {
    auto* text = new QPlainTextEdit(entryPanel);
    text->setObjectName(QStringLiteral("DBMemo") + qt(id));
    text->setGeometry(kRatingLeft, 4, 380, 50);
    text->setTabChangesFocus(true);
    text->installEventFilter(this);
    connect(text, &QPlainTextEdit::textChanged, text, [text] {
      QString content = text->toPlainText();
      if (content.size() > kMemoMaxLength) {
        text->setPlainText(content.left(kMemoMaxLength));
        text->moveCursor(QTextCursor::End);
      }
    });
  }
}

QWidget* TErfassungForm::panel(const std::string& id) const {
  return findNamedChild<QFrame>(questions_, QStringLiteral("Panel") + qt(id));
}

RatingGroup* TErfassungForm::ratingGroup(const std::string& id) const {
  return findNamedChild<RatingGroup>(questions_, QStringLiteral("DBRadio") + qt(id));
}

QPlainTextEdit* TErfassungForm::memo(const std::string& id) const {
  return findNamedChild<QPlainTextEdit>(questions_, QStringLiteral("DBMemo") + qt(id));
}

void TErfassungForm::prepare(bool NEU, int32_t intID) {
  NewRecord = NEU;
  NewRecCancel = false;
  intNummer = intID;
  ScrollBox1->ensureVisible(0, 0);
  QString dateText;
  if (NEU) {
    resetAnswers();
    dateText = DateEdit::format(DateEdit::today());
    DBedit_ADATUM->clear();
  } else {
    // The chosen record's answers, not those of the record shown before.
    loadAnswers();
    dateText = qt(record_.value("EDATUM"));
  }
  LabelID->setText(QString::number(intNummer));
  LabelEDATUM->setText(dateText);
}

void TErfassungForm::Starten(bool NEU, int32_t intID) {
  prepare(NEU, intID);
  exec();
}

void TErfassungForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (NewRecord) {
    BitBtn_Edit->click();
  } else {
    BitBtn_Edit->setFocus();
  }
}

void TErfassungForm::showEditing(bool editing) {
  BitBtn_Exit->setEnabled(!editing);
  BitBtn_Neu->setVisible(!editing && state_.ZentralVersion);
  BitBtn_Edit->setVisible(!editing);
  BitBtn_cancel->setVisible(editing);
  BitBtn_save->setVisible(editing);
}

// The first entry (a heading) keeps its panel as built: start, edit, save
// and discard walk the list from its second entry.
void TErfassungForm::enableEntries(bool enabled) {
  for (size_t i = 1; i < slFRAGEN.size(); ++i) {
    if (QWidget* p = panel(slFRAGEN[i])) p->setEnabled(enabled);
  }
  PanelSurva->setEnabled(enabled);
}

void TErfassungForm::resetAnswers() {
  loadedAnswers_.clear();
  for (size_t i = 1; i < slFRAGEN.size(); ++i) {
    if (RatingGroup* group = ratingGroup(slFRAGEN[i])) group->setItemIndex(0);
    if (QPlainTextEdit* text = memo(slFRAGEN[i])) text->clear();
  }
}

void TErfassungForm::loadAnswers() {
  loadedAnswers_.clear();
  for (const std::string& id : slFRAGEN) {
    if (RatingGroup* group = ratingGroup(id)) {
      group->setValue(qt(record_.value(id)));
      loadedAnswers_[id] = group->value();
    }
    if (QPlainTextEdit* text = memo(id)) {
      text->setPlainText(QString::fromStdString(record_.typedText(id)));
      loadedAnswers_[id] = text->toPlainText();
    }
  }
  DBedit_ADATUM->setText(qt(record_.value("ADATUM")));
  loadedAnswers_["ADATUM"] = DBedit_ADATUM->text().trimmed();
}

// A change stores only the answers the user changed: what the form shows
// of a stored answer is not always the answer itself (line breaks of
// another program's text, a rating the settings no longer offer), and a
// save must not change what the user left alone. A new questionnaire
// stores every answer.
void TErfassungForm::storeAnswers() {
  auto changed = [this](const std::string& id, const QString& shown) {
    auto loaded = loadedAnswers_.find(id);
    return loaded == loadedAnswers_.end() || loaded->second != shown;
  };
  for (const std::string& id : slFRAGEN) {
    if (RatingGroup* group = ratingGroup(id); group && changed(id, group->value())) {
      record_.setValue(id, ansi(group->value()));
    }
    if (QPlainTextEdit* text = memo(id); text && changed(id, text->toPlainText())) {
      record_.setTypedText(id, text->toPlainText().toStdString());
    }
  }
  if (const QString date = DBedit_ADATUM->text().trimmed(); changed("ADATUM", date)) {
    record_.setValue("ADATUM", ansi(date));
  }
}

// Free text the store would keep only with '?' for letters its code page
// lacks is stored so only when the user agrees, told which answers; No
// goes back to the first of them, nothing stored.
bool TErfassungForm::typedTextStorable() {
  if (record_.keepsEveryLetter()) return true;
  const Questionnaire questionnaire = state_.questionnaire();
  std::string lines;
  QPlainTextEdit* first = nullptr;
  for (const std::string& id : slFRAGEN) {
    QPlainTextEdit* text = memo(id);
    if (!text) continue;
    if (const size_t lacked = charactersCp1252Lacks(text->toPlainText().toStdString()); lacked > 0) {
      lines += "\r\n- " + answerWithCharactersLacked(questionnaire, id, lacked);
      if (!first) first = text;
    }
  }
  if (!first) return true;
  if (state_.prompter.ask(MessageKind::Question, "",
                          "Der Fragebogen kann nicht unver\xE4ndert gespeichert werden:" + lines +
                              "\r\nWollen Sie ihn trotzdem so speichern? Mit \"Nein\" k\xF6nnen Sie die Antwort "
                              "\xE4ndern.",
                          DefaultButton::No)) {
    return true;
  }
  first->setFocus();
  return false;
}

void TErfassungForm::BitBtn_EditClick() {
  CaptureRecord::Begun begun = CaptureRecord::Begun::Gone;
  if (!runGuarded(state_.prompter, [&] { begun = record_.begin(NewRecord || NewRecCancel, intNummer); })) return;
  switch (begun) {
    case CaptureRecord::Begun::New:
      resetAnswers();
      DBedit_ADATUM->clear();
      break;
    case CaptureRecord::Begun::Change:
      loadAnswers();
      break;
    case CaptureRecord::Begun::Gone:
      if (!captureShownAnswersAsNew()) return;
      break;
  }
  showEditing(true);
  enableEntries(true);
  if (RatingGroup* first = ratingGroup("F010101")) first->focusSelection();
}

// The questionnaire shown was deleted at another workstation after it was
// chosen: the answers on the form may be all that is left of it. The user
// may capture them as a new questionnaire, which is stored under the next
// free identifier; otherwise the form just goes on showing them.
bool TErfassungForm::captureShownAnswersAsNew() {
  if (!state_.prompter.ask(MessageKind::Question, "",
                           "Der Fragebogen " + std::to_string(intNummer) +
                               " wurde inzwischen an einem anderen Arbeitsplatz gel\xF6scht und kann nicht mehr "
                               "ge\xE4ndert werden.\r\nWollen Sie die angezeigten Antworten als neuen Fragebogen "
                               "erfassen?")) {
    return false;
  }
  return runGuarded(state_.prompter, [this] {
    const int32_t next = record_.highestId() + 1;
    record_.begin(true, next);
    loadedAnswers_.clear();  // every answer shown goes into the new questionnaire
    NewRecord = true;
    intNummer = next;
    LabelID->setText(QString::number(intNummer));
    LabelEDATUM->setText(DateEdit::format(DateEdit::today()));
  });
}

void TErfassungForm::BitBtn_NeuClick() {
  // After a change the form's number is that of the changed record: counting
  // on from it would reuse an identifier that is taken. A table that cannot
  // be read leaves the form as it was.
  intNummer = std::max(intNummer, record_.highestId()) + 1;
  NewRecord = true;
  LabelID->setText(QString::number(intNummer));
  BitBtn_Edit->click();
}

void TErfassungForm::BtnSpeichernClick() {
  if (!typedTextStorable()) return;
  storeAnswers();
  // A new questionnaire's identifier is the one it was stored under: another
  // workstation may have stored the one shown meanwhile.
  if (int32_t stored = record_.post(); stored > 0) {
    intNummer = stored;
    LabelID->setText(QString::number(intNummer));
  }
  NewRecord = false;
  NewRecCancel = false;
  showEditing(false);
  enableEntries(false);
  BitBtn_Exit->setFocus();
}

void TErfassungForm::BitBtn_cancelClick() {
  // Tab from the last answer reaches "Verwerfen": a second Enter there must
  // not throw away everything typed.
  if (!state_.prompter.ask(MessageKind::Question, "", "Wollen Sie die Eingabe tats\xE4" "chlich abbrechen ?",
                           DefaultButton::No)) {
    return;
  }
  showEditing(false);
  runGuarded(state_.prompter, [this] {
    record_.cancel();
    loadAnswers();
  });
  if (state_.ZentralVersion && NewRecord) NewRecCancel = true;
  enableEntries(false);
  BitBtn_Exit->setFocus();
  if (NewRecCancel) close();
}

void TErfassungForm::reject() {
  if (!BitBtn_Exit->isEnabled()) {
    state_.prompter.inform(MessageKind::Information, "", "Bitte beenden Sie zuerst die Eingabe.");
    BitBtn_save->setFocus();
    return;
  }
  QDialog::reject();
}

void TErfassungForm::DBedit_ADATUMExit() {
  QString text = DBedit_ADATUM->text();
  if (text.trimmed().isEmpty() || DateEdit::parse(text)) return;
  checkingDate_ = true;  // the message box takes the focus: no second check for that
  state_.prompter.inform(MessageKind::Warning, "",
                         "Das eingegebene Datum ist ung\xFCltig. \xDC" "berpr\xFC" "fen Sie die Eingabe.");
  checkingDate_ = false;
  QTimer::singleShot(0, DBedit_ADATUM, [edit = DBedit_ADATUM] { edit->setFocus(); });
}

bool TErfassungForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBedit_ADATUM && event->type() == QEvent::FocusOut && !checkingDate_) {
    DBedit_ADATUMExit();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) {
    // The keypad's 5 without NumLock moves on from a free-text answer.
    if (key->key() == Qt::Key_Clear) advanceFrom(text->objectName());
    return false;
  }
  auto* group = widget ? qobject_cast<RatingGroup*>(widget->parentWidget()) : nullptr;
  if (!group || key->key() < Qt::Key_0 || key->key() > Qt::Key_5) return false;
  ratingKey(group, key->key() - Qt::Key_0);
  return false;  // the key still reaches the focused button
}

void TErfassungForm::ratingKey(RatingGroup* group, int item) {
  if (item >= group->itemCount()) return;
  group->setItemIndex(item);
  advanceFrom(group->objectName());
}

void TErfassungForm::advanceFrom(const QString& controlName) {
  std::string id = ansi(controlName.right(7));
  auto at = std::find(slFRAGEN.begin(), slFRAGEN.end(), id);
  if (at == slFRAGEN.end()) return;
  for (auto next = at + 1; next != slFRAGEN.end(); ++next) {
    if (!Questionnaire::isQuestion(*next)) continue;
    if (RatingGroup* group = ratingGroup(*next)) {
      if (group->itemIndex() < 0) group->setItemIndex(0);
      group->focusSelection();
      return;
    }
    if (QPlainTextEdit* text = memo(*next)) {
      text->setFocus();
      return;
    }
  }
}

}  // namespace surva

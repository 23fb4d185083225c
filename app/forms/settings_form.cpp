/*
 * Shows the question settings that the program configuration lets the user adjust and writes the
 * user's edits back to the user configuration. StarteIntern rereads that file and adds one panel
 * per adjustable question. The form opens read-only: "Bearbeiten" enables the entries, and
 * "Verwerfen" sets every control back from the settings held in the shared state. A save first
 * asks about titles the file cannot keep. It then merges only the changed values into the file
 * under its lock, takes the file as written into the state and leaves editing. Controls are found
 * again by object name: a prefix joined to the question's identifier.
 */
#include "forms/settings_form.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>

#include <algorithm>

#include "config/cp1252_fit.h"
#include "config/shared_ini_update.h"
#include "forms/caption_fit.h"
#include "forms/form_style.h"
#include "forms/guarded.h"
#include "ui/user_error.h"
#include "widgets/qt_text.h"

namespace surva {
namespace {

// A save holds the settings' lock for as long as reading and writing one
// small file takes; waiting longer helps nobody.
constexpr uint32_t kSettingsLockWaitSeconds = 5;

// Shown when StarteIntern cannot reread the user configuration.
const char kSettingsNotRead[] =
    "Die Einstellungen k\xF6nnen nicht gelesen werden.\r\n"
    "Pr\xFC" "fen Sie, ob der Programmordner erreichbar ist, und versuchen Sie es noch einmal.";
// Shown when a save cannot read or write the file; the user's changes stay on the form.
const char kSettingsNotStored[] =
    "Die Einstellungen konnten nicht gespeichert werden.\r\n"
    "Pr\xFC" "fen Sie, ob der Programmordner erreichbar ist und Sie dort schreiben d\xFCrfen, und versuchen Sie es "
    "noch einmal.";
// Shown when the shared update returns nothing, which the save treats as the lock being held
// elsewhere past the wait.
const char kSettingsBusy[] =
    "Die Einstellungen k\xF6nnen im Moment nicht gespeichert werden, weil sie gerade an einem anderen Arbeitsplatz "
    "gespeichert werden.\r\nVersuchen Sie es in einem Augenblick noch einmal.";

}  // namespace

// Lays out the fixed-size form: four buttons along the top, a title strip and the scrolling entry
// area, which StarteIntern fills later.
TEinstellungenForm::TEinstellungenForm(SurvaState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName(QStringLiteral("EinstellungenForm"));
  setWindowTitle(QStringLiteral("Surva Einstellungen"));
  setFont(formFont());
  setFixedSize(613, 587);
  BitBtn_Exit = makeButton(this, "BitBtn_Exit", QStringLiteral("Schlie\u00dfen"), 8, 1, 75, 25);
  BitBtn_Edit = makeButton(this, "BitBtn_Edit", QStringLiteral("Bearbeiten"), 96, 1, 75, 25);
  BitBtn_cancel = makeButton(this, "BitBtn_cancel", QStringLiteral("Verwerfen"), 186, 1, 75, 25);
  BitBtn_save = makeButton(this, "BitBtn_save", QStringLiteral("Speichern"), 274, 1, 75, 25);
  // "Verwerfen" and "Speichern" appear only while editing; showButtons switches them.
  BitBtn_cancel->hide();
  BitBtn_save->hide();

  auto* panel1 = new QFrame(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  panel1->setFrameShape(QFrame::Panel);
  panel1->setGeometry(8, 30, 595, 25);
  auto* labelSurva = new QLabel(QStringLiteral("Surva - Einstellungen"), panel1);
  labelSurva->setObjectName(QStringLiteral("LabelSurva"));
  labelSurva->setFont(formFont(true));
  labelSurva->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
  labelSurva->move(8, 5);

  entries_ = makeEntryArea(this, ScrollBox1, QRect(8, 56, 595, 521));
  // While showing, the entries cannot be changed but can be scrolled.
  entries_->setEnabled(false);

  // "Schließen" closes through reject, like Escape and the window's close button, so all three are
  // refused while an edit is open.
  connect(BitBtn_Exit, &QPushButton::clicked, this, &QDialog::close);
  connect(BitBtn_Edit, &QPushButton::clicked, this, [this] { BitBtn_EditClick(); });
  connect(BitBtn_cancel, &QPushButton::clicked, this, [this] { BitBtn_cancelClick(); });
  // Only the save runs guarded. A UserError or other failure it throws becomes a message, and the
  // form stays as it was, still in editing mode, so the changes are not lost.
  connect(BitBtn_save, &QPushButton::clicked, this,
          [this] { runGuarded(state_.prompter, [this] { BitBtn_saveClick(); }); });
  // Called again at the end of StarteIntern, once the panels' labels and boxes exist.
  growToFitCaptions(this);
}

template <typename T>
T* TEinstellungenForm::control(const char* prefix, const std::string& id) const {
  // Builds the object name from the prefix and the identifier, so "CBSichtbar" and F020101 give
  // CBSichtbarF020101. A null result means the entry has no such control, and every caller checks
  // for it.
  return findNamedChild<T>(entries_, QString::fromLatin1(prefix) + qt(id));
}

// These three readers answer from a questionnaire built from the state's two configuration files.
// Their values are what the controls are filled with, reset to and compared against.
bool TEinstellungenForm::IstZutreffend(const std::string& id) const {
  return state_.questionnaire().userTicksNotApplicable(id);
}

bool TEinstellungenForm::IstSichtbar(const std::string& id) const { return state_.questionnaire().userTicksVisible(id); }

std::string TEinstellungenForm::LeseFrage(const std::string& id) const { return state_.questionnaire().shownTitle(id); }

void TEinstellungenForm::StarteIntern() {
  // The settings as they are stored now, which another workstation may have
  // changed since this one started: they are what the form shows, and what
  // a save compares with to find what the user changed.
  explainFailure(kSettingsNotRead, [this] {
    // The state's copy is replaced only when the read succeeds. A failure ends StarteIntern with
    // the not-read message before any panel is built.
    state_.UserINI = TOSLini::CreateFromFile(state_.UserINI.FileName(), state_.settings.password);
  });
  // Built after the reread, so titles and ticks reflect the file as it is now.
  Questionnaire questionnaire = state_.questionnaire();
  slFRAGEN = questionnaire.entries();
  int tabCounter = 0;
  // Starts at the second entry, so the list's first entry never gets a panel. An entry with none
  // of the three user permissions is skipped and gets no panel at all.
  for (size_t i = 1; i < slFRAGEN.size(); ++i) {
    const std::string& id = slFRAGEN[i];
    bool retitle = questionnaire.userMayRetitle(id);
    bool hide = questionnaire.userMayHide(id);
    bool notApplicable = questionnaire.userMayChooseNotApplicable(id);
    if (!retitle && !hide && !notApplicable) continue;
    // The boxes' vertical shift: 6 when no title edit sits above them, 25 when one does.
    int offset = 6;
    auto* panel = control<QFrame>("Panel", id);
    // A panel left from an earlier StarteIntern is reused, and each control below is created only
    // when it is missing, so a second call adds nothing twice and does not refill existing
    // controls.
    if (!panel) {
      ++tabCounter;
      panel = new QFrame(entries_);
      panel->setObjectName(QStringLiteral("Panel") + qt(id));
      // A panel with only a title edit gets 50. A title edit with either box gets 75, as F010101
      // does in the tests. Boxes alone get 50, as F020101 does.
      panel->setFixedHeight((!hide && !notApplicable) ? 50 : (retitle ? 75 : 50));
      entries_->layout()->addWidget(panel);
    }
    // A title that needs more than the label's one line pushes the controls
    // below it down, and its panel grows by as much.
    int titleExtra = 0;
    if (!control<QLabel>("Label", id)) {
      auto* label = new QLabel(qt(questionnaire.title(id)), panel);
      label->setObjectName(QStringLiteral("Label") + qt(id));
      label->setWordWrap(true);
      label->setFont(formFont(true));
      label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128);"));
      label->setGeometry(10, 5, 500, 13);
      // The extra height is what the wrapped title needs beyond the 13 pixels of one line. For
      // example, a title needing 39 at width 500 gives 26, which the label, the panel and every
      // control below take on. Only a newly made label is measured.
      titleExtra = std::max(0, label->heightForWidth(label->width()) - label->height());
      label->setFixedHeight(label->height() + titleExtra);
      panel->setFixedHeight(panel->height() + titleExtra);
    }
    if (retitle && !control<QLineEdit>("Edit", id)) {
      offset = 25;
      // Filled with the title as currently shown, which may be the user's own rather than the
      // questionnaire's.
      auto* edit = new QLineEdit(qt(LeseFrage(id)), panel);
      edit->setObjectName(QStringLiteral("Edit") + qt(id));
      edit->setGeometry(10, 25 + titleExtra, 560, 21);
    }
    if (notApplicable && !control<QCheckBox>("CBZutreffend", id)) {
      auto* box = new QCheckBox(QStringLiteral("\"nicht zutreffend\" als Antwortm\u00f6glichkeit erlauben"), panel);
      box->setObjectName(QStringLiteral("CBZutreffend") + qt(id));
      // With a title edit the boxes sit at 25 + 25 = 50, without one at 6 + 25 = 31, each plus the
      // title's extra height. This box sits to the right of the visibility box, on the same line.
      box->setGeometry(150, offset + 25 + titleExtra, 260, 17);
      box->setChecked(IstZutreffend(id));
    }
    if (hide && !control<QCheckBox>("CBSichtbar", id)) {
      auto* box = new QCheckBox(QStringLiteral("Frage Sichtbar"), panel);
      box->setObjectName(QStringLiteral("CBSichtbar") + qt(id));
      box->setGeometry(10, offset + 25 + titleExtra, 120, 17);
      box->setChecked(IstSichtbar(id));
    }
  }
  growToFitCaptions(this);
}

// One flag switches the whole form. While editing, "Schließen" is disabled, which reject reads as
// the sign of an open edit; the entries take input, and only "Verwerfen" and "Speichern" show.
void TEinstellungenForm::showButtons(bool editing) {
  BitBtn_Exit->setEnabled(!editing);
  BitBtn_cancel->setVisible(editing);
  BitBtn_save->setVisible(editing);
  BitBtn_Edit->setVisible(!editing);
  entries_->setEnabled(editing);
}

void TEinstellungenForm::BitBtn_EditClick() { showButtons(true); }

// Also ends a successful save: each control is set back from the state, which by then holds the
// file as written, so the form shows what is stored now, including values saved elsewhere.
void TEinstellungenForm::BitBtn_cancelClick() {
  showButtons(false);
  for (size_t i = 1; i < slFRAGEN.size(); ++i) {
    const std::string& id = slFRAGEN[i];
    if (auto* edit = control<QLineEdit>("Edit", id)) edit->setText(qt(LeseFrage(id)));
    if (auto* box = control<QCheckBox>("CBSichtbar", id)) box->setChecked(IstSichtbar(id));
    if (auto* box = control<QCheckBox>("CBZutreffend", id)) box->setChecked(IstZutreffend(id));
  }
}

// Only what the user changed on this form is written, over the file as it
// is now: another workstation may have saved settings since this one read
// them, and writing back the whole copy read earlier would undo them.
std::vector<IniChange> TEinstellungenForm::changedSettings() const {
  std::vector<IniChange> changes;
  for (size_t i = 1; i < slFRAGEN.size(); ++i) {
    const std::string& id = slFRAGEN[i];
    // A title is compared after ansi conversion, as it would be written; a title that is equal
    // there yields no change.
    if (auto* edit = control<QLineEdit>("Edit", id); edit && ansi(edit->text()) != LeseFrage(id)) {
      changes.push_back({id, "Titel", ansi(edit->text())});
    }
    if (auto* box = control<QCheckBox>("CBSichtbar", id); box && box->isChecked() != IstSichtbar(id)) {
      // A box becomes "1" or "0", and only when it differs from the stored value.
      changes.push_back({id, "SICHTBAR", box->isChecked() ? "1" : "0"});
    }
    if (auto* box = control<QCheckBox>("CBZutreffend", id); box && box->isChecked() != IstZutreffend(id)) {
      changes.push_back({id, "Zutreffend", box->isChecked() ? "1" : "0"});
    }
  }
  return changes;
}

// survau.conf keeps its lines in cp1252: a changed title with letters it
// lacks would be written with '?' for them. That happens only when the user
// agrees, told which titles; No goes back to the first, nothing written.
bool TEinstellungenForm::titlesStorable() {
  // Looks only at changed titles that have an edit. In the tests, "Empfang (Łódź-Test)" gives a
  // count of 2, for Ł and ź, while ó is kept.
  const Questionnaire questionnaire = state_.questionnaire();
  std::string lines;
  QLineEdit* first = nullptr;
  for (const IniChange& change : changedSettings()) {
    auto* edit = control<QLineEdit>("Edit", change.section);
    if (!edit || change.ident != "Titel") continue;
    const size_t lacked = charactersCp1252Lacks(edit->text().toStdString(), change.value);
    if (lacked == 0) continue;
    // One line per such title, naming the question by identifier and questionnaire title, with
    // singular or plural wording chosen by the count.
    lines += "\r\n- Der Titel der Frage " + change.section + " (" + questionnaire.title(change.section) + ") enth\xE4lt " +
             std::to_string(lacked) +
             (lacked == 1 ? " Zeichen, das die Einstellungsdatei nicht speichern kann: Es wird"
                          : " Zeichen, die die Einstellungsdatei nicht speichern kann: Sie werden") +
             " als \"?\" gespeichert.";
    if (!first) first = edit;
  }
  // No title would lose letters, so the save goes ahead without a question.
  if (!first) return true;
  // The default button is No, so Enter alone never agrees to the replacement.
  if (state_.prompter.ask(MessageKind::Question, "",
                          "Die Einstellungen k\xF6nnen nicht unver\xE4ndert gespeichert werden:" + lines +
                              "\r\nWollen Sie trotzdem so speichern? Mit \"Nein\" k\xF6nnen Sie den Titel \xE4ndern.",
                          DefaultButton::No)) {
    return true;
  }
  // On No, the first title that would lose letters gets the focus; nothing is written and the form
  // stays in editing.
  first->setFocus();
  return false;
}

void TEinstellungenForm::BitBtn_saveClick() {
  if (!titlesStorable()) return;
  // The changes are computed again against the current state and handed over with the lock wait. A
  // read or write failure comes back with the not-stored message through the guard set up in the
  // constructor.
  std::optional<TOSLini> saved = explainFailure(kSettingsNotStored, [this] {
    return updateSharedIni(state_.UserINI.FileName(), state_.settings.password, changedSettings(),
                           kSettingsLockWaitSeconds);
  });
  // Nothing was written: the form stays open for editing with the user's
  // changes, for another try.
  if (!saved) throw UserError(kSettingsBusy);
  // The returned settings replace the state's copy, so the next comparison starts from the file as
  // written.
  state_.UserINI = std::move(*saved);
  BitBtn_cancelClick();
  state_.prompter.inform(MessageKind::Information, "",
                         "Um die Einstellungen zu \xFC" "bernehmen muss das Programm neu gestartet werden.");
}

// Reads "Schließen"'s enabled state, which showButtons keeps, as the sign that no edit is open.
void TEinstellungenForm::reject() {
  if (!BitBtn_Exit->isEnabled()) {
    state_.prompter.inform(MessageKind::Information, "", "Bitte beenden Sie zuerst die Eingabe.");
    return;
  }
  QDialog::reject();
}

// "Bearbeiten" gets the focus on every show, so the first Enter starts editing.
void TEinstellungenForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  BitBtn_Edit->setFocus();
}

}  // namespace surva

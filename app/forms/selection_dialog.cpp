/*
 * Lists every stored questionnaire in a grid and lets the user pick one, leaving the table on the
 * chosen record for the caller. QuestionnaireRows reads the ID and both dates of each record once,
 * at construction, together with its record number. TAuswahlform keeps the grid's marked row and
 * the table's current record in step both ways: marking a row moves the table, a search by ID
 * moves the table and then the mark. followingTable_ stops the dialog's own selection changes from
 * moving the table back, and searchMissed_ records whether the table stands on a found
 * questionnaire, which accepting requires.
 */
#include "forms/selection_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QRegularExpressionValidator>

#include "forms/caption_fit.h"
#include "forms/form_style.h"
#include "forms/guarded.h"
#include "widgets/qt_text.h"

namespace surva {

QuestionnaireRows::QuestionnaireRows(SurveyTable& table, QObject* parent) : QAbstractTableModel(parent) {
  // On a closed table the model stays empty.
  if (!table.Active()) return;
  // The loop below walks the table, so the current record is remembered and restored afterwards.
  const int32_t current = table.RecNo();
  for (table.First(); !table.Eof(); table.Next()) {
    rows_.push_back({table.RecNo(), qt(table.FieldText("ID")), qt(table.FieldText("ADATUM")),
                     qt(table.FieldText("EDATUM"))});
  }
  // A record number of 0 or less is not restored, and the table stays where the loop ended.
  if (current > 0) table.Go(current);
}

QVariant QuestionnaireRows::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const Row& row = rows_.at(size_t(index.row()));
  // Column 0 shows the ID, column 1 ADATUM and column 2 EDATUM, matching the titles in headerData.
  return index.column() == 0 ? row.id : index.column() == 1 ? row.filledIn : row.captured;
}

QVariant QuestionnaireRows::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  static const QString titles[] = {QStringLiteral("ID"), QStringLiteral("Ausf\u00fclldatum"),
                                   QStringLiteral("Erfassungsdatum")};
  return titles[section];
}

// A linear search over the rows; -1 when the record is not listed.
int QuestionnaireRows::rowOf(int32_t recNo) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].recNo == recNo) return int(i);
  }
  return -1;
}

TAuswahlform::TAuswahlform(SurveyTable& table, Prompter& prompter, QWidget* parent)
    : QDialog(parent), table_(table), prompter_(prompter) {
  setObjectName(QStringLiteral("Auswahlform"));
  setWindowTitle(QStringLiteral("Surva - Datenauswahl"));
  setFont(formFont());
  setFixedSize(550, 383);
  auto* label = new QLabel(QStringLiteral("Suche ID:"), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->move(8, 11);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(70, 8, 121, 21);
  // Searched IDs have at most six digits.
  Edit1->setMaxLength(6);
  // Digits only, typed or pasted; backspace stays free.
  Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit1));
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(1, 38, 545, 295);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setTabKeyNavigation(false);
  rows_ = new QuestionnaireRows(table_, this);
  DBGrid1->setModel(rows_);
  DBGrid1->setColumnWidth(0, 85);
  DBGrid1->setColumnWidth(1, 129);
  DBGrid1->setColumnWidth(2, 131);
  // Marks the row of the record the table already stands on, before the selection signal is
  // connected, so this first mark does not move the table.
  followTable();
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // Ignored while followTable or Edit1Change set the selection themselves.
            if (!current.isValid() || followingTable_) return;
            // Only a successful move clears searchMissed_; a failed Go leaves it as it was and the
            // error is shown.
            if (runGuarded(prompter_, [&] { table_.Go(rows_->recNo(current.row())); })) searchMissed_ = false;
          });
  Button1 = makeButton(this, "Button1", QStringLiteral("Fragebogen ausw\u00e4hlen"), 89, 339, 153, 25);
  Button2 = makeButton(this, "Button2", QStringLiteral("Abbrechen"), 273, 339, 153, 25);

  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { Edit1Change(text); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { gridDoubleClick(index); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  growToFitCaptions(this);
}

void TAuswahlform::Edit1Change(const QString& text) {
  bool found = false;
  if (text.isEmpty()) {
    // No search any more: the record the table stands on, where the grid lists it.
    found = !searchMissed_ || rows_->rowOf(table_.RecNo()) >= 0;
  } else {
    // The uppercased text is passed to Seek; if Seek throws, found stays false and the error is
    // shown.
    runGuarded(prompter_, [&] { found = table_.Seek(ansi(text.toUpper())); });
  }
  searchMissed_ = !found;
  if (found) {
    followTable();
    return;
  }
  // The search stopped on some other record, or past the last: no row is
  // marked, so that none looks found, and a click on any row picks it.
  followingTable_ = true;
  DBGrid1->selectionModel()->clear();
  followingTable_ = false;
}

void TAuswahlform::Button1Click() {
  // Accepting requires a found record; the message differs between an empty search field and an ID
  // that was not found.
  if (searchMissed_) {
    prompter_.inform(MessageKind::Information, "",
                     Edit1->text().isEmpty()
                         ? std::string("W\xE4hlen Sie den Fragebogen in der Liste aus.")
                         : "Einen Fragebogen mit der ID " + ansi(Edit1->text()) +
                               " gibt es nicht.\r\nGeben Sie eine andere ID ein oder w\xE4hlen Sie den Fragebogen in "
                               "der Liste aus.");
    Edit1->setFocus();
    Edit1->selectAll();
    return;
  }
  accept();
}

// The row clicked is the one chosen, also when it was marked already.
void TAuswahlform::gridDoubleClick(const QModelIndex& index) {
  if (!index.isValid()) return;
  // On a failed move the dialog stays open and nothing is chosen.
  if (!runGuarded(prompter_, [&] { table_.Go(rows_->recNo(index.row())); })) return;
  searchMissed_ = false;
  accept();
}

void TAuswahlform::followTable() {
  int row = rows_->rowOf(table_.RecNo());
  // A record not listed in the grid leaves the selection as it was.
  if (row < 0) return;
  // The view must hear of the change, or it keeps painting the row it showed
  // before; only the table must not be moved back by our own selection.
  followingTable_ = true;
  DBGrid1->selectionModel()->setCurrentIndex(rows_->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  followingTable_ = false;
  DBGrid1->scrollTo(rows_->index(row, 0));
}

}  // namespace surva

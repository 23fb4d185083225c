// TAuswahlform: the stored questionnaires in a grid over the questionnaire
// table; the one the user picks is the table's current record when the
// dialog ends with OK. "Suche ID:" takes digits only and seeks as it is
// typed; an identifier no stored questionnaire has is said to be missing
// rather than chosen as whatever record the search stopped on.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "survey/survey_table.h"
#include "ui/prompter.h"

namespace surva {

// The grid's rows: identifier, fill-in and capture date of every visible
// questionnaire in the table's order, read once when the dialog opens.
class QuestionnaireRows : public QAbstractTableModel {
 public:
  explicit QuestionnaireRows(SurveyTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int32_t recNo(int row) const { return rows_.at(size_t(row)).recNo; }
  // The row of a record, -1 when it is not listed.
  int rowOf(int32_t recNo) const;

 private:
  struct Row {
    int32_t recNo;
    QString id, filledIn, captured;
  };
  std::vector<Row> rows_;
};

class TAuswahlform : public QDialog {
 public:
  TAuswahlform(SurveyTable& table, Prompter& prompter, QWidget* parent = nullptr);

  QLineEdit* Edit1;
  QTableView* DBGrid1;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  void Edit1Change(const QString& text);
  void Button1Click();
  void gridDoubleClick(const QModelIndex& index);
  // The grid shows the table's current record.
  void followTable();

  SurveyTable& table_;
  Prompter& prompter_;
  QuestionnaireRows* rows_;
  bool followingTable_ = false;
  // The last search found no questionnaire of the typed identifier and the
  // user has not picked one in the grid since.
  bool searchMissed_ = false;
};

}  // namespace surva

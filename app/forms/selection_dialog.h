// TAuswahlform: the stored questionnaires in a grid over the questionnaire
// table; the one the user picks is the table's current record when the
// dialog ends with OK. "Suche ID:" takes digits only and seeks as it is typed.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "survey/survey_table.h"
#include "ui/prompter.h"

namespace surva {

class TAuswahlform : public QDialog {
 public:
  TAuswahlform(SurveyTable& table, Prompter& prompter, QWidget* parent = nullptr);

  QLineEdit* Edit1;
  QTableView* DBGrid1;  // its model over the table comes with the table component
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  void Edit1Change(const QString& text);

  SurveyTable& table_;
  Prompter& prompter_;
};

}  // namespace surva

// TAuswahlZeitraum: which questionnaires an export or an evaluation covers,
// all or those captured or filled in within a period. Created once and kept,
// so it remembers its choice and dates from one use to the next.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "ui/prompter.h"
#include "widgets/date_edit.h"

namespace surva {

class TAuswahlZeitraum : public QDialog {
 public:
  enum Choice { kAlle = 0, kErfassungsdatum = 1, kAusfuelldatum = 2 };

  TAuswahlZeitraum(Prompter& prompter, QWidget* parent = nullptr);

  int choice() const { return ComboBox_Auswahl->currentIndex(); }
  QString vomText() const { return Edit_vom->text(); }
  QString bisText() const { return Edit_bis->text(); }

  QComboBox* ComboBox_Auswahl;
  DateEdit* Edit_vom;
  DateEdit* Edit_bis;
  QPushButton* BitBtn_ok;
  QPushButton* BitBtn_Cancel;

 private:
  void ComboBox_AuswahlChange();
  void BitBtn_okClick();

  Prompter& prompter_;
};

}  // namespace surva

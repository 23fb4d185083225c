// TEinstellungenForm: the user's adjustments of the questionnaire where
// surva.conf allows them (a question's title, whether it is shown, whether
// "not applicable" may be answered), written to survau.conf. A save writes
// only what the user changed, over the file as it is now, so that it keeps
// what other workstations saved meanwhile. They take effect at the next start.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <string>
#include <vector>

#include "config/shared_ini_update.h"
#include "forms/surva_state.h"

namespace surva {

class TEinstellungenForm : public QDialog {
 public:
  TEinstellungenForm(SurvaState& state, QWidget* parent = nullptr);

  // Reads the user configuration afresh and builds the entry panels from
  // the question list. Throws a UserError when the file cannot be read.
  void StarteIntern();

  QPushButton* BitBtn_Exit;
  QPushButton* BitBtn_Edit;
  QPushButton* BitBtn_cancel;
  QPushButton* BitBtn_save;
  QScrollArea* ScrollBox1;

 protected:
  // Escape, the window's close button and "Schließen" all end here: while
  // editing the form stays open, so that no change is dropped unseen.
  void reject() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BitBtn_EditClick();
  void BitBtn_cancelClick();
  void BitBtn_saveClick();
  void showButtons(bool editing);
  std::vector<IniChange> changedSettings() const;
  bool titlesStorable();

  bool IstZutreffend(const std::string& id) const;
  bool IstSichtbar(const std::string& id) const;
  std::string LeseFrage(const std::string& id) const;

  template <typename T>
  T* control(const char* prefix, const std::string& id) const;

  SurvaState& state_;
  QWidget* entries_;
  std::vector<std::string> slFRAGEN;
};

}  // namespace surva

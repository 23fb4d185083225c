// TErfassungForm: captures a new questionnaire or changes a stored one. Its
// question area is built once from the question list: a panel per visible
// entry with its title and, for a question, a rating row or a free-text
// field. The answers go to a CaptureRecord: the table row in the central
// installation, the exchange file in a portable copy.
//
// Keys 0 to 5 on a rating select that item and move on to the next
// question, so a questionnaire can be typed in without the mouse.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <map>
#include <string>
#include <vector>

#include "forms/surva_state.h"
#include "survey/capture_record.h"
#include "widgets/rating_group.h"

namespace surva {

class TErfassungForm : public QDialog {
 public:
  TErfassungForm(SurvaState& state, CaptureRecord& record, QWidget* parent = nullptr);

  // Builds the question area (done once, by the constructor).
  void Initialisieren();
  // Prepares a capture (NEU: a new questionnaire with identifier intID) or a
  // change of the current record, then shows the form modally.
  void Starten(bool NEU, int32_t intID);
  // Starten without showing, for callers that show the form themselves.
  void prepare(bool NEU, int32_t intID);

  RatingGroup* ratingGroup(const std::string& id) const;
  QPlainTextEdit* memo(const std::string& id) const;
  QWidget* panel(const std::string& id) const;

  QPushButton* BitBtn_Exit;
  QPushButton* BitBtn_Edit;
  QPushButton* BitBtn_Neu;
  QPushButton* BitBtn_cancel;
  QPushButton* BitBtn_save;
  QWidget* PanelSurva;
  QLabel* LabelID;
  QLabel* LabelEDATUM;
  QLineEdit* DBedit_ADATUM;
  QScrollArea* ScrollBox1;

 protected:
  // Escape, the window's close button and "Schließen" all end here: while
  // an edit is open the form stays, so that no half-done record is left
  // pending for the next move of the table to post.
  void reject() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildHeader();
  void buildEntry(const std::string& id, int& tabCounter);
  int titleLines(const std::string& title, int width) const;

  void BitBtn_EditClick();
  bool captureShownAnswersAsNew();
  void BitBtn_NeuClick();
  void BtnSpeichernClick();
  void BitBtn_cancelClick();
  void DBedit_ADATUMExit();
  void ratingKey(RatingGroup* group, int item);
  void advanceFrom(const QString& controlName);

  void showEditing(bool editing);
  void enableEntries(bool enabled);
  void resetAnswers();
  void loadAnswers();
  void storeAnswers();
  bool typedTextStorable();

  SurvaState& state_;
  CaptureRecord& record_;
  QWidget* questions_;
  bool NewRecord = false;
  bool NewRecCancel = false;
  int32_t intNummer = 0;
  bool checkingDate_ = false;
  std::vector<std::string> slFRAGEN;
  // The answers as the form showed them when loaded, by question (and
  // "ADATUM"); empty for a new questionnaire.
  std::map<std::string, QString> loadedAnswers_;
};

}  // namespace surva

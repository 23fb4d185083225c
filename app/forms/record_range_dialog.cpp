/*
 * Builds the period dialog: a choice between all questionnaires and two kinds of date, and a
 * from/to pair that is enabled only for a date choice. OK accepts only when the choice needs no
 * dates or the dates form a valid period; Abbrechen rejects.
 */
#include "forms/record_range_dialog.h"

#include <QLabel>

#include "forms/caption_fit.h"
#include "forms/form_style.h"

namespace surva {

TAuswahlZeitraum::TAuswahlZeitraum(Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setObjectName(QStringLiteral("AuswahlZeitraum"));
  setWindowTitle(QStringLiteral("Auswahl der Datens\u00e4tze"));
  setFont(formFont());
  setFixedSize(340, 142);

  auto label = [this](const char* name, const QString& text, int left, int top) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
  };
  label("Label3", QStringLiteral("Ausgabe f\u00fcr"), 8, 14);
  ComboBox_Auswahl = new QComboBox(this);
  ComboBox_Auswahl->setObjectName(QStringLiteral("ComboBox_Auswahl"));
  ComboBox_Auswahl->addItems({QStringLiteral("alle Frageb\u00f6gen"), QStringLiteral("f\u00fcr Erfassungsdatum"),
                              QStringLiteral("f\u00fcr Ausf\u00fclldatum")});
  ComboBox_Auswahl->setGeometry(96, 10, 229, 22);
  label("Label1", QStringLiteral("vom"), 8, 46);
  Edit_vom = new DateEdit(this);
  Edit_vom->setObjectName(QStringLiteral("Edit_vom"));
  Edit_vom->setGeometry(96, 42, 121, 22);
  label("Label2", QStringLiteral("bis"), 8, 74);
  Edit_bis = new DateEdit(this);
  Edit_bis->setObjectName(QStringLiteral("Edit_bis"));
  Edit_bis->setGeometry(96, 70, 121, 22);
  BitBtn_ok = makeButton(this, "BitBtn_ok", QStringLiteral("\u00dcbernehmen"), 80, 108, 80, 25);
  BitBtn_Cancel = makeButton(this, "BitBtn_Cancel", QStringLiteral("Abbrechen"), 180, 108, 80, 25);
  BitBtn_ok->setDefault(true);

  // The pop-up's buttons, the same for every date field of the program.
  DateEdit::setPopupButtonTexts(QStringLiteral("Heute"), QStringLiteral("Jetzt"), QStringLiteral("L\u00f6schen"));
  // Called once before the signal is connected, so the date fields start disabled for index 0, all
  // questionnaires.
  ComboBox_AuswahlChange();
  connect(ComboBox_Auswahl, &QComboBox::currentIndexChanged, this, [this] { ComboBox_AuswahlChange(); });
  connect(BitBtn_ok, &QPushButton::clicked, this, [this] { BitBtn_okClick(); });
  connect(BitBtn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  growToFitCaptions(this);
}

void TAuswahlZeitraum::ComboBox_AuswahlChange() {
  // Index 0 is kAlle; indices 1 and 2 both need a period.
  bool period = ComboBox_Auswahl->currentIndex() > 0;
  Edit_vom->setEnabled(period);
  Edit_bis->setEnabled(period);
}

void TAuswahlZeitraum::BitBtn_okClick() {
  // For kAlle the dates are not checked at all, so empty or stale fields do not block the choice.
  if (choice() != kAlle) {
    std::optional<QDate> vom = Edit_vom->date();
    std::optional<QDate> bis = Edit_bis->date();
    // A period is valid when both dates are set and bis is not before vom: equal dates are
    // accepted, a from date after the to date is refused.
    if (!vom || !bis || *bis < *vom) {
      prompter_.inform(MessageKind::Information, "", "Bitte geben Sie einen g\xFCltigen Zeitraum ein !");
      // The dialog stays open so the user can correct the dates.
      return;
    }
  }
  accept();
}

}  // namespace surva

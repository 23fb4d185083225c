#include "forms/selection_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QRegularExpressionValidator>

#include "forms/form_style.h"
#include "forms/guarded.h"
#include "widgets/qt_text.h"

namespace surva {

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
  Edit1->setMaxLength(6);
  // Digits only, typed or pasted; backspace stays free.
  Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit1));
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(1, 38, 545, 295);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setTabKeyNavigation(false);
  Button1 = makeButton(this, "Button1", QStringLiteral("Fragebogen ausw\u00e4hlen"), 89, 339, 153, 25);
  Button2 = makeButton(this, "Button2", QStringLiteral("Abbrechen"), 273, 339, 153, 25);

  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { Edit1Change(text); });
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TAuswahlform::Edit1Change(const QString& text) {
  if (!text.isEmpty()) runGuarded(prompter_, [&] { table_.Seek(ansi(text.toUpper())); });
}

}  // namespace surva

// The filter builder's form: draws the driver's model (lists, operator
// buttons, the expression and the status bar) and hands it every click,
// key and edit. The model decides everything; the form only shows it.
#pragma once

#include <QDialog>

#include <map>

#include "os/filter_builder.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace surva {

class FilterBuilderForm : public QDialog {
  Q_OBJECT

 public:
  FilterBuilderForm(os::ui::FilterBuilder& builder, QWidget* parent = nullptr);

  // The widget that stands for one of the dialog's controls, null when the
  // dialog has none such (for tests that click like a user).
  QWidget* control(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeControl(int id);
  void editChanged();
  void refresh();

  os::ui::FilterBuilder& builder_;
  std::map<int, QWidget*> controls_;
  QLineEdit* edit_ = nullptr;
  QLabel* status_ = nullptr;
  bool refreshing_ = false;
};

// Installs the form as the libraries' filter builder; returns the one before.
os::ui::FilterBuilderHook installQtFilterBuilder();

}  // namespace surva

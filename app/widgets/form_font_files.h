// The typeface the forms are laid out for. The setup installs a free font
// with Tahoma's name and metrics; the distribution keeps it outside the
// system's font folders, so the program registers its files itself, with
// the line metrics Windows gives the faces (widgets/windows_line_metrics.h).
#pragma once

#include <QString>

namespace surva {

// The family the forms ask for.
inline const QString kFormFontFamily = QStringLiteral("Tahoma");

// Registers the font files with the running application, once; true when
// the family is available afterwards. Needs a QGuiApplication.
bool installFormFontFiles();

}  // namespace surva

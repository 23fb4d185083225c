// Qt's own texts in German: the file and folder dialogs, the standard
// buttons, the XML reader's error messages. They come from the
// distribution's translation package, which the setup installs.
#pragma once

#include <QCoreApplication>

namespace surva {

// Installs Qt's German translations into the application; false when the
// translation files are missing (the texts then stay English).
bool installGermanTranslations(QCoreApplication& application);

}  // namespace surva

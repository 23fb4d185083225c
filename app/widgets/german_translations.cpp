#include "widgets/german_translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace surva {

bool installGermanTranslations(QCoreApplication& application) {
  // Owned by the application: a translator must outlive every text it gives.
  auto* translator = new QTranslator(&application);
  if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace surva

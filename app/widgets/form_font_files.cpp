/*
 * Registers the font files with the application once, after giving each face Windows line metrics.
 * The result of the first call is kept in a static and returned from then on.
 */
#include "widgets/form_font_files.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include "widgets/windows_line_metrics.h"

namespace surva {
namespace {

// Where the Debian package fonts-wine puts the regular and bold faces.
const char* const kFontFiles[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};

bool registerFiles() {
  if (QFontDatabase::families().contains(kFormFontFamily, Qt::CaseInsensitive)) return true;
  bool any = false;
  for (const char* file : kFontFiles) {
    QFile face(QString::fromLatin1(file));
    if (face.open(QIODevice::ReadOnly)) {
      // A file that is missing or fails to load is skipped; one loaded face is enough.
      any |= QFontDatabase::addApplicationFontFromData(withWindowsLineMetrics(face.readAll())) >= 0;
    }
  }
  return any;
}

}  // namespace

bool installFormFontFiles() {
  static const bool installed = registerFiles();
  return installed;
}

}  // namespace surva

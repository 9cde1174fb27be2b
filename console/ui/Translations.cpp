#include "console/ui/Translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qh {

QStringList qtTranslationFolders() {
  QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
#ifdef QH_QT_TRANSLATIONS_DIR
  const QString built = QStringLiteral(QH_QT_TRANSLATIONS_DIR);
  if (!folders.contains(built)) folders << built;
#endif
  return folders;
}

bool loadGermanQtTexts(QCoreApplication& app, const QStringList& folders) {
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_de"), folder) && QCoreApplication::installTranslator(translator))
      return true;
    delete translator;
  }
  return false;
}

}  // namespace qh

#pragma once

// German for the texts that come from Qt itself: the context menu of every edit field,
// the standard buttons and dialogs. Our own texts are German already.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace qh {

// Where Qt's translations may lie: the folder Qt reports, then the one the build found.
QStringList qtTranslationFolders();

// Installs Qt's German translation (qtbase_de.qm) from the first folder that holds it.
// Without one the texts stay English and false is returned; nothing else changes.
bool loadGermanQtTexts(QCoreApplication& app, const QStringList& folders = qtTranslationFolders());

}  // namespace qh

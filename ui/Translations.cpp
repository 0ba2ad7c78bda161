/*
 * Loads Qt's Chinese catalogue and leaves it installed on the application.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool CTranslations::install(QCoreApplication& app)
{
    // Parented to app, since Qt looks texts up in it after this returns.
    QTranslator* pTranslator = new QTranslator(&app);
    if (!pTranslator->load(QStringLiteral("qtbase_zh_CN"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(pTranslator)) {
        delete pTranslator;
        return false;
    }
    return true;
}

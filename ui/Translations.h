#pragma once

class QCoreApplication;

// Qt's own Simplified-Chinese texts (its standard dialogs, menus and buttons), so that nothing
// in the window speaks English.
class CTranslations
{
public:
    // Installs Qt's translation from where Qt keeps its translations; false when it is not
    // there (Debian's qt6-translations-l10n brings it).
    static bool install(QCoreApplication& app);
};

#pragma once

#include <QDialog>

class CCfg;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;

// "查找选项": what the search leaves out. The minimum size with its unit, empty files, hidden
// files and folders, and names of files and folders (one pattern a line, * and ?); a button
// adds the names most people leave out. Below them, the groups the window no longer shows
// ("忽略此组"), which can be taken off the list or all cleared (kept with 确定), and the size of
// the digest cache with a button that clears it at once.
class SearchOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    SearchOptionsDlg(const CCfg& cfg, QWidget* pParent = nullptr);

    // Sets the options of cfg to what the dialog shows.
    void apply(CCfg& cfg) const;

    // Folders and files people leave out most: version control, packages, trash, system files.
    static QStringList commonNames();
    // The options in a few words, for the label beside the button.
    static QString summary(const CCfg& cfg);

private:
    void addCommonNames();
    void clearCache();
    void showCacheSize();

    QSpinBox* m_pMinSize;
    QComboBox* m_pUnit;
    QCheckBox* m_pSkipEmpty;
    QCheckBox* m_pNamesOfOneFile = nullptr;
    QCheckBox* m_pIncludeHidden;
    QPlainTextEdit* m_pNames;
    QLabel* m_pCacheSize;
    QListWidget* m_pIgnored;
};

/*
 * Builds the dialog from a CCfg and writes its state back to one on request. The constructor only
 * reads cfg, and closing the dialog changes no option: the caller has to pass a CCfg to apply()
 * for the edits to count. Clearing the digest cache is the exception, as it acts on the disk at
 * once and Cancel does not bring it back. The size is held as a number and a unit whose index
 * picks a shift, used one way when the dialog is filled and the other way in apply().
 */
#include "SearchOptionsDlg.h"

#include "IgnoreList.h"

#include "base/CCfg.h"
#include "base/CSizeText.h"
#include "content/CDigestCache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The units of the minimum size, as shifts of one byte.
const int kUnitShifts[] = {0, 10, 20, 30};
} // namespace

SearchOptionsDlg::SearchOptionsDlg(const CCfg& cfg, QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("SearchOptionsDlg"));
    setWindowTitle(tr("查找选项"));
    m_pMinSize = new QSpinBox(this);
    m_pMinSize->setObjectName(QStringLiteral("sbMinSize"));
    // Set before the value, since a spin box starts with a maximum of 99 and would cut a larger
    // number down to it. Even the top of this range in GB, about 2 to the power 50 bytes, fits a
    // qint64.
    m_pMinSize->setRange(0, 1023 * 1024);
    m_pUnit = new QComboBox(this);
    m_pUnit->setObjectName(QStringLiteral("cbMinSizeUnit"));
    // The position in this list is the index into kUnitShifts, so both must keep the same order
    // and length.
    m_pUnit->addItems(
        {QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")});
    // The largest unit that shows the size exactly.
    int iUnit = 3;
    // The mask keeps the bits below one whole unit; any bit set there means a remainder, and the
    // next smaller unit is tried. 1572864 bytes leave a remainder in GB and in MB but none in KB,
    // so they show as 1536 KB. Bytes need no test, which is why the loop ends at 0.
    while (iUnit > 0 && (cfg.iMinFileSize & ((qint64(1) << kUnitShifts[iUnit]) - 1)) != 0)
        --iUnit;
    // Zero has no remainder in any unit and would come out as GB; KB is chosen for it instead, a
    // handier unit to start typing in.
    m_pUnit->setCurrentIndex(cfg.iMinFileSize == 0 ? 1 : iUnit);
    // Reads the index just set above, so the unit has to be chosen first. The comparison with the
    // maximum is made in 64 bits, before the cast to int could lose the upper part.
    m_pMinSize->setValue(
        int(qMin<qint64>(cfg.iMinFileSize >> kUnitShifts[m_pUnit->currentIndex()], m_pMinSize->maximum())));
    m_pSkipEmpty = new QCheckBox(tr("跳过空文件"), this);
    m_pSkipEmpty->setObjectName(QStringLiteral("cbSkipEmpty"));
    m_pSkipEmpty->setChecked(cfg.bSkipEmptyFiles);
    m_pIncludeHidden = new QCheckBox(tr("包括隐藏的文件和目录"), this);
    m_pIncludeHidden->setObjectName(QStringLiteral("cbIncludeHidden"));
    m_pIncludeHidden->setChecked(cfg.bIncludeHidden);
    m_pNamesOfOneFile = new QCheckBox(tr("也显示只有同一文件的几个名称（硬链接）的组"), this);
    m_pNamesOfOneFile->setObjectName(QStringLiteral("cbNamesOfOneFile"));
    m_pNamesOfOneFile->setToolTip(tr("这样的组没有第二份数据，删除其中的名称不释放空间；"
                                     "只在想整理多余的文件名时显示。"));
    m_pNamesOfOneFile->setChecked(cfg.bShowNamesOfOneFile);
    m_pNames = new QPlainTextEdit(this);
    m_pNames->setObjectName(QStringLiteral("teExcludeNames"));
    m_pNames->setPlainText(cfg.listExcludeNames.join(QLatin1Char('\n')));
    auto* pCommon = new QPushButton(tr("填入常用列表"), this);
    pCommon->setObjectName(QStringLiteral("btCommonNames"));
    pCommon->setToolTip(commonNames().join(QStringLiteral("  ")));
    connect(pCommon, &QPushButton::clicked, this, &SearchOptionsDlg::addCommonNames);

    auto* pSize = new QHBoxLayout;
    pSize->addWidget(new QLabel(tr("只查找不小于"), this));
    pSize->addWidget(m_pMinSize);
    pSize->addWidget(m_pUnit);
    pSize->addWidget(new QLabel(tr("的文件"), this));
    pSize->addStretch();
    auto* pNamesTitle = new QHBoxLayout;
    pNamesTitle->addWidget(
        new QLabel(tr("不查找这些名称的文件和目录（每行一个，可用 * 和 ?，不区分大小写）："), this));
    pNamesTitle->addStretch();
    pNamesTitle->addWidget(pCommon);
    // The ignored groups, each by its first path; an entry keeps its text as its data.
    m_pIgnored = new QListWidget(this);
    m_pIgnored->setObjectName(QStringLiteral("lwIgnored"));
    m_pIgnored->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pIgnored->setTextElideMode(Qt::ElideMiddle);
    for (const QString& strEntry : cfg.listIgnoredGroups) {
        const QString strLabel = IgnoreList::labelOf(strEntry);
        auto* pItem =
            new QListWidgetItem(strLabel.isEmpty() ? tr("（无法识别的条目）") : strLabel, m_pIgnored);
        pItem->setData(Qt::UserRole, strEntry);
        pItem->setToolTip(pItem->text());
    }
    auto* pIgnoredTitle = new QLabel(this);
    pIgnoredTitle->setObjectName(QStringLiteral("lbIgnored"));
    // Captures the title pointer by value, because the copies held by the two button connections
    // run long after the constructor has returned. The title is a child of the dialog and lives as
    // long as they can be called.
    auto showCount = [this, pIgnoredTitle] {
        pIgnoredTitle->setText(tr("已忽略的组（%1 组，查找时不再显示）：").arg(m_pIgnored->count()));
    };
    showCount();
    auto* pUnignore = new QPushButton(tr("移出列表"), this);
    pUnignore->setObjectName(QStringLiteral("btUnignore"));
    connect(pUnignore, &QPushButton::clicked, this, [this, showCount] {
        // Deleting a list item also takes it out of its widget, so the count shown next is already
        // the new one. selectedItems() returns a list of its own, which the deletions do not
        // disturb. The configuration still holds the entries until apply().
        qDeleteAll(m_pIgnored->selectedItems());
        showCount();
    });
    auto* pClearIgnored = new QPushButton(tr("清空忽略列表"), this);
    pClearIgnored->setObjectName(QStringLiteral("btClearIgnored"));
    connect(pClearIgnored, &QPushButton::clicked, this, [this, showCount] {
        m_pIgnored->clear();
        showCount();
    });
    auto* pIgnored = new QHBoxLayout;
    pIgnored->addWidget(pIgnoredTitle);
    pIgnored->addStretch();
    pIgnored->addWidget(pUnignore);
    pIgnored->addWidget(pClearIgnored);
    m_pCacheSize = new QLabel(this);
    m_pCacheSize->setObjectName(QStringLiteral("lbCacheSize"));
    m_pCacheSize->setToolTip(tr("记下已比较过的文件的摘要；再次查找时，未改动的文件不必重新读取。\n%1")
                                 .arg(QDir::toNativeSeparators(CDigestCache::defaultFile())));
    // Needs m_pCacheSize to exist; clearCache() calls it again later to show the new size.
    showCacheSize();
    auto* pClearCache = new QPushButton(tr("清除缓存"), this);
    pClearCache->setObjectName(QStringLiteral("btClearCache"));
    connect(pClearCache, &QPushButton::clicked, this, &SearchOptionsDlg::clearCache);
    auto* pCache = new QHBoxLayout;
    pCache->addWidget(m_pCacheSize);
    pCache->addStretch();
    pCache->addWidget(pClearCache);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pButtons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    pButtons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pSize);
    pLayout->addWidget(m_pSkipEmpty);
    pLayout->addWidget(m_pIncludeHidden);
    pLayout->addWidget(m_pNamesOfOneFile);
    pLayout->addLayout(pNamesTitle);
    pLayout->addWidget(m_pNames);
    pLayout->addLayout(pIgnored);
    pLayout->addWidget(m_pIgnored);
    pLayout->addLayout(pCache);
    pLayout->addWidget(pButtons);
    resize(560, 520);
}

void SearchOptionsDlg::showCacheSize()
{
    m_pCacheSize->setText(tr("摘要缓存：%1").arg(CSizeText::text(CDigestCache::diskSize())));
}

void SearchOptionsDlg::clearCache()
{
    // At once, not with 确定: it is not an option of the search. A search under way keeps
    // what it opened and finds the cache empty the next time.
    QString strError;
    // On failure the reason takes the place of the size in the same label, and stays there until a
    // later clearing succeeds or the dialog is opened anew.
    if (CDigestCache::clear(CDigestCache::defaultFile(), &strError))
        showCacheSize();
    else
        m_pCacheSize->setText(tr("摘要缓存无法清除：%1").arg(strError));
}

QStringList SearchOptionsDlg::commonNames()
{
    return {QStringLiteral(".git"),
            QStringLiteral("node_modules"),
            QStringLiteral(".Trash-*"),
            QStringLiteral("$RECYCLE.BIN"),
            QStringLiteral("System Volume Information"),
            QStringLiteral("Thumbs.db"),
            QStringLiteral(".DS_Store"),
            QStringLiteral("@eaDir")};
}

// Works on the text in the editor, not on the configuration, so the additions can still be edited
// or cancelled. The user's own lines keep their order and come first, and empty lines are dropped.
// Names are compared without regard to case: with "thumbs.db" already there, "Thumbs.db" is not
// added, and a second click adds nothing.
void SearchOptionsDlg::addCommonNames()
{
    QStringList listNames = m_pNames->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& strName : commonNames()) {
        if (!listNames.contains(strName, Qt::CaseInsensitive))
            listNames.append(strName);
    }
    m_pNames->setPlainText(listNames.join(QLatin1Char('\n')));
}

void SearchOptionsDlg::apply(CCfg& cfg) const
{
    // Widened before the shift, as an int would overflow: 4 in GB is 4 << 30, more than 32 bits
    // hold. The result is always bytes, whichever unit was shown.
    cfg.iMinFileSize = qint64(m_pMinSize->value()) << kUnitShifts[m_pUnit->currentIndex()];
    cfg.bSkipEmptyFiles = m_pSkipEmpty->isChecked();
    cfg.bIncludeHidden = m_pIncludeHidden->isChecked();
    cfg.bShowNamesOfOneFile = m_pNamesOfOneFile->isChecked();
    // Both lists are emptied and filled again from the widgets, so entries removed in the dialog
    // disappear from cfg too; fields the dialog does not show are left as they were.
    cfg.listIgnoredGroups.clear();
    for (int i = 0; i < m_pIgnored->count(); ++i)
        cfg.listIgnoredGroups.append(m_pIgnored->item(i)->data(Qt::UserRole).toString());
    cfg.listExcludeNames.clear();
    // Spaces around a pattern are cut and blank lines skipped, while spaces inside stay: the lines
    // "  *.tmp ", "" and "System Volume Information" give two patterns.
    for (const QString& strLine : m_pNames->toPlainText().split(QLatin1Char('\n'))) {
        if (!strLine.trimmed().isEmpty())
            cfg.listExcludeNames.append(strLine.trimmed());
    }
}

QString SearchOptionsDlg::summary(const CCfg& cfg)
{
    QStringList listParts;
    if (cfg.iMinFileSize > 0)
        listParts.append(tr("不小于 %1").arg(CSizeText::text(cfg.iMinFileSize)));
    if (cfg.bSkipEmptyFiles)
        listParts.append(tr("跳过空文件"));
    // Said in either case, so the summary is never empty; the other parts appear only when their
    // option is in effect.
    listParts.append(cfg.bIncludeHidden ? tr("包括隐藏文件") : tr("不含隐藏文件"));
    if (!cfg.listExcludeNames.isEmpty())
        listParts.append(tr("排除 %1 个名称").arg(cfg.listExcludeNames.size()));
    if (cfg.bShowNamesOfOneFile)
        listParts.append(tr("显示硬链接组"));
    return listParts.join(tr("，"));
}

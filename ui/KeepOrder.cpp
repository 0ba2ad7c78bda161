/*
 * Reads and writes the ordered list of criteria and builds from it the comparison that picks the
 * file to keep. The constructor completes the list, so that steps read from a text hold each
 * criterion once, on or off. text() writes the same form back, and better() takes the steps that
 * are on, in their order, into a function that needs nothing of this object afterwards.
 */
#include "KeepOrder.h"

#include "actions/CProtectedFolders.h"
#include "record/CFileInfo.h"

#include <QCoreApplication>

namespace {
// Gives -1, 0 or 1 instead of a difference, which could overflow or be cut when stored in an int.
int compare(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

KeepOrder::KeepOrder(const QStringList& listText)
{
    // With "-shortest-path", "+newest-written" these two steps come first, off and on, and the
    // other five follow, off.
    bool bSeen[kCriteria] = {};
    for (const QString& strItem : listText) {
        const QString strName = strItem.mid(1);
        for (int c = 0; c < kCriteria; ++c) {
            if (!bSeen[c] && (strItem.startsWith(QLatin1Char('+')) || strItem.startsWith(QLatin1Char('-'))) &&
                strName == QLatin1String(name(Criterion(c)))) {
                bSeen[c] = true;
                m_listSteps.append({Criterion(c), strItem.startsWith(QLatin1Char('+'))});
            }
        }
    }
    // True as well when the text has items but none was recognized, so the default then applies
    // too.
    const bool bDefault = m_listSteps.isEmpty();
    for (int c = 0; c < kCriteria; ++c) {
        if (!bSeen[c])
            m_listSteps.append({Criterion(c), bDefault && (c == ListedFolder || c == ShortestPath)});
    }
}

QStringList KeepOrder::text() const
{
    QStringList listText;
    for (const Step& step : m_listSteps)
        listText.append(QLatin1Char(step.bOn ? '+' : '-') + QLatin1String(name(step.eCriterion)));
    return listText;
}

const char* KeepOrder::name(Criterion eCriterion)
{
    // Indexed by Criterion, so the order must follow the enum. These names are what the settings
    // hold: after a change to one, the constructor passes over the items saved under the old name.
    static const char* const names[kCriteria] = {"listed-folder",  "newest-written", "oldest-written",
                                                 "newest-created", "oldest-created", "shortest-path",
                                                 "shortest-name"};
    return names[eCriterion];
}

QString KeepOrder::caption(Criterion eCriterion)
{
    // In the enum's order too. The macro only marks the texts for translation; the lookup happens
    // at each call, in the language then installed.
    static const char* const captions[kCriteria] = {QT_TRANSLATE_NOOP("KeepOrder", "目录列表中靠前的目录"),
                                                    QT_TRANSLATE_NOOP("KeepOrder", "修改时间最新"),
                                                    QT_TRANSLATE_NOOP("KeepOrder", "修改时间最旧"),
                                                    QT_TRANSLATE_NOOP("KeepOrder", "创建时间最新"),
                                                    QT_TRANSLATE_NOOP("KeepOrder", "创建时间最旧"),
                                                    QT_TRANSLATE_NOOP("KeepOrder", "路径最短"),
                                                    QT_TRANSLATE_NOOP("KeepOrder", "文件名最短")};
    return QCoreApplication::translate("KeepOrder", captions[eCriterion]);
}

SelectionRules::Better KeepOrder::better(const QList<CProtectedFolders>& listFolders) const
{
    QList<Criterion> listOn;
    for (const Step& step : m_listSteps) {
        if (step.bOn)
            listOn.append(step.eCriterion);
    }
    // Both lists are captured by value, so the function may outlive this object and a temporary
    // folder list.
    return [listOn, listFolders](const CFileInfo& a, const CFileInfo& b) {
        for (Criterion eCriterion : listOn) {
            int iOrder = 0; // below 0: a is kept rather than b
            switch (eCriterion) {
            case ListedFolder:
                iOrder = compare(SelectionRules::folderRank(listFolders, a),
                                 SelectionRules::folderRank(listFolders, b));
                break;
            case NewestWritten:
                // The newest criteria swap the arguments: with a written at 200 and b at 100,
                // compare(100, 200) is -1 and a is kept.
                iOrder = compare(b.iLastWriteTime, a.iLastWriteTime);
                break;
            case OldestWritten:
                iOrder = compare(a.iLastWriteTime, b.iLastWriteTime);
                break;
            case NewestCreated:
                iOrder = compare(b.iCreationTime, a.iCreationTime);
                break;
            case OldestCreated:
                iOrder = compare(a.iCreationTime, b.iCreationTime);
                break;
            case ShortestPath:
                iOrder = compare(a.fullPath().size(), b.fullPath().size());
                break;
            case ShortestName:
                iOrder = compare(a.strFileName.size(), b.strFileName.size());
                break;
            case kCriteria:
                break;
            }
            if (iOrder != 0)
                return iOrder < 0;
        }
        // False for equal files whichever way round they are given, as a strict order needs;
        // neither then displaces the other.
        return false;
    };
}

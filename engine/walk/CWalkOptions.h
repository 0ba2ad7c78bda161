#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the walk leaves out by the user's search options: hidden entries (a name starting with
// "."), files and folders whose name matches a pattern (wildcards * and ?, any case; every
// other character stands for itself), and files smaller than a size or empty. The defaults
// leave out hidden entries only, as the walk always has. A folder left out is not entered;
// nothing below it is seen or counted.
class CWalkOptions
{
public:
    bool bIncludeHidden = false;
    qint64 iMinSize = 0; // files smaller than this are left out
    bool bSkipEmpty = false;

    // The patterns, one name each (blank ones are ignored).
    void setPatterns(const QStringList& listPatterns);
    const QStringList& patterns() const { return m_listPatterns; }

    // Whether an entry of that name is left out (hidden or matching a pattern).
    bool leavesOutName(const QString& strName) const;
    // Whether a file of that size is left out.
    bool leavesOutSize(qint64 iSize) const { return iSize < iMinSize || (bSkipEmpty && iSize == 0); }

    // Whether a whole name matches a pattern of * and ?, any case. Without backtracking: the
    // pieces between the stars are found in turn, each at its first place, so the time grows
    // with the name's length times the pattern's, whatever the pattern (a run of stars is one).
    static bool matches(QStringView pattern, QStringView name);

private:
    QStringList m_listPatterns; // folded to one case
};

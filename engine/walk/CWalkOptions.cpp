#include "walk/CWalkOptions.h"

void CWalkOptions::setPatterns(const QStringList& listPatterns)
{
    m_listPatterns.clear();
    m_listCompiled.clear();
    for (const QString& strPattern : listPatterns) {
        const QString strName = strPattern.trimmed();
        if (strName.isEmpty())
            continue;
        m_listPatterns.append(strName);
        Pattern pattern;
        const qsizetype iWild = strName.indexOf(QRegularExpression(QStringLiteral("[*?\\[]")));
        pattern.bWildcard = iWild >= 0;
        pattern.strPrefix = pattern.bWildcard ? strName.left(iWild) : strName;
        // The whole name; a "/" in a pattern matches no name.
        if (pattern.bWildcard)
            pattern.expression = QRegularExpression(QRegularExpression::wildcardToRegularExpression(strName),
                                                    QRegularExpression::CaseInsensitiveOption);
        m_listCompiled.append(pattern);
    }
}

bool CWalkOptions::leavesOutName(const QString& strName) const
{
    if (!bIncludeHidden && strName.startsWith(QLatin1Char('.')))
        return true;
    for (const Pattern& pattern : m_listCompiled) {
        if (!pattern.bWildcard) {
            if (strName.size() == pattern.strPrefix.size() &&
                strName.compare(pattern.strPrefix, Qt::CaseInsensitive) == 0)
                return true;
        } else if (strName.startsWith(pattern.strPrefix, Qt::CaseInsensitive) &&
                   pattern.expression.match(strName).hasMatch()) {
            return true;
        }
    }
    return false;
}

#include "walk/CWalkOptions.h"

namespace {
// Whether a piece without stars matches the name at iAt ('?' takes any one character).
bool pieceAt(QStringView piece, QStringView name, qsizetype iAt)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] != QLatin1Char('?') && piece[i] != name[iAt + i])
            return false;
    }
    return true;
}
} // namespace

void CWalkOptions::setPatterns(const QStringList& listPatterns)
{
    m_listPatterns.clear();
    for (const QString& strPattern : listPatterns) {
        const QString strName = strPattern.trimmed();
        if (!strName.isEmpty())
            m_listPatterns.append(strName.toCaseFolded());
    }
}

bool CWalkOptions::matches(QStringView pattern, QStringView name)
{
    // The pieces between stars: the first must start the name, the last end it, and those
    // between are taken at their first place after the one before. Taking the first place never
    // loses a match: a later place leaves less room for what follows.
    const qsizetype iFirstStar = pattern.indexOf(QLatin1Char('*'));
    if (iFirstStar < 0)
        return pattern.size() == name.size() && pieceAt(pattern, name, 0);
    const qsizetype iLastStar = pattern.lastIndexOf(QLatin1Char('*'));
    const QStringView head = pattern.left(iFirstStar);
    const QStringView tail = pattern.mid(iLastStar + 1);
    if (head.size() + tail.size() > name.size() || !pieceAt(head, name, 0) ||
        !pieceAt(tail, name, name.size() - tail.size()))
        return false;
    qsizetype iAt = head.size();
    const qsizetype iEnd = name.size() - tail.size();
    qsizetype iPiece = iFirstStar + 1;
    while (iPiece < iLastStar) {
        qsizetype iNext = pattern.indexOf(QLatin1Char('*'), iPiece);
        const QStringView piece = pattern.mid(iPiece, iNext - iPiece);
        iPiece = iNext + 1;
        if (piece.isEmpty())
            continue;
        while (iAt + piece.size() <= iEnd && !pieceAt(piece, name, iAt))
            ++iAt;
        if (iAt + piece.size() > iEnd)
            return false;
        iAt += piece.size();
    }
    return true;
}

bool CWalkOptions::leavesOutName(const QString& strName) const
{
    if (!bIncludeHidden && strName.startsWith(QLatin1Char('.')))
        return true;
    if (m_listPatterns.isEmpty())
        return false;
    const QString strFolded = strName.toCaseFolded();
    for (const QString& strPattern : m_listPatterns) {
        if (matches(strPattern, strFolded))
            return true;
    }
    return false;
}

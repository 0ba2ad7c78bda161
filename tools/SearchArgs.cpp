/*
 * Turns the command line into a set of given-or-not-given values and lays those over a CCfg.
 * parse() walks the arguments once, hands options with a value to the take functions, and stops at
 * the first bad one with the reason in m_strError. apply() then writes only what the user gave, so
 * the settings passed in keep the rest. parse() clears nothing beforehand: folders and patterns
 * add up, a repeated single-value option replaces the earlier one, and after a failure the members
 * hold whatever came before it.
 */
#include "SearchArgs.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace {
// The criteria by their names on the command line.
struct Criterion
{
    const char* pName;
    // A pointer to member, so that apply() can set the flag on whichever CCfg it holds.
    bool CCfg::*pFlag;
};
// takeCriteria() checks names against this table and apply() sets flags from it, so a new row
// works in both. The names in usage() and in the error for an empty list are written out
// separately and have to be kept in step.
const Criterion kCriteria[] = {
    {"content", &CCfg::bFullContentIsSame},  {"size", &CCfg::bFileSizeIsSame},
    {"type", &CCfg::bFileTypeIsSame},        {"name", &CCfg::bFileNameIsSame},
    {"ctime", &CCfg::bCreationTimeIsSame},   {"mtime", &CCfg::bLastWriteTimeIsSame},
    {"atime", &CCfg::bLastAccessTimeIsSame},
};

// "--name=value" or "--name value": the value, advancing i over it; nullopt when missing.
std::optional<QString> valueOf(const QStringList& listArgs, int& i, const QString& strName)
{
    const QString& strArg = listArgs[i];
    if (strArg.startsWith(strName + QLatin1Char('=')))
        return strArg.mid(strName.size() + 1);
    // The next argument is taken whatever it looks like: "--exclude --json" makes "--json" the
    // pattern. Advancing i here keeps parse() from reading the value again as a folder or an
    // option.
    if (strArg == strName && i + 1 < listArgs.size())
        return listArgs[++i];
    return std::nullopt;
}

bool isFlag(const QString& strArg, const QString& strName)
{
    // Requiring the end or a '=' after the name keeps "--foldersX" from passing as "--folders"; it
    // ends up as an unknown option instead.
    return strArg == strName || strArg.startsWith(strName + QLatin1Char('='));
}
} // namespace

QString SearchArgs::usage()
{
    return QStringLiteral(
        "usage: twinsift-search [options] [FOLDER...]\n"
        "Finds duplicate files (or folders) in the FOLDERs, or in the folders ./twinsift.cfg lists.\n"
        "  --criteria LIST      what makes two files duplicates, of "
        "content,size,type,name,ctime,mtime,atime\n"
        "  --min-size SIZE      leave out files smaller than SIZE bytes (K, M, G: of 1024)\n"
        "  --hidden             take in hidden files and folders\n"
        "  --exclude PATTERN    leave out files and folders of that name (* and ?); repeatable\n"
        "  --no-cache           read every file; leave the digest cache as it is\n"
        "  --folders[=content]  duplicate folders: the same files at the same places, or the same content\n"
        "  --deletable-folders  folders each file of which has a copy outside them\n"
        "  --similar-images[=LEVEL]  pictures alike: LEVEL almost, very (the default), similar or somewhat\n"
        "  --rotations          with --similar-images, also pictures turned or mirrored\n"
        "  --json               one JSON document on standard output\n"
        "  --help               this text\n"
        "Exit status: 0 the search finished, 1 it failed, 2 bad usage.\n");
}

bool SearchArgs::parse(const QStringList& listArgs)
{
    bool bOptions = true;
    for (int i = 0; i < listArgs.size(); ++i) {
        const QString& strArg = listArgs[i];
        // A lone "-" counts as a folder name, and after "--" so does every argument, which lets
        // folders starting with a dash be given.
        if (!bOptions || !strArg.startsWith(QLatin1Char('-')) || strArg == QLatin1String("-")) {
            m_listFolders.append(QDir(strArg).absolutePath());
            continue;
        }
        if (strArg == QLatin1String("--")) {
            bOptions = false;
        } else if (strArg == QLatin1String("--help") || strArg == QLatin1String("-h")) {
            // Parsing goes on after this, so a bad option later on the line still makes parse()
            // fail.
            m_bHelp = true;
        } else if (strArg == QLatin1String("--no-cache")) {
            m_bUseCache = false;
        } else if (strArg == QLatin1String("--json")) {
            m_bJson = true;
        } else if (strArg == QLatin1String("--hidden")) {
            m_bHidden = true;
        } else if (strArg == QLatin1String("--deletable-folders")) {
            m_bKeptFolders = true;
        } else if (strArg == QLatin1String("--rotations")) {
            m_bTurns = true;
        } else if (isFlag(strArg, QStringLiteral("--similar-images"))) {
            // These two options take a value only after '=', since a following word has to stay a
            // folder. 17 is the length of "--similar-images=", as 10 below is that of
            // "--folders=". A bare option and one with nothing after the '=' both pass an empty
            // string, which selects the default.
            if (!takePictureLevel(strArg == QLatin1String("--similar-images") ? QString() : strArg.mid(17)))
                return false;
        } else if (isFlag(strArg, QStringLiteral("--folders"))) {
            if (!takeFolders(strArg == QLatin1String("--folders") ? QString() : strArg.mid(10)))
                return false;
        } else if (isFlag(strArg, QStringLiteral("--criteria"))) {
            const std::optional<QString> value = valueOf(listArgs, i, QStringLiteral("--criteria"));
            if (!value) {
                m_strError = QStringLiteral("--criteria needs a list");
                return false;
            }
            // takeCriteria() has set its own message, whereas takeMinSize() below sets none and
            // leaves it to this function.
            if (!takeCriteria(*value))
                return false;
        } else if (isFlag(strArg, QStringLiteral("--min-size"))) {
            const std::optional<QString> value = valueOf(listArgs, i, QStringLiteral("--min-size"));
            if (!value || !takeMinSize(*value)) {
                m_strError = QStringLiteral("--min-size needs a size in bytes (K, M, G of 1024)");
                return false;
            }
        } else if (isFlag(strArg, QStringLiteral("--exclude"))) {
            const std::optional<QString> value = valueOf(listArgs, i, QStringLiteral("--exclude"));
            if (!value || value->isEmpty()) {
                m_strError = QStringLiteral("--exclude needs a pattern");
                return false;
            }
            m_listExclude.append(*value);
        } else {
            m_strError = QStringLiteral("unknown option %1").arg(strArg);
            return false;
        }
    }
    return true;
}

bool SearchArgs::takeCriteria(const QString& strList)
{
    QStringList listNames;
    // Empty parts are dropped and blanks around a name ignored, so "size,, name" gives size and
    // name. A part of blanks alone is not empty to split() and fails as an unknown name. Case
    // matters.
    for (const QString& strName : strList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString strTrimmed = strName.trimmed();
        const bool bKnown = std::any_of(std::begin(kCriteria), std::end(kCriteria), [&](const Criterion& c) {
            return strTrimmed == QLatin1String(c.pName);
        });
        if (!bKnown) {
            m_strError = QStringLiteral("unknown criterion %1").arg(strTrimmed);
            return false;
        }
        listNames.append(strTrimmed);
    }
    if (listNames.isEmpty()) {
        m_strError =
            QStringLiteral("--criteria needs at least one of content,size,type,name,ctime,mtime,atime");
        return false;
    }
    // Stored only once every name is known, so a refused list leaves an earlier one in place.
    m_criteria = listNames;
    return true;
}

bool SearchArgs::takeMinSize(const QString& strSize)
{
    // "10K" loses its K, gets the unit 1 << 10 = 1024 and becomes 10240; "2g" works too, as the
    // letter is compared in upper case. A K with no digits leaves an empty string, which
    // toLongLong() refuses.
    QString strDigits = strSize.trimmed();
    qint64 iUnit = 1;
    if (!strDigits.isEmpty()) {
        const QChar last = strDigits.back().toUpper();
        const int iPower = last == QLatin1Char('K')   ? 1
                           : last == QLatin1Char('M') ? 2
                           : last == QLatin1Char('G') ? 3
                                                      : 0;
        if (iPower > 0) {
            strDigits.chop(1);
            iUnit = qint64(1) << (10 * iPower);
        }
    }
    bool bOk = false;
    const qint64 iValue = strDigits.toLongLong(&bOk);
    // Dividing the limit avoids overflowing in the check itself: with G the largest value let
    // through is 8589934591, and one more would not fit in 64 bits once multiplied.
    if (!bOk || iValue < 0 || iValue > std::numeric_limits<qint64>::max() / iUnit)
        return false;
    m_iMinSize = iValue * iUnit;
    return true;
}

bool SearchArgs::takeFolders(const QString& strKind)
{
    // False is a real choice here, unlike the unset optional, which means that --folders was not
    // given.
    if (strKind.isEmpty() || strKind == QLatin1String("layout")) {
        m_bFolderContentOnly = false;
        return true;
    }
    if (strKind == QLatin1String("content")) {
        m_bFolderContentOnly = true;
        return true;
    }
    m_strError = QStringLiteral("--folders takes =layout or =content, not =%1").arg(strKind);
    return false;
}

bool SearchArgs::takePictureLevel(const QString& strLevel)
{
    static const char* const kLevels[] = {"almost", "very", "similar", "somewhat"};
    if (strLevel.isEmpty()) {
        m_iPictureLevel = 1;
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        // A level goes by name or by its number from 1, but is stored from 0: "similar" and "3"
        // both store 2. "0" and "5" match nothing and end in the error.
        if (strLevel == QLatin1String(kLevels[i]) || strLevel == QString::number(i + 1)) {
            m_iPictureLevel = i;
            return true;
        }
    }
    m_strError =
        QStringLiteral("--similar-images takes =almost, =very, =similar or =somewhat, not =%1").arg(strLevel);
    return false;
}

CCfg SearchArgs::apply(CCfg cfg) const
{
    if (!m_listFolders.isEmpty())
        cfg.listFindPath = m_listFolders;
    // A given list decides all seven flags: "--criteria size,name" turns the other five off,
    // whatever cfg had set.
    if (m_criteria) {
        for (const Criterion& criterion : kCriteria)
            cfg.*criterion.pFlag = m_criteria->contains(QLatin1String(criterion.pName));
    }
    // The optionals are tested for being set, not for their value, so a minimum of 0 still
    // overrides cfg, and layout (false) or level 0 still switches its search on below.
    if (m_iMinSize)
        cfg.iMinFileSize = *m_iMinSize;
    // Plain switches only turn things on; without the option the value in cfg stands.
    if (m_bHidden)
        cfg.bIncludeHidden = true;
    // Patterns are added to those in cfg, while folders and criteria replace theirs.
    cfg.listExcludeNames += m_listExclude;
    if (m_bFolderContentOnly) {
        cfg.bFindFolderCopies = true;
        cfg.bFolderContentOnly = *m_bFolderContentOnly;
    }
    if (m_bKeptFolders)
        cfg.bFindKeptFolders = true;
    if (m_iPictureLevel) {
        cfg.bFindSimilarPictures = true;
        cfg.iPictureLevel = *m_iPictureLevel;
    }
    if (m_bTurns)
        cfg.bPictureTurns = true;
    return cfg;
}

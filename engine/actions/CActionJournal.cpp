/*
 * Turns what a file action did into lines of text and back again. A writer calls begin, then add
 * for folders and files as they go, then finish; begin and the destructor also call finish, so a
 * journal left open ends the same way. The line builders and the parsers mirror each other: the
 * order of fields in entryLine and folderLine must match the indexes in parseEntry and
 * parseFolder. The number of files written, not of folders, decides whether a journal stays on
 * disk.
 */
#include "actions/CActionJournal.h"

#include "base/COwnPath.h"
#include "base/CPath.h"
#include "record/CFileStat.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
const QByteArray kMagic = QByteArrayLiteral("twinsift-undo");
constexpr int kVersion = 2; // 1 had no folders' identities: such a journal cannot be proven
const QString kSuffix = QStringLiteral(".journal");

// A tab or newline in a name becomes %09 or %0A, so it cannot be taken for a separator, and '%'
// itself becomes %25, so decodePath gets the same bytes back. Only '/' is exempted, which keeps
// paths readable: "/a b/c" is written as "/a%20b/c".
QByteArray encodePath(const QString& strPath)
{
    return CPath::native(strPath).toPercentEncoding("/");
}

QString decodePath(const QByteArray& field)
{
    return CPath::fromNative(QByteArray::fromPercentEncoding(field));
}

// Two whole numbers, not a decimal fraction: 5 seconds and 42 nanoseconds give "5.42", without
// zeros filled in, and parseTime reads the part after the dot as 42 again.
QByteArray timeField(const CFileTime& time)
{
    return QByteArray::number(time.iSecs) + '.' + QByteArray::number(time.iNsecs);
}

// A field without a dot, or beginning with one, fails on iDot > 0. Seconds may be negative ("-3.5"
// is -3 seconds and 5 nanoseconds), nanoseconds may not. The time is overwritten even when the
// result is false.
bool parseTime(const QByteArray& field, CFileTime& time)
{
    const int iDot = field.indexOf('.');
    bool bSecs = false;
    bool bNsecs = false;
    time.iSecs = field.left(iDot).toLongLong(&bSecs);
    time.iNsecs = field.mid(iDot + 1).toInt(&bNsecs);
    return iDot > 0 && bSecs && bNsecs && time.iNsecs >= 0 && time.iNsecs < 1000000000;
}

QByteArray idFields(const CFileId& id)
{
    return QByteArray::number(id.iDevice) + '\t' + QByteArray::number(id.iInode);
}

// With bKnown false an unknown id is accepted too, but both numbers must still read.
bool parseId(const QByteArray& device, const QByteArray& inode, CFileId& id, bool bKnown = true)
{
    bool bDevice = false;
    bool bInode = false;
    id.iDevice = device.toULongLong(&bDevice);
    id.iInode = inode.toULongLong(&bInode);
    return bDevice && bInode && (id.isKnown() || !bKnown);
}

// Fills the entry first and judges it afterwards, so after false it holds half-read values; read
// therefore uses a new Entry for each line. The trash record may be empty, as its tab is written
// all the same and the line keeps its 17 fields.
bool parseEntry(const QByteArray& line, CActionJournal::Entry& entry)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 17 || fields[0].isEmpty() || fields[1].isEmpty())
        return false;
    bool bSize = false;
    bool bMode = false;
    bool bOwner = false;
    bool bGroup = false;
    entry.strFrom = decodePath(fields[0]);
    entry.strTo = decodePath(fields[1]);
    entry.strTrashInfo = decodePath(fields[2]);
    entry.iSize = fields[5].toLongLong(&bSize);
    // Base 8, as entryLine writes it: "755" is 493. Read as decimal, the permissions would come
    // out wrong.
    entry.iFromMode = fields[10].toInt(&bMode, 8);
    entry.iFromOwner = fields[11].toUInt(&bOwner);
    entry.iFromGroup = fields[12].toUInt(&bGroup);
    // Only absolute paths, and only the permission bits of a folder.
    return parseId(fields[3], fields[4], entry.id) && bSize && entry.iSize >= 0 &&
           parseTime(fields[6], entry.lastWrite) && parseTime(fields[7], entry.statusChange) &&
           parseId(fields[8], fields[9], entry.fromFolder) && bMode && entry.iFromMode >= 0 &&
           entry.iFromMode <= 07777 && bOwner && bGroup &&
           // The folder above may have been one the action could not open: then a folder removed
           // as emptied cannot be made again, but the file can still go back into one that is there.
           parseId(fields[13], fields[14], entry.fromParent, false) &&
           parseId(fields[15], fields[16], entry.toFolder) && QDir::isAbsolutePath(entry.strFrom) &&
           QDir::isAbsolutePath(entry.strTo) &&
           (entry.strTrashInfo.isEmpty() || QDir::isAbsolutePath(entry.strTrashInfo));
}

// A file's line cannot be confused with this one: it has 17 fields instead of 7 and starts with an
// absolute path, never a bare word.
const QByteArray kFolderMark = QByteArrayLiteral("folder");

// "folder", path, mode, owner, group, the folder above's device and inode. Older readers take
// it for a line that does not read, and leave it out.
bool parseFolder(const QByteArray& line, CActionJournal::Folder& folder)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 7 || fields[0] != kFolderMark || fields[1].isEmpty())
        return false;
    bool bMode = false;
    bool bOwner = false;
    bool bGroup = false;
    folder.strPath = decodePath(fields[1]);
    folder.iMode = fields[2].toInt(&bMode, 8);
    folder.iOwner = fields[3].toUInt(&bOwner);
    folder.iGroup = fields[4].toUInt(&bGroup);
    // The path must already be in its cleaned form, so "/a/../b" and "/a/b/" are refused. Unlike
    // the fromParent of an entry, the parent must be known here, since the folder can only be made
    // again inside it.
    return bMode && folder.iMode >= 0 && folder.iMode <= 07777 && bOwner && bGroup &&
           parseId(fields[5], fields[6], folder.parent) && QDir::isAbsolutePath(folder.strPath) &&
           QDir::cleanPath(folder.strPath) == folder.strPath;
}

} // namespace

// The status-change time also moves when the mode, the owner or the number of links changes, which
// the size and modification time do not show.
bool CActionJournal::Entry::matches(const CFileStat& now) const
{
    return now.bExists && now.id == id && now.iSize == iSize && now.lastWrite == lastWrite &&
           now.statusChange == statusChange;
}

CActionJournal::~CActionJournal()
{
    finish();
}

QString CActionJournal::folder()
{
    const QString strData = CPath::dataHome();
    return strData.isEmpty() ? QString() : strData + QStringLiteral("/twinsift/undo");
}

QStringList CActionJournal::list()
{
    const QString strFolder = folder();
    if (strFolder.isEmpty())
        return {};
    // The names begin with the time of the action, so that the newest sorts last.
    QStringList listNames =
        QDir(strFolder).entryList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden, QDir::Name);
    QStringList listPaths;
    for (auto it = listNames.crbegin(); it != listNames.crend(); ++it)
        listPaths.append(strFolder + QLatin1Char('/') + *it);
    return listPaths;
}

void CActionJournal::prune()
{
    const QStringList listPaths = list();
    // The list is newest first, so the index starts at the first journal too many: of 12 journals,
    // indexes 10 and 11 go. One that cannot be removed is listed again at the next call.
    for (int i = kKept; i < listPaths.size(); ++i)
        QFile::remove(listPaths.at(i));
}

// The kind is stored as its number, so the values of CFileAction::Kind are part of the file
// format: renumbering them would change what existing journals say.
QByteArray CActionJournal::headerLine(CFileAction::Kind kind, const QDateTime& when)
{
    return kMagic + '\t' + QByteArray::number(kVersion) + '\t' + QByteArray::number(int(kind)) + '\t' +
           when.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
}

// Each idFields gives two fields, so these 13 values make the 17 fields parseEntry counts. A field
// added or moved here needs the same change there and a new kVersion.
QByteArray CActionJournal::entryLine(const Entry& entry)
{
    return encodePath(entry.strFrom) + '\t' + encodePath(entry.strTo) + '\t' +
           encodePath(entry.strTrashInfo) + '\t' + idFields(entry.id) + '\t' +
           QByteArray::number(entry.iSize) + '\t' + timeField(entry.lastWrite) + '\t' +
           timeField(entry.statusChange) + '\t' + idFields(entry.fromFolder) + '\t' +
           QByteArray::number(entry.iFromMode, 8) + '\t' + QByteArray::number(entry.iFromOwner) + '\t' +
           QByteArray::number(entry.iFromGroup) + '\t' + idFields(entry.fromParent) + '\t' +
           idFields(entry.toFolder) + '\n';
}

QByteArray CActionJournal::folderLine(const Folder& folder)
{
    return kFolderMark + '\t' + encodePath(folder.strPath) + '\t' + QByteArray::number(folder.iMode, 8) +
           '\t' + QByteArray::number(folder.iOwner) + '\t' + QByteArray::number(folder.iGroup) + '\t' +
           idFields(folder.parent) + '\n';
}

QString CActionJournal::folderProblem()
{
#if defined(Q_OS_UNIX)
    const QString strFolder = folder();
    if (strFolder.isEmpty())
        return QCoreApplication::translate("CActionJournal", "找不到用户的数据目录");
    // The program's folder in the data folder and the journals' folder below it, each as it is.
    for (const QString& strPath : {QFileInfo(strFolder).path(), strFolder}) {
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well
        // and such a link goes on to the check. If the upper folder is missing, the lower one is
        // too, and there is nothing to judge.
        if (!QFileInfo(strPath).exists() && !QFileInfo(strPath).isSymLink())
            return QString();
        const QString strWhy = COwnPath::problem(strPath, COwnPath::Folder);
        if (!strWhy.isEmpty())
            return strWhy;
    }
#endif
    return QString();
}

bool CActionJournal::begin(CFileAction::Kind kind)
{
    // Must come first: finish still needs the path and the count of the earlier journal, which are
    // replaced below.
    finish();
    const QString strFolder = folder();
    if (strFolder.isEmpty()) {
        m_strError = QCoreApplication::translate("CActionJournal", "找不到用户的数据目录");
        return false;
    }
    // Made for the user alone; one that is there must be the user's own, no link, and
    // writable by no one else (a journal steers where files are moved back to).
    const QString strProgram = QFileInfo(strFolder).path();
#if defined(Q_OS_UNIX)
    // Run as root on another user's data folder (sudo -E keeps HOME): nothing goes into a
    // folder of another user's, nor is made there. The system's own folders (root's) are no
    // one's in particular.
    for (QString strUp = QFileInfo(strProgram).path();; strUp = QFileInfo(strUp).path()) {
        struct stat st;
        // Judges the nearest folder that exists, going up from the data folder: if /a/b/c and /a/b
        // are missing, /a decides, as the others would be made in it.
        if (::stat(CPath::native(strUp).constData(), &st) == 0) {
            if (st.st_uid != ::geteuid() && st.st_uid != 0) {
                m_strError = QCoreApplication::translate("CActionJournal", "%1 属于另一个用户").arg(strUp);
                return false;
            }
            break;
        }
        // The root is its own parent; without this test the loop would never end there.
        if (QFileInfo(strUp).path() == strUp)
            break;
    }
#endif
    if (!QDir().mkpath(QFileInfo(strProgram).path())) {
        m_strError = QCoreApplication::translate("CActionJournal", "无法建立目录 %1").arg(strFolder);
        return false;
    }
#if defined(Q_OS_UNIX)
    for (const QString& strPath : {strProgram, strFolder}) {
        // mkdir sets the mode in the same step, so the folder is at no moment open to others.
        // EEXIST is let through because folderProblem judges below whatever was already there.
        if (::mkdir(CPath::native(strPath).constData(), 0700) != 0 && errno != EEXIST) {
            m_strError = QCoreApplication::translate("CActionJournal", "无法建立目录 %1").arg(strPath);
            return false;
        }
    }
#else
    if (!QDir().mkpath(strFolder)) {
        m_strError = QCoreApplication::translate("CActionJournal", "无法建立目录 %1").arg(strFolder);
        return false;
    }
#endif
    m_strError = folderProblem();
    if (!m_strError.isEmpty())
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // UTC and fixed width, so that the order of names is the order of time, which list and prune
    // rely on.
    const QString strStamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Unbuffered, so that each line reaches the system as it is written.
    for (int i = 0; i < 100; ++i) {
        m_strPath = strFolder + QLatin1Char('/') + strStamp +
                    QStringLiteral("-%1").arg(i, 2, 10, QLatin1Char('0')) + kSuffix;
        m_file.setFileName(m_strPath);
        // NewOnly refuses a name already taken, so two actions in the same millisecond get -00 and
        // -01 and neither overwrites the other.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        // The open failed although the name is free, so the next number would fail as well.
        if (!QFile::exists(m_strPath))
            break;
    }
    if (!m_file.isOpen()) {
        m_strError = m_file.errorString();
        m_strPath.clear();
        return false;
    }
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray header = headerLine(kind, now);
    // Without a whole header read would refuse the file, so it is removed at once. The path is
    // cleared last because the removal needs it.
    if (m_file.write(header) != header.size()) {
        m_strError = m_file.errorString();
        m_file.close();
        QFile::remove(m_strPath);
        m_strPath.clear();
        return false;
    }
    m_iEntries = 0;
    return true;
}

bool CActionJournal::writeLine(const QByteArray& line)
{
    if (!m_file.isOpen())
        return false;
    if (m_file.write(line) != line.size()) {
        m_strError = m_file.errorString();
        return false;
    }
    return true;
}

bool CActionJournal::add(const Entry& entry)
{
    if (!writeLine(entryLine(entry)))
        return false;
    // Counted only once the line is written, so finish does not keep a journal in which no file's
    // line succeeded.
    ++m_iEntries;
    return true;
}

bool CActionJournal::add(const Folder& folder)
{
    // Does not raise m_iEntries: a journal holding only folder lines is removed by finish, just as
    // rewrite removes one without entries.
    return writeLine(folderLine(folder));
}

// Does nothing when no journal is open, so it can be called repeatedly. After a journal is kept,
// m_strPath still names it.
void CActionJournal::finish()
{
    if (!m_file.isOpen())
        return;
    if (m_iEntries > 0) {
        // The journal tells where the files went: it must outlast a power cut as they do.
#if defined(Q_OS_UNIX)
        ::fsync(m_file.handle());
#endif
    }
    m_file.close();
    if (m_iEntries == 0) {
        QFile::remove(m_strPath);
        m_strPath.clear();
    } else {
        prune();
    }
}

bool CActionJournal::read(const QString& strPath, Contents& contents, QString* pError)
{
    const auto fail = [pError](const QString& strWhy) {
        if (pError)
            *pError = strWhy;
        return false;
    };
    QString strWhy = folderProblem();
    QFile file;
#if defined(Q_OS_UNIX)
    // Opened without following a link, and checked through the descriptor read from.
    const int iFd =
        ::open(CPath::native(strPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting for a
    // writer when the name belongs to a pipe.
    if (iFd < 0)
        return fail(errno == ELOOP
                        ? QCoreApplication::translate("CActionJournal", "%1 是一个链接").arg(strPath)
                        : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    if (strWhy.isEmpty())
        strWhy = ::fstat(iFd, &st) != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                        : COwnPath::problem(strPath, st, COwnPath::File);
    // Once this open succeeds the QFile owns the descriptor and closes it. A reason found earlier
    // skips the open, and the descriptor is closed here.
    if (!strWhy.isEmpty() || !file.open(iFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(iFd);
        return fail(strWhy.isEmpty() ? file.errorString() : strWhy);
    }
#else
    file.setFileName(strPath);
    if (!strWhy.isEmpty() || !file.open(QIODevice::ReadOnly))
        return fail(strWhy.isEmpty() ? file.errorString() : strWhy);
#endif
    const QList<QByteArray> lines = file.readAll().split('\n');
    // value() gives an empty field where one is missing, so an empty file fails the test below
    // instead of reading past the end of the list.
    const QList<QByteArray> header = lines.value(0).split('\t');
    bool bKind = false;
    const int iKind = header.value(2).toInt(&bKind);
    if (header.size() != 4 || header[0] != kMagic || !bKind ||
        !CFileAction::canUndo(CFileAction::Kind(iKind)))
        return fail(QCoreApplication::translate("CActionJournal", "不是撤销记录"));
    if (header[1].toInt() != kVersion)
        return fail(QCoreApplication::translate("CActionJournal", "撤销记录是旧版本写的，无法核对"));
    // The caller's contents are touched only from here on; a refused file leaves them as they
    // were.
    contents.kind = CFileAction::Kind(iKind);
    contents.when = QDateTime::fromString(QString::fromLatin1(header[3]), Qt::ISODateWithMs);
    contents.listEntries.clear();
    contents.listFolders.clear();
    // The newline that ends the last line leaves one empty piece after it, which neither parser
    // accepts. Files and folders go into separate lists, each in the order of the file.
    for (int i = 1; i < lines.size(); ++i) {
        Entry entry;
        Folder folder;
        // The last line may be cut short by a crash; a line that does not read is left out.
        if (parseEntry(lines[i], entry))
            contents.listEntries.append(entry);
        else if (parseFolder(lines[i], folder))
            contents.listFolders.append(folder);
    }
    return true;
}

bool CActionJournal::rewrite(const QString& strPath, const Contents& contents)
{
    // A journal that is already gone counts as removed.
    if (contents.listEntries.isEmpty())
        return QFile::remove(strPath) || !QFile::exists(strPath);
    // The old journal stays in place until commit. A failed write makes commit fail, so the single
    // writes need no check of their own.
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(headerLine(contents.kind, contents.when));
    // Folder lines may all come first, whatever their place was before, since read sorts lines by
    // their form and not by position.
    for (const Folder& folder : contents.listFolders)
        file.write(folderLine(folder));
    for (const Entry& entry : contents.listEntries)
        file.write(entryLine(entry));
    return file.commit();
}

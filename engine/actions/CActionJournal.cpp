#include "actions/CActionJournal.h"

#include "base/CPath.h"
#include "record/CFileStat.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
const QByteArray kMagic = QByteArrayLiteral("twinsift-undo");
constexpr int kVersion = 1;
const QString kSuffix = QStringLiteral(".journal");

QByteArray encodePath(const QString& strPath)
{
    return CPath::native(strPath).toPercentEncoding("/");
}

QString decodePath(const QByteArray& field)
{
    return CPath::fromNative(QByteArray::fromPercentEncoding(field));
}

QByteArray timeField(const CFileTime& time)
{
    return QByteArray::number(time.iSecs) + '.' + QByteArray::number(time.iNsecs);
}

bool parseTime(const QByteArray& field, CFileTime& time)
{
    const int iDot = field.indexOf('.');
    bool bSecs = false;
    bool bNsecs = false;
    time.iSecs = field.left(iDot).toLongLong(&bSecs);
    time.iNsecs = field.mid(iDot + 1).toInt(&bNsecs);
    return iDot > 0 && bSecs && bNsecs && time.iNsecs >= 0 && time.iNsecs < 1000000000;
}

bool parseEntry(const QByteArray& line, CActionJournal::Entry& entry)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 8 || fields[0].isEmpty() || fields[1].isEmpty())
        return false;
    bool bDevice = false;
    bool bInode = false;
    bool bSize = false;
    entry.strFrom = decodePath(fields[0]);
    entry.strTo = decodePath(fields[1]);
    entry.strTrashInfo = decodePath(fields[2]);
    entry.id.iDevice = fields[3].toULongLong(&bDevice);
    entry.id.iInode = fields[4].toULongLong(&bInode);
    entry.iSize = fields[5].toLongLong(&bSize);
    return bDevice && bInode && bSize && parseTime(fields[6], entry.lastWrite) &&
           parseTime(fields[7], entry.statusChange);
}
} // namespace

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
    for (int i = kKept; i < listPaths.size(); ++i)
        QFile::remove(listPaths.at(i));
}

QByteArray CActionJournal::headerLine(CFileAction::Kind kind, const QDateTime& when)
{
    return kMagic + '\t' + QByteArray::number(kVersion) + '\t' + QByteArray::number(int(kind)) + '\t' +
           when.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
}

QByteArray CActionJournal::entryLine(const Entry& entry)
{
    return encodePath(entry.strFrom) + '\t' + encodePath(entry.strTo) + '\t' +
           encodePath(entry.strTrashInfo) + '\t' + QByteArray::number(entry.id.iDevice) + '\t' +
           QByteArray::number(entry.id.iInode) + '\t' + QByteArray::number(entry.iSize) + '\t' +
           timeField(entry.lastWrite) + '\t' + timeField(entry.statusChange) + '\n';
}

bool CActionJournal::begin(CFileAction::Kind kind)
{
    finish();
    const QString strFolder = folder();
    if (strFolder.isEmpty()) {
        m_strError = QCoreApplication::translate("CActionJournal", "找不到用户的数据目录");
        return false;
    }
    if (!QDir().mkpath(strFolder)) {
        m_strError = QCoreApplication::translate("CActionJournal", "无法建立目录 %1").arg(strFolder);
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString strStamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Unbuffered, so that each line reaches the system as it is written.
    for (int i = 0; i < 100; ++i) {
        m_strPath = strFolder + QLatin1Char('/') + strStamp +
                    QStringLiteral("-%1").arg(i, 2, 10, QLatin1Char('0')) + kSuffix;
        m_file.setFileName(m_strPath);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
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

bool CActionJournal::add(const Entry& entry)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray line = entryLine(entry);
    if (m_file.write(line) != line.size()) {
        m_strError = m_file.errorString();
        return false;
    }
    ++m_iEntries;
    return true;
}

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

bool CActionJournal::read(const QString& strPath, Contents& contents)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QList<QByteArray> header = lines.value(0).split('\t');
    bool bKind = false;
    const int iKind = header.value(2).toInt(&bKind);
    if (header.size() != 4 || header[0] != kMagic || header[1].toInt() != kVersion || !bKind ||
        !CFileAction::canUndo(CFileAction::Kind(iKind)))
        return false;
    contents.kind = CFileAction::Kind(iKind);
    contents.when = QDateTime::fromString(QString::fromLatin1(header[3]), Qt::ISODateWithMs);
    contents.listEntries.clear();
    for (int i = 1; i < lines.size(); ++i) {
        Entry entry;
        // The last line may be cut short by a crash; a line that does not read is left out.
        if (parseEntry(lines[i], entry))
            contents.listEntries.append(entry);
    }
    return true;
}

bool CActionJournal::rewrite(const QString& strPath, const Contents& contents)
{
    if (contents.listEntries.isEmpty())
        return QFile::remove(strPath) || !QFile::exists(strPath);
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(headerLine(contents.kind, contents.when));
    for (const Entry& entry : contents.listEntries)
        file.write(entryLine(entry));
    return file.commit();
}

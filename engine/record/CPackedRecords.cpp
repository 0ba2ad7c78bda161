/*
 * Packs file records into byte chunks and rebuilds them on demand. add() appends the folder to
 * m_folders when it differs from the last one, asks room() for the worst-case space and writes the
 * fields one after another. head() and make() must read them back in exactly that order, since
 * nothing in an entry marks where a field starts. File sizes stay outside the entries in m_sizes,
 * so bySize() sorts without decoding anything. m_sizes and m_at run in parallel, and an entry's
 * number is its index in both.
 */
#include "record/CPackedRecords.h"

#include "record/CFileInfo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
// An entry: a byte of flags, then variable-length integers (seven bits a byte, low first),
// signed ones zigzagged; times as differences from the modification time, taken modulo 2^64
// so that any value comes back exactly.
enum Flag : unsigned char
{
    // This bit is the value itself; no bytes follow for it.
    kLink = 1,
    kAscii = 2,       // the name's units are all below 0x80, a byte each; else two bytes each
    kOtherDevice = 4, // the file's device is not its folder's
    kWriteSecs = 8,   // iLastWriteTime is not lastWrite's seconds
    // strFullMD5 is not empty and its text follows.
    kDigest = 16,
    kExtras = 32, // iDigestClass and iReadAt
};

// A larger entry gets a chunk of its own size, see room().
constexpr size_t kChunk = size_t(1) << 20;
constexpr size_t kMaxNumber = 10; // bytes of a 64-bit variable-length integer

// The high bit of a byte says that another follows: 300 becomes 0xAC 0x02. Returns the position
// after the last byte written.
unsigned char* putNumber(unsigned char* p, quint64 iValue)
{
    while (iValue >= 0x80) {
        *p++ = static_cast<unsigned char>(iValue | 0x80);
        iValue >>= 7;
    }
    *p++ = static_cast<unsigned char>(iValue);
    return p;
}

// Moves p past the number. There is no end check, so p must stand at the start of a number written
// by putNumber().
quint64 getNumber(const unsigned char*& p)
{
    quint64 iValue = 0;
    for (int iShift = 0;; iShift += 7) {
        const unsigned char c = *p++;
        iValue |= quint64(c & 0x7f) << iShift;
        if (!(c & 0x80))
            return iValue;
    }
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small negative values stay short too; a plain cast
// would give them ten bytes.
quint64 zigzag(qint64 iValue)
{
    return (quint64(iValue) << 1) ^ quint64(iValue >> 63);
}

qint64 unzigzag(quint64 iValue)
{
    // For odd values the right side is all ones and flips every bit: 3 gives 1, flipped to -2. For
    // even values it is 0.
    return qint64((iValue >> 1) ^ (~(iValue & 1) + 1));
}

// a - b and its inverse, modulo 2^64.
quint64 difference(qint64 a, qint64 b)
{
    // Subtracted as unsigned, because a signed difference of two extreme times could overflow,
    // which is undefined.
    return zigzag(qint64(quint64(a) - quint64(b)));
}

qint64 undifference(quint64 iStored, qint64 b)
{
    return qint64(quint64(unzigzag(iStored)) + quint64(b));
}

// True for an empty text.
bool isAscii(const QString& strText)
{
    const QChar* p = strText.constData();
    for (qsizetype i = 0; i < strText.size(); ++i) {
        if (p[i].unicode() >= 0x80)
            return false;
    }
    return true;
}

// The length counts UTF-16 units, not bytes. The form chosen by bAscii is not stored here:
// getText() must be given the same value.
unsigned char* putText(unsigned char* p, const QString& strText, bool bAscii)
{
    p = putNumber(p, quint64(strText.size()));
    const QChar* pUnits = strText.constData();
    if (bAscii) {
        for (qsizetype i = 0; i < strText.size(); ++i)
            *p++ = static_cast<unsigned char>(pUnits[i].unicode());
        return p;
    }
    const size_t iBytes = size_t(strText.size()) * sizeof(QChar);
    // Copied as bytes, since p may have any alignment within an entry.
    std::memcpy(p, pUnits, iBytes);
    return p + iBytes;
}

QString getText(const unsigned char*& p, bool bAscii)
{
    const qsizetype iUnits = qsizetype(getNumber(p));
    if (bAscii) {
        // Latin-1 turns each byte into the unit of the same value, the exact reverse of the
        // narrowing in putText().
        const QString strText = QString::fromLatin1(reinterpret_cast<const char*>(p), iUnits);
        p += iUnits;
        return strText;
    }
    QString strText(iUnits, Qt::Uninitialized);
    std::memcpy(strText.data(), p, size_t(iUnits) * sizeof(QChar));
    p += size_t(iUnits) * sizeof(QChar);
    return strText;
}
} // namespace

CPackedRecords::CPackedRecords() = default;
CPackedRecords::~CPackedRecords() = default;

// Returns space for at least iBytes without claiming it: add() advances m_iChunkUsed once the
// entry is complete. An entry never spans two chunks, so the unused tail of a chunk is left behind
// when the next entry might not fit.
unsigned char* CPackedRecords::room(size_t iBytes)
{
    if (m_chunks.empty() || m_iChunkSize - m_iChunkUsed < iBytes) {
        m_iChunkSize = std::max(kChunk, iBytes);
        // Not zeroed: only the pages written to become resident (a pack of a few hundred files
        // costs what they take, not the chunk).
        m_chunks.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[m_iChunkSize]));
        m_iChunkUsed = 0;
    }
    return m_chunks.back().get() + m_iChunkUsed;
}

const unsigned char* CPackedRecords::at(size_t iEntry) const
{
    // The upper half picks the chunk, the lower the byte in it: 2 << 32 | 5 is byte 5 of the third
    // chunk.
    const quint64 iAt = m_at[iEntry];
    return m_chunks[size_t(iAt >> 32)].get() + size_t(iAt & 0xffffffffu);
}

size_t CPackedRecords::add(const CFileInfo& record)
{
    if (count() >= kMaxEntries)
        throw std::length_error("too many files");
    // Only the last folder is compared, which suffices while a folder's files arrive together; a
    // folder returned to later just gets another row. Equal data pointers mean a shared text and
    // spare the comparison of its characters.
    if (m_folders.empty() || m_folders.back().id != record.folderId ||
        (m_folders.back().strPath.constData() != record.strFilePath.constData() &&
         m_folders.back().strPath != record.strFilePath))
        m_folders.push_back({record.strFilePath, record.folderId});
    const Folder& folder = m_folders.back();

    const bool bAscii = isAscii(record.strFileName);
    unsigned char iFlags = bAscii ? kAscii : 0;
    if (record.bLink)
        iFlags |= kLink;
    // The device is stored only when it differs; otherwise head() takes the folder's.
    if (record.id.iDevice != folder.id.iDevice)
        iFlags |= kOtherDevice;
    if (record.iLastWriteTime != record.lastWrite.iSecs)
        iFlags |= kWriteSecs;
    if (!record.strFullMD5.isEmpty())
        iFlags |= kDigest;
    if (record.iDigestClass != 0 || record.iReadAt != 0)
        iFlags |= kExtras;

    // The upper bound: the flags, at most 14 numbers (two of them text lengths), the digest class,
    // and both texts at two bytes a unit. The writes below check no limit, so a field added to the
    // entry must be counted here too.
    const size_t iMost = 1 + 14 * kMaxNumber + 1 +
                         sizeof(QChar) * size_t(record.strFileName.size() + record.strFullMD5.size());
    unsigned char* const pStart = room(iMost);
    unsigned char* p = pStart;
    *p++ = iFlags;
    p = putNumber(p, m_folders.size() - 1);
    p = putText(p, record.strFileName, bAscii);
    p = putNumber(p, record.id.iInode);
    if (iFlags & kOtherDevice)
        p = putNumber(p, record.id.iDevice);
    // The other times are stored relative to this one, as they are often close: a base of 1000 and
    // a status change at 1005 store 5, zigzagged to 10, in one byte.
    const qint64 iBase = record.lastWrite.iSecs;
    p = putNumber(p, zigzag(iBase));
    p = putNumber(p, zigzag(record.lastWrite.iNsecs));
    p = putNumber(p, difference(record.statusChange.iSecs, iBase));
    p = putNumber(p, zigzag(record.statusChange.iNsecs));
    p = putNumber(p, difference(record.iCreationTime, iBase));
    p = putNumber(p, difference(record.iLastAccessTime, iBase));
    if (iFlags & kWriteSecs)
        p = putNumber(p, difference(record.iLastWriteTime, iBase));
    p = putNumber(p, record.iNames);
    // Written at two bytes a unit, as no flag records whether the digest is ASCII; make() reads it
    // the same way.
    if (iFlags & kDigest)
        p = putText(p, record.strFullMD5, false);
    if (iFlags & kExtras) {
        *p++ = record.iDigestClass;
        p = putNumber(p, record.iReadAt);
    }

    m_sizes.push_back(record.iFileSize);
    try {
        m_at.push_back(quint64(m_chunks.size() - 1) << 32 | m_iChunkUsed);
    } catch (...) {
        m_sizes.pop_back(); // no entry half added
        throw;
    }
    // Moved last: if a push above throws, the next entry simply overwrites these bytes.
    m_iChunkUsed += size_t(p - pStart);
    return count() - 1;
}

// Decodes an entry up to its id and leaves head.p at the modification time, where make() goes on.
CPackedRecords::Head CPackedRecords::head(size_t iEntry, QString* pName) const
{
    Head head;
    head.p = at(iEntry);
    head.iFlags = *head.p++;
    head.pFolder = &m_folders[size_t(getNumber(head.p))];
    if (pName) {
        *pName = getText(head.p, head.iFlags & kAscii);
    } else {
        const quint64 iUnits = getNumber(head.p);
        // A name of 5 units takes 5 bytes as ASCII, 10 otherwise.
        head.p += (head.iFlags & kAscii) ? iUnits : iUnits * sizeof(QChar);
    }
    head.id.iInode = getNumber(head.p);
    head.id.iDevice = (head.iFlags & kOtherDevice) ? getNumber(head.p) : head.pFolder->id.iDevice;
    return head;
}

CFileId CPackedRecords::id(size_t iEntry) const
{
    return head(iEntry, nullptr).id;
}

CFileInfo* CPackedRecords::make(size_t iEntry) const
{
    // Owned here until the end, so that a failed allocation of a text does not leak the record.
    auto pRecord = std::make_unique<CFileInfo>();
    CFileInfo& record = *pRecord;
    Head head = this->head(iEntry, &record.strFileName);
    const unsigned char iFlags = head.iFlags;
    // A reference, so that each read below moves on the position head() left.
    const unsigned char*& p = head.p;
    record.strFilePath = head.pFolder->strPath;
    record.folderId = head.pFolder->id;
    record.iFileSize = m_sizes[iEntry];
    record.id = head.id;
    // Must be read first: the differences below are added to it.
    const qint64 iBase = unzigzag(getNumber(p));
    record.lastWrite.iSecs = iBase;
    record.lastWrite.iNsecs = qint32(unzigzag(getNumber(p)));
    record.statusChange.iSecs = undifference(getNumber(p), iBase);
    record.statusChange.iNsecs = qint32(unzigzag(getNumber(p)));
    record.iCreationTime = undifference(getNumber(p), iBase);
    record.iLastAccessTime = undifference(getNumber(p), iBase);
    record.iLastWriteTime = (iFlags & kWriteSecs) ? undifference(getNumber(p), iBase) : iBase;
    record.iNames = quint16(getNumber(p));
    if (iFlags & kDigest)
        record.strFullMD5 = getText(p, false);
    if (iFlags & kExtras) {
        record.iDigestClass = *p++;
        record.iReadAt = quint32(getNumber(p));
    }
    record.bLink = (iFlags & kLink) != 0;
    return pRecord.release();
}

std::vector<quint32> CPackedRecords::bySize() const
{
    std::vector<quint32> order(count());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    // The number breaks ties, which makes the order unique although std::sort is not stable. Sizes
    // 5, 9, 5 give 1, 0, 2.
    std::sort(order.begin(), order.end(), [this](quint32 a, quint32 b) {
        const qint64 iA = m_sizes[a];
        const qint64 iB = m_sizes[b];
        return iA != iB ? iA > iB : a < b;
    });
    return order;
}

void CPackedRecords::clear()
{
    // Assigned new vectors, since clear() would keep their capacity allocated.
    m_folders = std::vector<Folder>();
    m_chunks = std::vector<std::unique_ptr<unsigned char[]>>();
    m_sizes = std::vector<qint64>();
    m_at = std::vector<quint64>();
    // Makes room() start a new chunk at the next add().
    m_iChunkUsed = m_iChunkSize = 0;
}

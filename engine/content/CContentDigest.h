#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>

class CMd5Lanes;
struct evp_md_ctx_st;

// The digests of a file's whole content: MD5, the store's FullMD5 column, and, when asked
// for, SHA-256, without which the digest cache takes no two files as equal (CDigestCache).
// Two digests of different construction: a pair of files made to share an MD5 (which can
// be done) does not share a SHA-256 as well.
struct CWholeDigest
{
    std::array<unsigned char, 16> md5{};
    std::array<unsigned char, 32> sha256{};

    QString md5Text() const;
    bool operator==(const CWholeDigest& other) const { return md5 == other.md5 && sha256 == other.sha256; }
    bool operator!=(const CWholeDigest& other) const { return !(*this == other); }
    bool operator<(const CWholeDigest& other) const
    {
        return md5 != other.md5 ? md5 < other.md5 : sha256 < other.sha256;
    }
};

// Computes CWholeDigest over data added in turn. The MD5 is this program's own (CMd5Lanes, one
// lane: as fast as libcrypto's, which is one chain of steps too), so that a search without the
// digest cache never loads libcrypto (CLibCrypto: 5 ms of every start, its setting up
// included); the SHA-256 comes from libcrypto, which uses the processor's SHA instructions
// where there are any (eight times Qt's here).
class CContentDigest
{
public:
    // Without bSha256 only the MD5 is computed, and the result's sha256 stays zero; without
    // bMd5 (its MD5 computed elsewhere) the result's md5 stays zero.
    explicit CContentDigest(bool bSha256, bool bMd5 = true);
    CContentDigest(const CContentDigest&) = delete;
    CContentDigest& operator=(const CContentDigest&) = delete;
    ~CContentDigest();

    void add(const char* pData, qint64 iSize);
    CWholeDigest result();

    static CWholeDigest of(const char* pData, qint64 iSize, bool bSha256);

    // Loads and sets libcrypto up now, on the calling thread; false when it cannot be loaded
    // (no SHA-256: a digest that asks for one throws). Its first use leaves some 4,000 small
    // blocks allocated for good; made on a search's thread, amid the search's own, they keep
    // that thread's freed memory resident for as long as the process lives.
    static bool prepare();

private:
    std::unique_ptr<CMd5Lanes> m_pMd5;
    unsigned char m_pending[64]; // the bytes of the MD5's block not complete yet
    size_t m_iPending = 0;
    quint64 m_iTotal = 0;
    evp_md_ctx_st* m_pSha256 = nullptr;
};

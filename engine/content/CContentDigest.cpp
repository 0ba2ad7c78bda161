/*
 * Feeds the same bytes to two independent digests, each there only when asked for: a libcrypto
 * SHA-256 context and a single MD5 lane. The lane takes whole 64-byte blocks, so add() carries
 * what is left over to its next call. result() closes both digests, so it comes once, after the
 * last add().
 */
#include "content/CContentDigest.h"

#include "content/CLibCrypto.h"
#include "content/CMd5Lanes.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {
const CLibCrypto& libCrypto()
{
    const CLibCrypto* pCrypto = CLibCrypto::get();
    if (!pCrypto)
        throw std::runtime_error("the SHA-256 is not available");
    return *pCrypto;
}

EVP_MD_CTX* started(const CLibCrypto& crypto)
{
    EVP_MD_CTX* pContext = crypto.newContext();
    if (!pContext)
        throw std::bad_alloc();
    // Freed here because nothing owns the context yet: when the constructor throws, the destructor
    // does not run.
    if (crypto.init(pContext, crypto.pSha256, nullptr) != 1) {
        crypto.freeContext(pContext);
        throw std::runtime_error("the digest could not be started");
    }
    return pContext;
}
} // namespace

QString CWholeDigest::md5Text() const
{
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(md5.data()), int(md5.size())).toHex());
}

bool CContentDigest::prepare()
{
    return CLibCrypto::get() != nullptr;
}

CContentDigest::CContentDigest(bool bSha256, bool bMd5) : m_pMd5(bMd5 ? new CMd5Lanes(1) : nullptr)
{
    if (bSha256)
        m_pSha256 = started(libCrypto());
}

CContentDigest::~CContentDigest()
{
    if (m_pSha256)
        CLibCrypto::get()->freeContext(m_pSha256);
}

void CContentDigest::add(const char* pData, qint64 iSize)
{
    if (m_pSha256 && CLibCrypto::get()->update(m_pSha256, pData, static_cast<size_t>(iSize)) != 1)
        throw std::runtime_error("the digest could not be computed");
    if (!m_pMd5 || iSize <= 0)
        return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
    size_t iLeft = static_cast<size_t>(iSize);
    m_iTotal += iLeft;
    // With 10 bytes pending and 100 added, 54 complete the block and the other 46 become the new
    // pending bytes.
    if (m_iPending > 0) {
        const size_t iTaken = qMin(iLeft, sizeof m_pending - m_iPending);
        std::memcpy(m_pending + m_iPending, p, iTaken);
        m_iPending += iTaken;
        p += iTaken;
        iLeft -= iTaken;
        // Still short of a block: going on would set m_iPending to 0 % 64 and lose the bytes kept
        // so far.
        if (m_iPending < sizeof m_pending)
            return;
        m_pMd5->single(0, m_pending, 1);
        m_iPending = 0;
    }
    m_pMd5->single(0, p, iLeft / 64);
    m_iPending = iLeft % 64;
    std::memcpy(m_pending, p + (iLeft - m_iPending), m_iPending);
}

CWholeDigest CContentDigest::result()
{
    CWholeDigest digest;
    // MD5 ends with the length of the whole message, hence the total beside the pending bytes.
    if (m_pMd5)
        digest.md5 = m_pMd5->finish(0, m_pending, m_iPending, m_iTotal);
    unsigned int iLength = 0;
    if (m_pSha256 && (CLibCrypto::get()->final(m_pSha256, digest.sha256.data(), &iLength) != 1 ||
                      iLength != digest.sha256.size()))
        throw std::runtime_error("the digest could not be computed");
    return digest;
}

CWholeDigest CContentDigest::of(const char* pData, qint64 iSize, bool bSha256)
{
    CContentDigest digest(bSha256);
    digest.add(pData, iSize);
    return digest.result();
}

#include "content/CContentDigest.h"

#include "content/CMd5Lanes.h"

#include <openssl/evp.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {
// Fetched once: OpenSSL 3 looks an algorithm up again for every digest started by name.
const EVP_MD* sha256()
{
    static const EVP_MD* s_pMd = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return s_pMd ? s_pMd : EVP_sha256();
}

EVP_MD_CTX* started(const EVP_MD* pMd)
{
    EVP_MD_CTX* pContext = EVP_MD_CTX_new();
    if (!pContext)
        throw std::bad_alloc();
    if (EVP_DigestInit_ex(pContext, pMd, nullptr) != 1) {
        EVP_MD_CTX_free(pContext);
        throw std::runtime_error("the digest could not be started");
    }
    return pContext;
}

void update(EVP_MD_CTX* pContext, const char* pData, qint64 iSize)
{
    if (EVP_DigestUpdate(pContext, pData, static_cast<size_t>(iSize)) != 1)
        throw std::runtime_error("the digest could not be computed");
}

template <size_t N> void finish(EVP_MD_CTX* pContext, std::array<unsigned char, N>& digest)
{
    unsigned int iLength = 0;
    if (EVP_DigestFinal_ex(pContext, digest.data(), &iLength) != 1 || iLength != N)
        throw std::runtime_error("the digest could not be computed");
}
} // namespace

QString CWholeDigest::md5Text() const
{
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(md5.data()), int(md5.size())).toHex());
}

void CContentDigest::prepare()
{
    sha256();
}

CContentDigest::CContentDigest(bool bSha256, bool bMd5) : m_pMd5(bMd5 ? new CMd5Lanes(1) : nullptr)
{
    if (bSha256)
        m_pSha256 = started(sha256());
}

CContentDigest::~CContentDigest()
{
    EVP_MD_CTX_free(m_pSha256);
}

void CContentDigest::add(const char* pData, qint64 iSize)
{
    if (m_pSha256)
        update(m_pSha256, pData, iSize);
    if (!m_pMd5 || iSize <= 0)
        return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
    size_t iLeft = static_cast<size_t>(iSize);
    m_iTotal += iLeft;
    if (m_iPending > 0) {
        const size_t iTaken = qMin(iLeft, sizeof m_pending - m_iPending);
        std::memcpy(m_pending + m_iPending, p, iTaken);
        m_iPending += iTaken;
        p += iTaken;
        iLeft -= iTaken;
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
    if (m_pMd5)
        digest.md5 = m_pMd5->finish(0, m_pending, m_iPending, m_iTotal);
    if (m_pSha256)
        finish(m_pSha256, digest.sha256);
    return digest;
}

CWholeDigest CContentDigest::of(const char* pData, qint64 iSize, bool bSha256)
{
    CContentDigest digest(bSha256);
    digest.add(pData, iSize);
    return digest.result();
}

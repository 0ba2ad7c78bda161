#include "content/CContentDigest.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace {
// Fetched once: OpenSSL 3 looks an algorithm up again for every digest started by name.
const EVP_MD* md5()
{
    static const EVP_MD* s_pMd = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return s_pMd ? s_pMd : EVP_md5();
}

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
    md5();
    sha256();
}

CContentDigest::CContentDigest(bool bSha256, bool bMd5) : m_pMd5(bMd5 ? started(md5()) : nullptr)
{
    if (bSha256) {
        try {
            m_pSha256 = started(sha256());
        } catch (...) {
            EVP_MD_CTX_free(m_pMd5);
            throw;
        }
    }
}

CContentDigest::~CContentDigest()
{
    EVP_MD_CTX_free(m_pMd5);
    EVP_MD_CTX_free(m_pSha256);
}

void CContentDigest::add(const char* pData, qint64 iSize)
{
    if (m_pMd5)
        update(m_pMd5, pData, iSize);
    if (m_pSha256)
        update(m_pSha256, pData, iSize);
}

CWholeDigest CContentDigest::result()
{
    CWholeDigest digest;
    if (m_pMd5)
        finish(m_pMd5, digest.md5);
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

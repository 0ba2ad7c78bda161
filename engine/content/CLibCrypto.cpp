/*
 * Binds libcrypto's digest functions at run time. The first call of get() loads the library,
 * resolves each function by name and keeps the addresses in one shared object; later calls return
 * that object or, after a failure, null again without another attempt.
 */
#include "content/CLibCrypto.h"

#include <QLibrary>

namespace {
template <typename Function> bool resolve(QLibrary& library, const char* pName, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(pName));
    return function != nullptr;
}

bool load(CLibCrypto& crypto)
{
    // A QLibrary leaves its library loaded when it goes: the functions stay valid until the
    // process ends.
    static QLibrary s_library(CLibCrypto::fileName());
    if (!s_library.load())
        return false;
    decltype(&EVP_MD_fetch) fetch = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    if (!resolve(s_library, "EVP_MD_CTX_new", crypto.newContext) ||
        !resolve(s_library, "EVP_MD_CTX_free", crypto.freeContext) ||
        !resolve(s_library, "EVP_DigestInit_ex", crypto.init) ||
        !resolve(s_library, "EVP_DigestUpdate", crypto.update) ||
        !resolve(s_library, "EVP_DigestFinal_ex", crypto.final) || !resolve(s_library, "EVP_sha256", sha256))
        return false;
    // EVP_MD_fetch is the one symbol that may be missing, as it came with OpenSSL 3. Without it,
    // or when the fetch gives null, sha256() supplies the algorithm instead.
    if (resolve(s_library, "EVP_MD_fetch", fetch))
        crypto.pSha256 = fetch(nullptr, "SHA256", nullptr);
    if (!crypto.pSha256)
        crypto.pSha256 = sha256();
    return true;
}
} // namespace

const CLibCrypto* CLibCrypto::get()
{
    static CLibCrypto s_crypto;
    static const bool s_bLoaded = load(s_crypto);
    return s_bLoaded ? &s_crypto : nullptr;
}

QString CLibCrypto::fileName()
{
    return QStringLiteral(TWINSIFT_LIBCRYPTO);
}

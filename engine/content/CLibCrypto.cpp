#include "content/CLibCrypto.h"

#include <QLibrary>

namespace {
template <typename Function> bool resolve(QLibrary& library, const char* pName, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(pName));
    return function != nullptr;
}

CLibCrypto* load()
{
    // Never unloaded: its functions are used until the process ends.
    auto* pLibrary = new QLibrary(CLibCrypto::fileName());
    if (!pLibrary->load()) {
        delete pLibrary;
        return nullptr;
    }
    auto* pCrypto = new CLibCrypto;
    decltype(&EVP_MD_fetch) fetch = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    if (!resolve(*pLibrary, "EVP_MD_CTX_new", pCrypto->newContext) ||
        !resolve(*pLibrary, "EVP_MD_CTX_free", pCrypto->freeContext) ||
        !resolve(*pLibrary, "EVP_DigestInit_ex", pCrypto->init) ||
        !resolve(*pLibrary, "EVP_DigestUpdate", pCrypto->update) ||
        !resolve(*pLibrary, "EVP_DigestFinal_ex", pCrypto->final) ||
        !resolve(*pLibrary, "EVP_sha256", sha256)) {
        delete pCrypto;
        return nullptr;
    }
    if (resolve(*pLibrary, "EVP_MD_fetch", fetch))
        pCrypto->pSha256 = fetch(nullptr, "SHA256", nullptr);
    if (!pCrypto->pSha256)
        pCrypto->pSha256 = sha256();
    return pCrypto;
}
} // namespace

const CLibCrypto* CLibCrypto::get()
{
    static const CLibCrypto* s_pCrypto = load();
    return s_pCrypto;
}

QString CLibCrypto::fileName()
{
    return QStringLiteral(TWINSIFT_LIBCRYPTO);
}

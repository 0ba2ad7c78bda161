#pragma once

#include <QString>

#include <openssl/evp.h>

// libcrypto's SHA-256, from the library loaded when it is first needed rather than with the
// program: a search without the digest cache never needs it, and loading it costs 3 ms of
// every start. The library is loaded once by its versioned name and stays loaded.
class CLibCrypto
{
public:
    // The library's functions, or null when it could not be loaded. From any thread.
    static const CLibCrypto* get();
    // The file that is loaded, as the system names it ("libcrypto.so.3").
    static QString fileName();

    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    // Fetched once: OpenSSL 3 looks an algorithm up again for every digest started by name.
    const EVP_MD* pSha256 = nullptr;
};

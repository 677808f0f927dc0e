#pragma once
// Owning handles for OpenSSL objects, so every path out of a function frees them exactly once.

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "base/errors.h"

namespace zelvio::detail {

template <class T, void (*Free)(T*)>
struct OpenSslDeleter {
    void operator()(T* object) const noexcept { Free(object); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using KeyHandle = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;

// Empties the thread's error queue first: a stale entry would make a later TLS call on the same
// worker thread report a failure that is not its own.
[[noreturn]] inline void throwOpenSslFailure(const std::string& what) {
    ERR_clear_error();
    throw StateError(what);
}

}  // namespace zelvio::detail

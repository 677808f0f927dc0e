#pragma once
// The pin a browser accepts the dev certificate by, so the demo pages open without installing the dev CA.

#include <string>

namespace zelvio::devserver {

// Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo, as chromium's
// --ignore-certificate-errors-spki-list takes it. Throws std::runtime_error when the PEM file cannot be read.
std::string spkiPin(const std::string& certificatePemPath);

}  // namespace zelvio::devserver

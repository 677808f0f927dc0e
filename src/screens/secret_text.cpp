#include "screens/secret_text.h"

#include <QByteArray>

#include <algorithm>

namespace zelvio {

SecretString takeSecretText(QString& text) {
    QByteArray utf8 = text.toUtf8();
    SecretString secret;
    // Past the small-string buffer, so the text lives in the block the allocator wipes.
    secret.reserve(std::max<std::size_t>(static_cast<std::size_t>(utf8.size()), 32));
    secret.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    secureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (text.isDetached()) secureWipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
    return secret;
}

}  // namespace zelvio

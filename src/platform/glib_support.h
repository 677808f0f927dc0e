#pragma once
// Owning handles for the libsecret objects of the Secret Service store, beside the GLib ones.

#include <libsecret/secret.h>

#include <memory>

#include "platform/glib_handles.h"

namespace zelvio::secret_service {

struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
struct PasswordFree {
    void operator()(gchar* password) const noexcept { secret_password_free(password); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, ObjectUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

}  // namespace zelvio::secret_service

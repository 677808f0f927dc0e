#pragma once
// Owning handles for the GLib and libsecret objects of the Secret Service store, so every path out of a
// call frees them exactly once.

#include <libsecret/secret.h>

#include <memory>

namespace zelvio::secret_service {

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
struct ContextUnref {
    void operator()(GMainContext* context) const noexcept { g_main_context_unref(context); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
struct PasswordFree {
    void operator()(gchar* password) const noexcept { secret_password_free(password); }
};
struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, ObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

}  // namespace zelvio::secret_service

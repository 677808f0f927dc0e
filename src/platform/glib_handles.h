#pragma once
// Owning handles for GLib objects, so every path out of a call frees them exactly once.

#include <gio/gio.h>

#include <memory>

namespace zelvio {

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
struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

}  // namespace zelvio

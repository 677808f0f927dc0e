#include "ui_kit/motion_preference.h"

// GLib names a struct field `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace zelvio {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";

}  // namespace

// The GSettings object and its change handler; absent when the schema is not installed (g_settings_new would abort).
struct MotionPreference::DesktopSetting {
    explicit DesktopSetting(GSettings* owned) : settings(owned) {}
    DesktopSetting(const DesktopSetting&) = delete;
    DesktopSetting& operator=(const DesktopSetting&) = delete;
    ~DesktopSetting() {
        if (handler != 0) g_signal_handler_disconnect(settings, handler);
        g_object_unref(settings);
    }

    GSettings* settings;
    gulong handler = 0;
};

MotionPreference::MotionPreference(QObject* parent) : QObject(parent) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source != nullptr ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (schema == nullptr) return;
    const bool hasKey = g_settings_schema_has_key(schema, kKey);
    g_settings_schema_unref(schema);
    if (!hasKey) return;

    desktop_ = std::make_unique<DesktopSetting>(g_settings_new(kSchema));
    reduced_ = !g_settings_get_boolean(desktop_->settings, kKey);
    // Delivered by the GLib main loop that Qt's event dispatcher runs on.
    desktop_->handler =
        g_signal_connect(desktop_->settings, "changed::enable-animations",
                         G_CALLBACK(+[](GSettings* settings, gchar* /*key*/, gpointer self) {
                             static_cast<MotionPreference*>(self)->setReduced(!g_settings_get_boolean(settings, kKey));
                         }),
                         this);
}

// Out of line, where DesktopSetting is complete.
MotionPreference::~MotionPreference() = default;

void MotionPreference::setReduced(bool reduced) {
    if (reduced_ == reduced) return;
    reduced_ = reduced;
    emit reducedChanged();
}

}  // namespace zelvio

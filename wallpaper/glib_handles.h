// SPDX-License-Identifier: MIT
#pragma once

#include <gio/gio.h>

#include <memory>

// Owners for what GLib hands out, so that every path out of a function gives it back.
struct CObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct CVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct CGFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct CErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct CSchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct CKeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

using CStringPtr = std::unique_ptr<gchar, CGFree>;
using CVariantPtr = std::unique_ptr<GVariant, CVariantUnref>;
using CConnectionPtr = std::unique_ptr<GDBusConnection, CObjectUnref>;
using CErrorPtr = std::unique_ptr<GError, CErrorFree>;

// Owning handles for GLib, GTK and WebKit objects: each one releases its object with the library's own call
// when it leaves scope, so no path out of a function forgets an unref.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace leafmark::platform::gtk {

/// Calls `Release` on the pointer it is given; the deleter of the handles below.
template <auto Release>
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    Release(object);
  }
};

/// A reference to a GObject (a widget, stream, response…), dropped with g_object_unref.
template <typename T>
using GObjectRef = std::unique_ptr<T, Releaser<&g_object_unref>>;

/// A string GLib allocated for the caller.
using GCharPtr = std::unique_ptr<gchar, Releaser<&g_free>>;

/// An error the caller made, freed with g_error_free.
using GErrorPtr = std::unique_ptr<GError, Releaser<&g_error_free>>;

using GBytesRef = std::unique_ptr<GBytes, Releaser<&g_bytes_unref>>;
using UserScriptRef = std::unique_ptr<WebKitUserScript, Releaser<&webkit_user_script_unref>>;
using FeatureListRef = std::unique_ptr<WebKitFeatureList, Releaser<&webkit_feature_list_unref>>;
using ApplicationInfoRef = std::unique_ptr<WebKitApplicationInfo, Releaser<&webkit_application_info_unref>>;
using ScriptReplyRef = std::unique_ptr<WebKitScriptMessageReply, Releaser<&webkit_script_message_reply_unref>>;

}  // namespace leafmark::platform::gtk

#pragma once
// Owning pointers for what GLib, GTK, WebKit and cairo hand out with a
// reference or an allocation of their own: the matching unref or free runs
// when the pointer goes, on every path out of a function.
#include <memory>

#include <cairo.h>
#include <glib-object.h>
#include <webkit2/webkit2.h>

namespace corvelle::shell {

template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* object) const {
    Release(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;
using GTextPtr = std::unique_ptr<char, ReleaseWith<g_free>>;
using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GUriPtr = std::unique_ptr<GUri, ReleaseWith<g_uri_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, ReleaseWith<g_variant_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>>;
using ScriptMessageReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, ReleaseWith<webkit_script_message_reply_unref>>;
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ReleaseWith<webkit_application_info_unref>>;
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, ReleaseWith<cairo_surface_destroy>>;

// For a call that hands its result out through a pointer argument, as GLib
// does with errors: `call(..., out_param(error))` fills `error` once the
// call returns.
template <class Owner>
class OutParam {
 public:
  explicit OutParam(Owner& owner) : m_owner(owner) {}
  ~OutParam() { m_owner.reset(m_raw); }
  operator typename Owner::pointer *() { return &m_raw; }

  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;

 private:
  Owner& m_owner;
  typename Owner::pointer m_raw = nullptr;
};

template <class Owner>
OutParam<Owner> out_param(Owner& owner) {
  return OutParam<Owner>(owner);
}

}  // namespace corvelle::shell

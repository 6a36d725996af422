/*
 * Binary contract between the shell and the browser runtime, in two halves: interfaces the runtime
 * implements and the shell calls, and handler interfaces the shell implements and the runtime
 * calls back through Invoke. Creation runs in a chain: the loader's function yields an environment
 * through its completed handler, the environment yields a controller through another, and the
 * controller gives out the web view. Settings, startup scripts, event handlers and request filters
 * go onto the web view before the first Navigate if they are to cover the first document. The
 * usual COM rules hold: interfaces and strings received through out-parameters belong to the
 * caller, while pointers passed into Invoke are only borrowed.
 */
#pragma once
// The part of the WebView2 COM interface that the window shell talks to,
// declared here because the SDK is not part of the build. Each interface keeps
// every vtable slot of the published interface in its published order; slots
// the shell never calls are declared as `unused_…` placeholders, whose
// signatures do not matter because nothing calls them. Interface IDs are the
// published ones. The stand-in loader of the tests implements the same
// declarations, so a slot out of place shows up there as a wrong call.
#include <windows.h>
// clang-format off
#include <objidl.h>
// clang-format on

namespace corvelle::webview2 {

// An add_ method writes this number as the receipt for one registration, and the matching remove_
// method would take it back. The remove_ slots are placeholders here, so a handler cannot be
// unregistered through these declarations.
struct EventRegistrationToken {
  // The runtime writes all eight bytes through the token pointer, so a narrower field would let it
  // overwrite whatever lies next to it.
  __int64 value;
};

// The fixed int base gives the argument the four-byte width the runtime expects. The one value
// listed makes a filter match by URI alone, whatever kind of resource is requested.
enum WebResourceContext : int {
  kWebResourceContextAll = 0,
};

// COREWEBVIEW2_COLOR: passed by value, alpha first.
struct Colour {
  // The order of the four bytes is the layout the runtime reads. Opaque red is {255, 255, 0, 0};
  // with the alpha moved to the end, the same colour would still compile but its channels would be
  // read wrongly.
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};

// Programmatic means that focus is simply handed to the page, with no Tab direction to choose its
// first or last element.
enum MoveFocusReason : int {
  kMoveFocusProgrammatic = 0,
};

// get_Kind writes one of these through a pointer, so both the int width and the numbers must match
// the runtime's own. The compiler cannot check what arrives, and a number not named here would
// still be stored.
enum ScriptDialogKind : int {
  kScriptDialogAlert = 0,
  kScriptDialogConfirm = 1,
  kScriptDialogPrompt = 2,
  kScriptDialogBeforeUnload = 3,
};

// {b96d755e-0319-4e92-a296-23436f46a1fc}
inline constexpr IID kIidEnvironment = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// {4d00c0d1-9434-4eb6-8078-8697a560334f}
inline constexpr IID kIidController = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// {c979903e-d4ca-4228-92eb-47ee3fa96eab}
inline constexpr IID kIidController2 = {
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// {76eceacb-0462-4d94-ac83-423a6793775e}
inline constexpr IID kIidWebView = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// {e562e4f0-d7fa-43ac-8d71-c05150499f00}
inline constexpr IID kIidSettings = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// {453e667f-12c7-49d4-be6d-ddbe7956f57a}
inline constexpr IID kIidWebResourceRequestedEventArgs = {
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
// {97055cd4-512c-4264-8b5f-e3f446cea6a5}
inline constexpr IID kIidWebResourceRequest = {
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
// {aafcc94f-fa27-48fd-97df-830ef75aaec9}
inline constexpr IID kIidWebResourceResponse = {
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
// {0f99a40c-e962-4207-9e92-e3d542eff849}
inline constexpr IID kIidWebMessageReceivedEventArgs = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
// {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
inline constexpr IID kIidEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
inline constexpr IID kIidControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// {57213f19-00e6-49fa-8e07-898ea01ecbd2}
inline constexpr IID kIidWebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// {ab00b74c-15f1-4646-80e8-e76341d25d71}
inline constexpr IID kIidWebResourceRequestedEventHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
// {b99369f3-9b11-47b5-bc6f-8e7895fcea17}
inline constexpr IID kIidAddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
// {5c19e9e0-092f-486b-affa-ca8231913039}
inline constexpr IID kIidWindowCloseRequestedEventHandler = {
    0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};

// {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
inline constexpr IID kIidNavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// {5b495469-e119-438a-9b18-7604f25f2e49}
inline constexpr IID kIidNavigationStartingEventArgs = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
// {d4c185fe-c81c-4989-97af-2d3fa7ab5651}
inline constexpr IID kIidNewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
// {34acb11c-fc37-4418-9132-f9c21d1eafb9}
inline constexpr IID kIidNewWindowRequestedEventArgs = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};

// Names alone are enough for the pointers in the handler signatures below, which come before the
// full definitions. The definitions in turn take those handlers as arguments, so the cycle has to
// be broken somewhere.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;
// Passed as null: the shell sets no environment option.
struct ICoreWebView2EnvironmentOptions;

// Implemented by the shell and called once creation has ended, on the thread that asked for it,
// which must therefore be pumping messages.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // Check `result` before touching `environment`, which is of no use after a failure. The pointer
  // is borrowed for the call, so keeping it means calling AddRef on it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  // Same contract as for the environment: the controller is usable only when `result` is a
  // success, and it must be AddRef'd before Invoke returns, or the web view goes away with the
  // runtime's own reference.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  // `script_id` serves only to remove the script later, and that slot is a placeholder here, so
  // `result` is the part that matters.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR script_id) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  // The URI of the document that posted the message, which is what a check of the sender's origin
  // has to go by. The string is allocated for the caller, who frees it with CoTaskMemFree, as with
  // the other LPWSTR out-parameters in these interfaces.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // A posted string comes back from this one as a JSON string literal, with quotes and escapes
  // added: the text {"id":1} is returned as "{\"id\":1}".
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  // Gives a posted string exactly as the page sent it, and fails when the page posted anything
  // else. The bridge transport posts strings, so this yields the text that read_web_message_call
  // can parse directly.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// The three IUnknown methods take slots 0 to 2, so get_Uri is slot 3 and get_Method slot 5.
// Deleting unused_put_Uri would move get_Method to slot 4, and calling it would run the runtime's
// put_Uri with a wrong argument.
struct ICoreWebView2WebResourceRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_Uri() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_Method() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Content() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_Content() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Headers() = 0;
};

struct ICoreWebView2WebResourceResponse : IUnknown {
  // Hands out a counted reference to the body stream, which the caller must Release.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_Content() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Headers() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_StatusCode() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ReasonPhrase() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ReasonPhrase() = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Response() = 0;
  // GetDeferral is only a placeholder below, so the response has to be set before the handler
  // returns. A request left without one carries on to the network as usual.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetDeferral() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ResourceContext() = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// {ef381bf9-afa8-4e37-91c4-8ac48524bdfb}
inline constexpr IID kIidScriptDialogOpeningEventHandler = {
    0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}};
// {7390bb70-abe0-4843-9529-f143b31b03d6}
inline constexpr IID kIidScriptDialogOpeningEventArgs = {
    0x7390bb70, 0xabe0, 0x4843, {0x95, 0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6}};
// {c10e7f7b-b585-46f0-a623-8befbf3e4ee0}
inline constexpr IID kIidDeferral = {
    0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};

// Keeps an event open after its handler has returned. The page's script stays blocked until
// Complete is called, so each path that takes a deferral has to reach Complete, failures included.
struct ICoreWebView2Deferral : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE unused_get_Uri() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) = 0;
  // Not calling this counts as cancelling: confirm() then returns false and prompt() returns null.
  // For a beforeunload dialog, accepting means that the page may be left.
  virtual HRESULT STDMETHODCALLTYPE Accept() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_DefaultText() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ResultText() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ResultText() = 0;
  // Lets the handler return first and the dialog be answered later. Accept has to come before the
  // deferral's Complete, since completing it settles the answer.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventHandler : IUnknown {
  // Raised only while the runtime's own script dialogs are switched off in the settings; otherwise
  // the runtime draws them itself and this is not called.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ScriptDialogOpeningEventArgs* args) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsRedirected() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_RequestHeaders() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Cancel() = 0;
  // Slot 8: three from IUnknown, then five methods before it. It must be called before the handler
  // returns, as this event has no deferral. BOOL is a four-byte int, so a C++ bool in its place
  // would change the signature.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_NavigationId() = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_NewWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_NewWindow() = 0;
  // Setting TRUE without supplying a window means that none opens. Left unset, the runtime opens a
  // popup window of its own, outside the shell's.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Handled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetDeferral() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_WindowFeatures() = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
  // The page asked to be closed, as with window.close(). Nothing closes by itself: the host has to
  // act on it. `args` carries no data, hence the bare IUnknown.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// Changed settings take effect at the next top-level navigation, so they belong before the first
// Navigate; a document already loaded keeps the old ones.
struct ICoreWebView2Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsScriptEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_IsScriptEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsWebMessageEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_IsWebMessageEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_AreDefaultScriptDialogsEnabled() = 0;
  // FALSE silences the built-in alert, confirm and prompt windows and raises ScriptDialogOpening
  // instead, so a handler for that event is needed to answer them.
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsStatusBarEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_IsStatusBarEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_AreDevToolsEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_AreDevToolsEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_AreDefaultContextMenusEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_AreDefaultContextMenusEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_AreHostObjectsAllowed() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_AreHostObjectsAllowed() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsZoomControlEnabled() = 0;
  // Governs zooming by the user, such as Ctrl with the mouse wheel. It sits at slot 18: three from
  // IUnknown plus the fifteen accessors above it.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsBuiltInErrorPageEnabled() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_IsBuiltInErrorPageEnabled() = 0;
};

struct ICoreWebView2 : IUnknown {
  // Returns a counted reference to the live settings object, so a put_ call on it acts on this web
  // view without writing anything back.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Success means only that the navigation was started; a page that fails to load is not reported
  // in this HRESULT. The URI has to be complete, scheme included.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_NavigateToString() = 0;
  // The runtime keeps its own reference to the handler while it is registered, so the caller may
  // release its own afterwards. Whatever the handler points to must still outlive the
  // registration, here as for the other add_ methods.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_NavigationStarting() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_ContentLoading() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ContentLoading() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_SourceChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_SourceChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_HistoryChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_HistoryChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_NavigationCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_NavigationCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_FrameNavigationStarting() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_FrameNavigationStarting() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_FrameNavigationCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_FrameNavigationCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
      ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ScriptDialogOpening() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_PermissionRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_PermissionRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_ProcessFailed() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ProcessFailed() = 0;
  // Returns before the script is in place; the handler's Invoke tells when it is. A document
  // created earlier may run without it, so waiting for that call before Navigate makes sure the
  // first page has the script.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_RemoveScriptToExecuteOnDocumentCreated() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ExecuteScript() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_CapturePreview() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_Reload() = 0;
  // Takes JSON text and delivers it parsed: {"reply":7,"envelope":"..."} reaches the page as an
  // event.data object whose reply is the number 7, which the bridge transport tests with typeof.
  // Text that is not valid JSON makes the call fail.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_PostWebMessageAsString() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_WebMessageReceived() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_CallDevToolsProtocolMethod() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_BrowserProcessId() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_CanGoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_CanGoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetDevToolsProtocolEventReceiver() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_NewWindowRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_DocumentTitleChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_DocumentTitleChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_DocumentTitle() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_AddHostObjectToScript() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_RemoveHostObjectFromScript() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_ContainsFullScreenElementChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ContainsFullScreenElementChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ContainsFullScreenElement() = 0;
  // Registering the handler is only half of it: no request reaches it until
  // AddWebResourceRequestedFilter has named a matching URI pattern.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_WebResourceRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri_pattern,
                                                                  WebResourceContext context) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_RemoveWebResourceRequestedFilter() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      ICoreWebView2WindowCloseRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_WindowCloseRequested() = 0;
};

// Holds the web view's place in the parent window: size, visibility, focus and lifetime. What
// concerns the page itself is on ICoreWebView2, reached through get_CoreWebView2.
struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsVisible() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Bounds() = 0;
  // Pixels in the parent's client area, as edges and not as width and height: filling an 800 by
  // 600 client area takes {0, 0, 800, 600}. The web view does not follow the parent's size, so
  // this is needed again after each resize.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ZoomFactor() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ZoomFactor() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_ZoomFactorChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ZoomFactorChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_SetBoundsAndZoomFactor() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_MoveFocusRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_MoveFocusRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_GotFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_GotFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_LostFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_LostFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_AcceleratorKeyPressed() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_AcceleratorKeyPressed() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ParentWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ParentWindow() = 0;
  // For when the parent window moves while the bounds stay the same. Without it, things the
  // runtime places in screen coordinates, such as drop-down lists, can appear at the old position.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts the web view down at once instead of waiting for the last reference to go. Web view
  // pointers still held are of no further use, so nothing should be called on them afterwards.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // The result is a counted reference, to be released separately from the controller.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

// Runtimes since 1.0.774 offer it; an older one answers E_NOINTERFACE.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  // Inheriting puts the 23 controller methods at slots 3 to 25 first, so this one is slot 26 and
  // the setter slot 27. The pointer must come from QueryInterface with kIidController2; casting a
  // plain controller pointer would call past the end of an older runtime's table.
  virtual HRESULT STDMETHODCALLTYPE unused_get_DefaultBackgroundColor() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Colour colour) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  // Returns at once, and the controller arrives later in the handler. `parent` must still be a
  // live window by then, as the web view is created as its child.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Builds the object to hand to put_Response, so the environment reference has to be kept as long
  // as requests are being served. `headers` is one string with a line for each header, and
  // `content` is read from the stream's current position, so a stream just written to has to be
  // rewound first.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_BrowserVersionString() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_NewBrowserVersionAvailable() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_NewBrowserVersionAvailable() = 0;
};

// The loader's one export the shell uses, looked up by this name.
inline constexpr const char* kCreateEnvironmentExport = "CreateCoreWebView2EnvironmentWithOptions";
using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    LPCWSTR browser_executable_folder, LPCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace corvelle::webview2

// A stand-in for Microsoft's WebView2Loader.dll, for the window shell's tests
// under Wine, where no WebView2 runtime exists. Put beside CorvelleLauncher.exe
// it is what the launcher loads: its environment, controller and web view
// record everything the launcher asks of them and then drive the launcher
// the way a page would, by the scenario file named in
// CORVELLE_WEBVIEW2_STANDIN:
//
//   {"log": "<path of the JSON log to write>",
//    "environment_result": <HRESULT returned at once; optional>,
//    "environment_callback_result": <HRESULT given to the completion handler; optional>,
//    "requests": ["http://corvelle.localhost/index.html", ...],
//    "messages": [{"source": "<sender's URL>", "top": "<top-level URL then; optional>",
//                  "text": "<message text>", "after_replies": <n; optional>}, ...],
//    "navigations": [{"uri": "<address>", "new_window": <bool; optional>}, ...]}
//
// Requests are made once the launcher has navigated; each message is
// delivered once at least `after_replies` answers have been posted back.
// After the messages, each navigation is started as the page would start it:
// a top-level navigation (NavigationStarting; one not cancelled becomes the
// top-level document) or a request for a new window (NewWindowRequested; one
// not handled would open a popup). The
// log is written again after every change, so it is whole whenever the
// launcher ends.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/windows/webview2_interfaces.h"

namespace {

using namespace corvelle::webview2;
using nlohmann::json;

// The -1 makes the API count the terminator too: "abc" gives a size of 4 and a string of 3. A null
// pointer becomes an empty string, so optional arguments can be passed straight in.
std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The reverse of utf8(), with the same terminator arithmetic. It converts from c_str(), so text
// after an embedded null byte is dropped.
std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

// What the web view hands out is the caller's to free with CoTaskMemFree.
LPWSTR com_text(const std::string& text) {
  const std::wstring converted = wide(text);
  // One more character than size() is allocated and copied, so the terminator goes along. If the
  // allocation fails the caller gets a null pointer.
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((converted.size() + 1) * sizeof(wchar_t)));
  if (out != nullptr) std::copy(converted.c_str(), converted.c_str() + converted.size() + 1, out);
  return out;
}

// Keeps binary data intact inside the JSON log, which holds UTF-8 text. The loop variable is
// unsigned so that a byte such as 0xAF indexes digits 10 and 15 ("af"); a signed char would give a
// negative index.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (wildcard_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         wildcard_match(pattern.substr(1), text.substr(1));
}

// The big icon of the launcher's window, read inside the launcher: Wine does
// not answer WM_GETICON from another process.
json describe_icon(HWND window) {
  // A window without a big icon is logged as null, which a test can tell from the error string
  // given when GetIconInfo fails.
  auto* icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  if (icon == nullptr) return nullptr;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return "GetIconInfo failed: error " + std::to_string(GetLastError());
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(request.bmiHeader);
  request.bmiHeader.biWidth = bitmap.bmWidth;
  // A negative height asks for the rows from top to bottom; a positive one would give the picture
  // upside down.
  request.bmiHeader.biHeight = -bitmap.bmHeight;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  // Four bytes a pixel without row padding: a 32 by 32 icon takes 4096 bytes here and 8192
  // characters as hex.
  std::string bgra(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4, '\0');
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, bgra.data(), &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetIconInfo creates both bitmaps for the caller, who has to delete them; the icon itself stays
  // the window's.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // Windows stores a pixel as blue, green, red, alpha. Swapping bytes 0 and 2 gives the order
  // promised by "rgba_hex".
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return {{"width", bitmap.bmWidth}, {"height", bitmap.bmHeight}, {"rgba_hex", hex(bgra)}};
}

// ---------------------------------------------------------------- the record

struct Recorder {
  // Filled when the launcher asks for an environment. Until then it is an empty object, so write()
  // finds no path and does nothing.
  json scenario = json::object();
  // These keys are present from the first write on. Null means that the event has not happened
  // yet, and an empty array that nothing of its kind was recorded.
  json log = {{"environment", nullptr},
              {"controller", nullptr},
              {"settings", json::object()},
              {"filters", json::array()},
              {"scripts", json::array()},
              {"navigations", json::array()},
              {"bounds", json::array()},
              {"visible", nullptr},
              {"focus_moves", 0},
              {"responses", json::array()},
              {"posted", json::array()},
              {"faults", json::array()},
              {"closed", false},
              {"dialogs", json::array()},
              {"navigation_attempts", json::array()}};
  // Like the other next_ counters, an index into a scenario array. It only moves forward, so each
  // step is played once however often drive() runs.
  std::size_t next_dialog = 0;
  std::size_t next_navigation = 0;
  // Holds back the next dialog. It is set before a dialog opens and cleared when its deferral
  // completes, or at once if no handler is registered.
  bool dialog_open = false;
  // The thread that asked for the environment; on_ui_thread() compares against it.
  DWORD ui_thread = 0;
  // The address of the top-level document as get_Source reports it. Navigate, an uncancelled page
  // navigation and a message's "top" member change it.
  std::string top_source;
  // Counts posted objects that have a "reply" member; a message's "after_replies" is measured
  // against it.
  std::size_t replies = 0;
  std::size_t next_message = 0;
  bool navigated = false;
  bool requests_made = false;
  // Zero until run_later() first needs it. The same timer then keeps ticking, and each tick calls
  // drive() again, which is how waiting scenario steps get their next chance.
  UINT_PTR timer = 0;
  std::deque<std::function<void()>> later;

  // Writes the whole log to a temporary file beside the target and then renames it over the
  // target, so a reader finds either the previous record or the new one, never half of one.
  void write() {
    const std::string path = scenario.value("log", "");
    if (path.empty()) return;
    const std::wstring temporary = wide(path + ".tmp");
    {
      // The inner block closes the stream before the rename: the text is flushed by then, and the
      // file is no longer held open by this process.
      std::ofstream out(temporary.c_str(), std::ios::binary | std::ios::trunc);
      out << log.dump(1);
    }
    // The test reads the log while the launcher runs, and a file open for
    // reading cannot be replaced: wait for the reader instead of losing
    // this record.
    for (int attempt = 0; attempt < 200; ++attempt) {
      // The retries last about two seconds in all (200 times 10 ms). If they run out, the next
      // successful write still carries this change, because the log is cumulative.
      if (MoveFileExW(temporary.c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING)) return;
      Sleep(10);
    }
    DeleteFileW(temporary.c_str());
  }

  // Real WebView2 objects refuse calls from any thread but the one that
  // made the environment; a shell that forgets this fails on Windows only.
  bool on_ui_thread(const char* what) {
    // On the wrong thread the call is noted as a fault and false comes back, on which the calling
    // methods return RPC_E_WRONG_THREAD.
    if (GetCurrentThreadId() == ui_thread) return true;
    log["faults"].push_back(std::string(what) + " called off the UI thread");
    write();
    return false;
  }
};

// The instance is never deleted, so objects released late in the process's shutdown can still
// reach it.
Recorder& recorder() {
  static Recorder* instance = new Recorder();
  return *instance;
}

// Declared early because the timer callback needs it, while its body needs the web view class
// further down.
void drive();

// Runs the waiting tasks first and the scenario after them, so a completion handler queued earlier
// is called before new page events. A task queued by another task still runs in the same tick.
void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) {
  Recorder& r = recorder();
  while (!r.later.empty()) {
    // The task is taken out of the queue before it runs. It may queue more tasks or enter a
    // message loop that calls this function again, and must not be found there a second time.
    auto task = std::move(r.later.front());
    r.later.pop_front();
    task();
  }
  drive();
}

// Completion handlers and events come later from the message loop, as the
// runtime's do, never from inside the call that caused them.
void run_later(std::function<void()> task) {
  // A timer without a window belongs to the thread that sets it and fires from that thread's
  // message loop. Callers therefore have to be on the UI thread, and that thread has to pump
  // messages. Passing an empty task is enough to get the ticks, and with them drive(), going.
  Recorder& r = recorder();
  r.later.push_back(std::move(task));
  if (r.timer == 0) r.timer = SetTimer(nullptr, 0, 20, on_timer);
}

// ------------------------------------------------------------- COM plumbing

template <class... Interfaces>
class Object : public Interfaces... {
 public:
  // Virtual so that the delete in Release() runs the derived class's destructor, which drops the
  // references that class holds.
  virtual ~Object() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because the member no longer exists after the delete.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Answers for IUnknown and the one offered interface only. Success adds a reference for the
  // caller, as COM requires, and a refusal clears the output pointer. The Interface argument picks
  // the base whose address is handed out.
  template <class Interface>
  HRESULT answer_query(REFIID asked, const IID& offered, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, offered)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // Starts at one: whoever creates the object owns that reference and either hands it to the
  // caller or releases it. The count is a plain integer, so references are to be taken and dropped
  // on one thread.
  ULONG m_references = 1;
};

// Fills an interface slot the launcher is not expected to use. The override keeps the slot in the
// function table, and a call of it shows up in the log under the slot's name.
#define UNUSED_SLOT(name) \
  HRESULT STDMETHODCALLTYPE name() override { return unexpected(#name); }

// The fault is written at once, so it is on disk even if the launcher ends because of the
// E_NOTIMPL it gets back.
HRESULT unexpected(const char* slot) {
  recorder().log["faults"].push_back(std::string("unexpected call of ") + slot);
  recorder().write();
  return E_NOTIMPL;
}

// ------------------------------------------------------------------ objects

class Settings final : public Object<ICoreWebView2Settings> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2Settings>(iid, kIidSettings, object);
  }
  UNUSED_SLOT(unused_get_IsScriptEnabled)
  UNUSED_SLOT(unused_put_IsScriptEnabled)
  UNUSED_SLOT(unused_get_IsWebMessageEnabled)
  UNUSED_SLOT(unused_put_IsWebMessageEnabled)
  UNUSED_SLOT(unused_get_AreDefaultScriptDialogsEnabled)
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) override {
    // The value is kept in the log, not in this object, so it does not matter that get_Settings
    // makes a new object for each call. The last value set is the one seen.
    recorder().log["settings"]["default_script_dialogs"] = enabled != FALSE;
    recorder().write();
    return S_OK;
  }
  UNUSED_SLOT(unused_get_IsStatusBarEnabled)
  UNUSED_SLOT(unused_put_IsStatusBarEnabled)
  UNUSED_SLOT(unused_get_AreDevToolsEnabled)
  UNUSED_SLOT(unused_put_AreDevToolsEnabled)
  UNUSED_SLOT(unused_get_AreDefaultContextMenusEnabled)
  UNUSED_SLOT(unused_put_AreDefaultContextMenusEnabled)
  UNUSED_SLOT(unused_get_AreHostObjectsAllowed)
  UNUSED_SLOT(unused_put_AreHostObjectsAllowed)
  UNUSED_SLOT(unused_get_IsZoomControlEnabled)
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) override {
    recorder().log["settings"]["zoom_control"] = enabled != FALSE;
    recorder().write();
    return S_OK;
  }
  UNUSED_SLOT(unused_get_IsBuiltInErrorPageEnabled)
  UNUSED_SLOT(unused_put_IsBuiltInErrorPageEnabled)
};

// What the shell answers a request with. It keeps the content stream alive and can turn itself
// into a log entry once the handlers have returned.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::string reason, std::string headers)
      : m_content(content), m_status(status), m_reason(std::move(reason)), m_headers(std::move(headers)) {
    // The creator keeps its own reference to the stream, so this object takes another and gives it
    // back in its destructor. A null stream is allowed and is logged as an empty body.
    if (m_content != nullptr) m_content->AddRef();
  }
  ~Response() override {
    if (m_content != nullptr) m_content->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2WebResourceResponse>(iid, kIidWebResourceResponse, object);
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = m_content;
    // The caller gets a reference of its own to release; with no content it gets a null pointer
    // and still S_OK.
    if (m_content != nullptr) m_content->AddRef();
    return S_OK;
  }
  UNUSED_SLOT(unused_put_Content)
  UNUSED_SLOT(unused_get_Headers)
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    *status = m_status;
    return S_OK;
  }
  UNUSED_SLOT(unused_put_StatusCode)
  UNUSED_SLOT(unused_get_ReasonPhrase)
  UNUSED_SLOT(unused_put_ReasonPhrase)

  json describe() const {
    std::string body;
    if (m_content != nullptr) {
      // The stream may stand at its end after being filled, so reading starts from an explicit
      // seek to the beginning.
      LARGE_INTEGER start{};
      m_content->Seek(start, STREAM_SEEK_SET, nullptr);
      char buffer[65536];
      // Reading stops at a failure or at zero bytes. The byte count is needed as well, since a
      // stream may report its end with a success code. A body of 100000 bytes arrives as 65536,
      // then 34464, then nothing.
      ULONG read = 0;
      while (SUCCEEDED(m_content->Read(buffer, sizeof(buffer), &read)) && read > 0) body.append(buffer, read);
    }
    return {{"status", m_status}, {"reason", m_reason}, {"headers", m_headers}, {"body_hex", hex(body)}};
  }

 private:
  IStream* m_content;
  int m_status;
  std::string m_reason;
  std::string m_headers;
};

// A request as the page would make it: the given address and always the method GET.
class Request final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::string uri) : m_uri(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2WebResourceRequest>(iid, kIidWebResourceRequest, object);
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = com_text(m_uri);
    return S_OK;
  }
  UNUSED_SLOT(unused_put_Uri)
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = com_text("GET");
    return S_OK;
  }
  UNUSED_SLOT(unused_put_Method)
  UNUSED_SLOT(unused_get_Content)
  UNUSED_SLOT(unused_put_Content)
  UNUSED_SLOT(unused_get_Headers)

 private:
  std::string m_uri;
};

// Carries one request to the handlers and their answer back. It owns the request from its creation
// and the response from put_Response on.
class ResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(std::string uri) : m_request(new Request(std::move(uri))) {}
  ~ResourceRequestedArgs() override {
    m_request->Release();
    if (m_response != nullptr) m_response->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2WebResourceRequestedEventArgs>(iid, kIidWebResourceRequestedEventArgs,
                                                                    object);
  }
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    m_request->AddRef();
    *request = m_request;
    return S_OK;
  }
  UNUSED_SLOT(unused_get_Response)
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // The new response is referenced before the old one is released. In the other order, setting
    // the same response twice could destroy it in between.
    if (response != nullptr) response->AddRef();
    if (m_response != nullptr) m_response->Release();
    m_response = response;
    return S_OK;
  }
  UNUSED_SLOT(unused_GetDeferral)
  UNUSED_SLOT(unused_get_ResourceContext)

  // The shell can only answer with a response made by this environment.
  Response* response() const { return static_cast<Response*>(m_response); }

 private:
  Request* m_request;
  // Stays null while no handler has answered, which request() logs as a null response.
  ICoreWebView2WebResourceResponse* m_response = nullptr;
};

// Wraps one entry of the scenario's "messages". The entry is copied, so the object does not depend
// on the array it came from.
class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  explicit MessageArgs(json message) : m_message(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2WebMessageReceivedEventArgs>(iid, kIidWebMessageReceivedEventArgs,
                                                                  object);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = com_text(m_message.value("source", ""));
    return S_OK;
  }
  // A string message comes back as JSON, so the text hi is returned with quotes around it. A
  // message without "text" gives its "json" member instead, through which the scenario can post
  // objects and other values.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* text) override {
    *text = com_text(m_message.contains("text") ? json(m_message["text"]).dump() : m_message["json"].dump());
    return S_OK;
  }
  // Returns the bare string without JSON quotes. For other messages the output is set to null
  // along with the error, so the caller has nothing to free.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // As the runtime does: only a message posted as a string can be read as one.
    if (!m_message.contains("text") || !m_message["text"].is_string()) {
      *text = nullptr;
      return E_INVALIDARG;
    }
    *text = com_text(m_message["text"].get<std::string>());
    return S_OK;
  }

 private:
  json m_message;
};

// What the player saw in a message box of this process, read from its window,
// and the key pressed on it. The box runs a modal loop on the UI thread, so
// this watches from a thread of its own.
struct SeenBox {
  // The watching thread writes the texts and the UI thread reads them when the dialog's deferral
  // completes, hence the lock.
  std::mutex lock;
  json seen = nullptr;
};

// Looks for the box every 25 ms for about ten seconds (400 tries), since it may not be on screen
// yet. If none appears the thread ends and "seen" stays null in the log.
void watch_and_press(std::shared_ptr<SeenBox> seen, std::string key) {
  for (int tries = 0; tries < 400; ++tries) {
    HWND box = nullptr;
    // The callback returns TRUE to go on and FALSE to stop at the first match, whose handle it
    // passes out through the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t class_name[64] = L"";
          GetClassNameW(window, class_name, 64);
          // #32770 is the system's window class for dialogs, message boxes included. The process
          // check leaves out those of other programs, and the visibility check a box that is still
          // being built.
          if (process != GetCurrentProcessId() || wcscmp(class_name, L"#32770") != 0 ||
              !IsWindowVisible(window)) {
            return TRUE;
          }
          *reinterpret_cast<HWND*>(found) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    if (box != nullptr) {
      // Longer texts are cut to fit: 255 characters for the title and 63 for each button. A button
      // the box does not have leaves its text empty.
      wchar_t title[256] = L"", accept[64] = L"", cancel[64] = L"";
      GetWindowTextW(box, title, 256);
      GetDlgItemTextW(box, IDOK, accept, 64);
      GetDlgItemTextW(box, IDCANCEL, cancel, 64);
      {
        // The texts are stored before the key is posted. The key closes the box, after which the
        // deferral may complete and read them at any moment.
        std::lock_guard guard(seen->lock);
        seen->seen = {{"title", utf8(title)}, {"accept", utf8(accept)}, {"cancel", utf8(cancel)}};
      }
      // As from the keyboard, to the focused control: the dialog manager
      // turns Enter into the default button and Escape into Cancel.
      HWND focused = GetDlgItem(box, IDOK);
      // Posted rather than sent, so the box's own message loop picks it up and translates it. Any
      // "key" other than "escape" means Enter.
      PostMessageW(focused != nullptr ? focused : box, WM_KEYDOWN, key == "escape" ? VK_ESCAPE : VK_RETURN,
                   0);
      return;
    }
    Sleep(25);
  }
}

// Lets a handler finish a dialog after its event call has returned; what happens then is the
// function given to the constructor.
class Deferral final : public Object<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> on_complete) : m_on_complete(std::move(on_complete)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2Deferral>(iid, kIidDeferral, object);
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!recorder().on_ui_thread("Deferral::Complete")) return RPC_E_WRONG_THREAD;
    // The function is moved out before it is called, so a second Complete finds nothing and the
    // dialog is logged once.
    if (m_on_complete) std::exchange(m_on_complete, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> m_on_complete;
};

// One scripted dialog. A handler has to take a deferral and complete it: a handled dialog is
// logged, and the next one allowed, only from there.
class DialogArgs final : public Object<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  explicit DialogArgs(json dialog) : m_dialog(std::move(dialog)), m_seen(std::make_shared<SeenBox>()) {
    // The watcher starts before the handlers run, because a handler may show its box inside the
    // event call and not return until a key is pressed. The thread is detached and shares
    // ownership of m_seen, so it can outlast this object.
    std::thread(watch_and_press, m_seen, m_dialog.value("key", "enter")).detach();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2ScriptDialogOpeningEventArgs>(iid, kIidScriptDialogOpeningEventArgs,
                                                                   object);
  }
  UNUSED_SLOT(unused_get_Uri)
  HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* kind) override {
    *kind = static_cast<ScriptDialogKind>(m_dialog.value("kind", 0));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
    *message = com_text(m_dialog.value("message", ""));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    // Only remembered here and read on completion, so Accept counts only if it comes before
    // Complete. Without it the dialog is logged as not accepted.
    m_accepted = true;
    return S_OK;
  }
  UNUSED_SLOT(unused_get_DefaultText)
  UNUSED_SLOT(unused_get_ResultText)
  UNUSED_SLOT(unused_put_ResultText)
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    // open_dialog() releases its own reference once the handlers return, and the function below
    // holds a plain pointer to this object. This extra reference keeps it alive until Complete.
    AddRef();
    *deferral = new Deferral([this] {
      Recorder& r = recorder();
      // The log entry is the scenario's dialog with "accepted" and "seen" added, so a test can
      // compare what was asked with what was shown.
      json entry = m_dialog;
      entry["accepted"] = m_accepted;
      {
        std::lock_guard guard(m_seen->lock);
        entry["seen"] = m_seen->seen;
      }
      r.log["dialogs"].push_back(entry);
      r.dialog_open = false;
      r.write();
      // This may delete the object, so no member may be used after it; that is why it follows the
      // copying and logging.
      Release();
      // The next dialog is not opened from inside Complete. The tick opens it later, through
      // drive().
      run_later([] {});
    });
    return S_OK;
  }

 private:
  json m_dialog;
  std::shared_ptr<SeenBox> m_seen;
  bool m_accepted = false;
};

// Collects the handlers' verdict on one top-level navigation. The navigation goes ahead unless
// put_Cancel is called; if several calls are made, the last one decides.
class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::string uri) : m_uri(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2NavigationStartingEventArgs>(iid, kIidNavigationStartingEventArgs,
                                                                  object);
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = com_text(m_uri);
    return S_OK;
  }
  UNUSED_SLOT(unused_get_IsUserInitiated)
  UNUSED_SLOT(unused_get_IsRedirected)
  UNUSED_SLOT(unused_get_RequestHeaders)
  UNUSED_SLOT(unused_get_Cancel)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    m_cancelled = cancel != FALSE;
    return S_OK;
  }
  UNUSED_SLOT(unused_get_NavigationId)

  bool cancelled() const { return m_cancelled; }

 private:
  std::string m_uri;
  bool m_cancelled = false;
};

// The same for a request for a new window: it counts as a popup unless a handler calls put_Handled
// with a true value.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::string uri) : m_uri(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2NewWindowRequestedEventArgs>(iid, kIidNewWindowRequestedEventArgs,
                                                                  object);
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = com_text(m_uri);
    return S_OK;
  }
  UNUSED_SLOT(unused_put_NewWindow)
  UNUSED_SLOT(unused_get_NewWindow)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    m_handled = handled != FALSE;
    return S_OK;
  }
  UNUSED_SLOT(unused_get_Handled)
  UNUSED_SLOT(unused_get_IsUserInitiated)
  UNUSED_SLOT(unused_GetDeferral)
  UNUSED_SLOT(unused_get_WindowFeatures)

  bool handled() const { return m_handled; }

 private:
  std::string m_uri;
  bool m_handled = false;
};

// Plays the browser side. It owns a reference to each registered handler and calls the handlers in
// the order they were added, while its settings, address and progress live in the recorder.
class WebView final : public Object<ICoreWebView2> {
 public:
  // Gives back the references taken by the add_ methods.
  ~WebView() override {
    for (auto* handler : m_resource_handlers) handler->Release();
    for (auto* handler : m_message_handlers) handler->Release();
    for (auto* handler : m_close_handlers) handler->Release();
    for (auto* handler : m_dialog_handlers) handler->Release();
    for (auto* handler : m_navigation_handlers) handler->Release();
    for (auto* handler : m_new_window_handlers) handler->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2>(iid, kIidWebView, object);
  }
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    // On the wrong thread the output pointer is left untouched. Otherwise the new object's first
    // reference passes to the caller.
    if (!recorder().on_ui_thread("get_Settings")) return RPC_E_WRONG_THREAD;
    *settings = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    if (!recorder().on_ui_thread("get_Source")) return RPC_E_WRONG_THREAD;
    *uri = com_text(recorder().top_source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (!recorder().on_ui_thread("Navigate")) return RPC_E_WRONG_THREAD;
    Recorder& r = recorder();
    // Nothing is loaded and no NavigationStarting is raised. The call is recorded and becomes the
    // top-level address, and the navigated flag opens the scenario for drive().
    r.log["navigations"].push_back(utf8(uri));
    r.top_source = utf8(uri);
    r.navigated = true;
    r.write();
    // Only makes sure that the timer runs, so the page's requests begin from the message loop
    // after Navigate has returned.
    run_later([] {});
    return S_OK;
  }
  UNUSED_SLOT(unused_NavigateToString)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    handler->AddRef();
    m_navigation_handlers.push_back(handler);
    // The token is the list's length after adding, so the first handler gets 1. The remove_
    // methods are unused slots, so the lists never shrink and no token is given twice.
    token->value = static_cast<__int64>(m_navigation_handlers.size());
    return S_OK;
  }
  UNUSED_SLOT(unused_remove_NavigationStarting)
  UNUSED_SLOT(unused_add_ContentLoading)
  UNUSED_SLOT(unused_remove_ContentLoading)
  UNUSED_SLOT(unused_add_SourceChanged)
  UNUSED_SLOT(unused_remove_SourceChanged)
  UNUSED_SLOT(unused_add_HistoryChanged)
  UNUSED_SLOT(unused_remove_HistoryChanged)
  UNUSED_SLOT(unused_add_NavigationCompleted)
  UNUSED_SLOT(unused_remove_NavigationCompleted)
  UNUSED_SLOT(unused_add_FrameNavigationStarting)
  UNUSED_SLOT(unused_remove_FrameNavigationStarting)
  UNUSED_SLOT(unused_add_FrameNavigationCompleted)
  UNUSED_SLOT(unused_remove_FrameNavigationCompleted)
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    handler->AddRef();
    m_dialog_handlers.push_back(handler);
    token->value = static_cast<__int64>(m_dialog_handlers.size());
    return S_OK;
  }
  UNUSED_SLOT(unused_remove_ScriptDialogOpening)
  UNUSED_SLOT(unused_add_PermissionRequested)
  UNUSED_SLOT(unused_remove_PermissionRequested)
  UNUSED_SLOT(unused_add_ProcessFailed)
  UNUSED_SLOT(unused_remove_ProcessFailed)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (!recorder().on_ui_thread("AddScriptToExecuteOnDocumentCreated")) return RPC_E_WRONG_THREAD;
    Recorder& r = recorder();
    r.log["scripts"].push_back(utf8(script));
    // Such a script runs only in documents created after it is added, so the first page could miss
    // it; the log names that as a fault.
    if (r.navigated) r.log["faults"].push_back("a script was added after the first navigation");
    r.write();
    if (handler != nullptr) {
      // The handler is called after this method has returned, when the caller may have dropped its
      // reference, so one is held until the call is done. A null handler is accepted and nothing
      // is reported back.
      handler->AddRef();
      // The number of scripts so far serves as the script's identifier: "1" for the first.
      const std::wstring id = std::to_wstring(r.log["scripts"].size());
      run_later([handler, id] {
        handler->Invoke(S_OK, id.c_str());
        handler->Release();
      });
    }
    return S_OK;
  }
  UNUSED_SLOT(unused_RemoveScriptToExecuteOnDocumentCreated)
  UNUSED_SLOT(unused_ExecuteScript)
  UNUSED_SLOT(unused_CapturePreview)
  UNUSED_SLOT(unused_Reload)
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR text) override {
    Recorder& r = recorder();
    // A post from the wrong thread is refused, but only after it has been recorded, so the log
    // shows both the fault and what was being sent.
    const bool on_ui = r.on_ui_thread("PostWebMessageAsJson");
    // Parsed without exceptions: malformed text gives a discarded value, which becomes a fault in
    // the log.
    json message = json::parse(utf8(text), nullptr, false);
    if (message.is_discarded())
      r.log["faults"].push_back("PostWebMessageAsJson was given text that is not JSON");
    // The top-level address is stored with each post, so a test can tell which document was
    // showing when the launcher sent it.
    r.log["posted"].push_back({{"message", message}, {"top", r.top_source}, {"on_ui_thread", on_ui}});
    // Answers are told from unprompted events by their "reply" member. Each one can free a
    // scenario message that waits on "after_replies".
    if (message.is_object() && message.contains("reply")) ++r.replies;
    r.write();
    return on_ui ? S_OK : RPC_E_WRONG_THREAD;
  }
  UNUSED_SLOT(unused_PostWebMessageAsString)
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    handler->AddRef();
    m_message_handlers.push_back(handler);
    token->value = static_cast<__int64>(m_message_handlers.size());
    return S_OK;
  }
  UNUSED_SLOT(unused_remove_WebMessageReceived)
  UNUSED_SLOT(unused_CallDevToolsProtocolMethod)
  UNUSED_SLOT(unused_get_BrowserProcessId)
  UNUSED_SLOT(unused_get_CanGoBack)
  UNUSED_SLOT(unused_get_CanGoForward)
  UNUSED_SLOT(unused_GoBack)
  UNUSED_SLOT(unused_GoForward)
  UNUSED_SLOT(unused_GetDevToolsProtocolEventReceiver)
  UNUSED_SLOT(unused_Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    handler->AddRef();
    m_new_window_handlers.push_back(handler);
    token->value = static_cast<__int64>(m_new_window_handlers.size());
    return S_OK;
  }
  UNUSED_SLOT(unused_remove_NewWindowRequested)
  UNUSED_SLOT(unused_add_DocumentTitleChanged)
  UNUSED_SLOT(unused_remove_DocumentTitleChanged)
  UNUSED_SLOT(unused_get_DocumentTitle)
  UNUSED_SLOT(unused_AddHostObjectToScript)
  UNUSED_SLOT(unused_RemoveHostObjectFromScript)
  UNUSED_SLOT(unused_OpenDevToolsWindow)
  UNUSED_SLOT(unused_add_ContainsFullScreenElementChanged)
  UNUSED_SLOT(unused_remove_ContainsFullScreenElementChanged)
  UNUSED_SLOT(unused_get_ContainsFullScreenElement)
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    handler->AddRef();
    m_resource_handlers.push_back(handler);
    token->value = static_cast<__int64>(m_resource_handlers.size());
    return S_OK;
  }
  UNUSED_SLOT(unused_remove_WebResourceRequested)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) override {
    // Each filter is kept in the log itself, and request() reads it back from there to decide
    // whether the launcher is asked.
    recorder().log["filters"].push_back({{"uri", utf8(uri)}, {"context", static_cast<int>(context)}});
    recorder().write();
    return S_OK;
  }
  UNUSED_SLOT(unused_RemoveWebResourceRequestedFilter)
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    handler->AddRef();
    m_close_handlers.push_back(handler);
    token->value = static_cast<__int64>(m_close_handlers.size());
    return S_OK;
  }
  UNUSED_SLOT(unused_remove_WindowCloseRequested)

  void request(const std::string& uri) {
    // Makes one page request and logs its outcome. The handlers see it only if an added filter
    // matches its address; otherwise the entry says "filtered": false and has no "response".
    Recorder& r = recorder();
    json entry = {{"uri", uri}};
    bool filtered = false;
    // Only the address is compared. The filter's context is recorded but plays no part in the
    // match.
    for (const json& filter : r.log["filters"])
      filtered = filtered || wildcard_match(filter["uri"].get<std::string>(), uri);
    entry["filtered"] = filtered;
    if (filtered) {
      auto* args = new ResourceRequestedArgs(uri);
      // The response is read as soon as the handlers return, so it has to be set within the call;
      // GetDeferral is an unused slot here.
      for (auto* handler : m_resource_handlers) handler->Invoke(this, args);
      entry["response"] = args->response() != nullptr ? args->response()->describe() : json(nullptr);
      args->Release();
    }
    r.log["responses"].push_back(entry);
    r.write();
  }

  // Without a handler the runtime would draw the dialog itself.
  void open_dialog(const json& dialog) {
    auto* args = new DialogArgs(dialog);
    // Nothing will complete a deferral in this case, so the entry is logged as not handled and the
    // flag cleared here, which lets the next tick go on to the following dialog.
    if (m_dialog_handlers.empty()) {
      json entry = dialog;
      entry["handled"] = false;
      recorder().log["dialogs"].push_back(entry);
      recorder().dialog_open = false;
      recorder().write();
    }
    for (auto* handler : m_dialog_handlers) handler->Invoke(this, args);
    // Drops the creator's reference. If a handler took a deferral, the object lives on until that
    // completes.
    args->Release();
  }

  // As the runtime does: a top-level navigation nobody cancelled replaces
  // the document; a new window nobody handled opens as a popup.
  void navigate_as_page(const json& navigation) {
    Recorder& r = recorder();
    const std::string uri = navigation.value("uri", "");
    json entry = {{"uri", uri}};
    if (navigation.value("new_window", false)) {
      auto* args = new NewWindowArgs(uri);
      for (auto* handler : m_new_window_handlers) handler->Invoke(this, args);
      entry["new_window"] = true;
      // Read after the last handler has run, so any of them can stop the popup.
      entry["popup_opened"] = !args->handled();
      args->Release();
    } else {
      auto* args = new NavigationArgs(uri);
      for (auto* handler : m_navigation_handlers) handler->Invoke(this, args);
      entry["cancelled"] = args->cancelled();
      // The address moves only if nobody objected. With index.html showing, a cancelled navigation
      // elsewhere still logs index.html as "top".
      if (!args->cancelled()) r.top_source = uri;
      args->Release();
    }
    entry["top"] = r.top_source;
    r.log["navigation_attempts"].push_back(entry);
    r.write();
  }

  // The handlers run inside this call, so an answer posted straight away is already counted when
  // drive() looks at its next message.
  void deliver(const json& message) {
    auto* args = new MessageArgs(message);
    for (auto* handler : m_message_handlers) handler->Invoke(this, args);
    args->Release();
  }

 private:
  std::vector<ICoreWebView2WebResourceRequestedEventHandler*> m_resource_handlers;
  std::vector<ICoreWebView2WebMessageReceivedEventHandler*> m_message_handlers;
  std::vector<ICoreWebView2WindowCloseRequestedEventHandler*> m_close_handlers;
  std::vector<ICoreWebView2ScriptDialogOpeningEventHandler*> m_dialog_handlers;
  std::vector<ICoreWebView2NavigationStartingEventHandler*> m_navigation_handlers;
  std::vector<ICoreWebView2NewWindowRequestedEventHandler*> m_new_window_handlers;
};

// A borrowed pointer for drive(), set when a controller is made; the controller owns the
// reference. While it is null the scenario waits.
WebView* g_view = nullptr;

// Owns the one web view and records how the launcher places, shows and closes it. Nothing is
// drawn.
class Controller final : public Object<ICoreWebView2Controller2> {
 public:
  Controller() : m_view(new WebView()) { g_view = m_view; }
  ~Controller() override { m_view->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // The newer interface is tested first. Requests for the base controller interface or IUnknown
    // fall through to the second query, and other identifiers fail there.
    if (IsEqualIID(iid, kIidController2))
      return answer_query<ICoreWebView2Controller2>(iid, kIidController2, object);
    return answer_query<ICoreWebView2Controller>(iid, kIidController, object);
  }
  UNUSED_SLOT(unused_get_DefaultBackgroundColor)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Colour colour) override {
    if (!recorder().on_ui_thread("put_DefaultBackgroundColor")) return RPC_E_WRONG_THREAD;
    // Logged as four numbers in the order alpha, red, green, blue.
    recorder().log["background"] = {colour.a, colour.r, colour.g, colour.b};
    recorder().write();
    return S_OK;
  }
  UNUSED_SLOT(unused_get_IsVisible)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    recorder().log["visible"] = visible != FALSE;
    recorder().write();
    return S_OK;
  }
  UNUSED_SLOT(unused_get_Bounds)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (!recorder().on_ui_thread("put_Bounds")) return RPC_E_WRONG_THREAD;
    // Each call adds an entry, so a test can follow a series of resizes. The four numbers are
    // edges (left, top, right, bottom), not a width and a height.
    recorder().log["bounds"].push_back({bounds.left, bounds.top, bounds.right, bounds.bottom});
    recorder().write();
    return S_OK;
  }
  UNUSED_SLOT(unused_get_ZoomFactor)
  UNUSED_SLOT(unused_put_ZoomFactor)
  UNUSED_SLOT(unused_add_ZoomFactorChanged)
  UNUSED_SLOT(unused_remove_ZoomFactorChanged)
  UNUSED_SLOT(unused_SetBoundsAndZoomFactor)
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason) override {
    recorder().log["focus_moves"] = recorder().log["focus_moves"].get<int>() + 1;
    return S_OK;
  }
  UNUSED_SLOT(unused_add_MoveFocusRequested)
  UNUSED_SLOT(unused_remove_MoveFocusRequested)
  UNUSED_SLOT(unused_add_GotFocus)
  UNUSED_SLOT(unused_remove_GotFocus)
  UNUSED_SLOT(unused_add_LostFocus)
  UNUSED_SLOT(unused_remove_LostFocus)
  UNUSED_SLOT(unused_add_AcceleratorKeyPressed)
  UNUSED_SLOT(unused_remove_AcceleratorKeyPressed)
  UNUSED_SLOT(unused_get_ParentWindow)
  UNUSED_SLOT(unused_put_ParentWindow)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only noted. The object itself goes when its last reference is released.
    recorder().log["closed"] = true;
    recorder().write();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    // The caller gets its own reference, apart from the one the controller holds until its
    // destructor.
    m_view->AddRef();
    *web_view = m_view;
    return S_OK;
  }

 private:
  WebView* m_view;
};

// Makes controllers and responses. It keeps no state of its own, since what it is asked goes to
// the recorder.
class Environment final : public Object<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return answer_query<ICoreWebView2Environment>(iid, kIidEnvironment, object);
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!recorder().on_ui_thread("CreateCoreWebView2Controller")) return RPC_E_WRONG_THREAD;
    wchar_t class_name[256] = L"";
    GetClassNameW(parent, class_name, 256);
    // The parent window is described at this moment, so its icon has to be set before the launcher
    // asks for a controller if it is to be logged.
    recorder().log["controller"] = {{"parent_class", utf8(class_name)},
                                    {"parent_is_window", IsWindow(parent) != FALSE},
                                    {"parent_icon", describe_icon(parent)}};
    recorder().write();
    // Keeps the handler alive until the queued task has called it; the task then releases it.
    handler->AddRef();
    run_later([handler] {
      auto* controller = new Controller();
      handler->Invoke(S_OK, controller);
      // The handler has to take its own reference during Invoke to keep the controller. Otherwise
      // this release destroys it together with its web view.
      controller->Release();
      handler->Release();
    });
    return S_OK;
  }
  // Text arguments are converted to UTF-8 copies, with null becoming empty, so the caller may free
  // its strings afterwards. The new response's first reference goes to the caller.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    *response = new Response(content, status, utf8(reason), utf8(headers));
    return S_OK;
  }
  UNUSED_SLOT(unused_get_BrowserVersionString)
  UNUSED_SLOT(unused_add_NewBrowserVersionAvailable)
  UNUSED_SLOT(unused_remove_NewBrowserVersionAvailable)
};

// ------------------------------------------------------------- the scenario

void drive() {
  // Plays the scenario in a fixed order: requests, messages, navigations, then dialogs. It runs on
  // each timer tick and goes as far as it can; the recorder's counters tell the next run where to
  // resume.
  Recorder& r = recorder();
  if (!r.navigated || g_view == nullptr) return;
  if (!r.requests_made) {
    // Set before the requests go out. Should a handler enter a message loop, a tick in there would
    // call this function again and must not repeat them.
    r.requests_made = true;
    for (const json& uri : r.scenario.value("requests", json::array()))
      g_view->request(uri.get<std::string>());
  }
  const json messages = r.scenario.value("messages", json::array());
  while (r.next_message < messages.size()) {
    const json& message = messages[r.next_message];
    // A message that must wait also holds back those behind it, so their order is kept. With
    // "after_replies" 2 and one reply so far, the loop stops here and tries again on a later tick.
    if (r.replies < message.value("after_replies", std::size_t{0})) break;
    // Moved on before delivery, so a nested run of this function does not deliver the same message
    // twice.
    ++r.next_message;
    // Changed before delivery, so a handler that asks for get_Source sees the document the
    // scenario wants to be on top at that moment.
    if (message.contains("top")) r.top_source = message["top"].get<std::string>();
    g_view->deliver(message);
  }
  // Navigations wait for the last message, because they may change the top-level address that
  // messages are judged against.
  if (r.next_message < messages.size()) return;
  const json navigations = r.scenario.value("navigations", json::array());
  while (r.next_navigation < navigations.size()) g_view->navigate_as_page(navigations[r.next_navigation++]);
  // A message box pumps messages while it is open, so ticks arrive here in the meantime; the flag
  // keeps a second dialog from opening over the first.
  if (r.dialog_open) return;
  const json dialogs = r.scenario.value("dialogs", json::array());
  if (r.next_dialog < dialogs.size()) {
    // Raised before the call, since the handler may run the whole dialog and clear the flag again
    // before open_dialog() returns. At most one dialog is opened per run.
    r.dialog_open = true;
    g_view->open_dialog(dialogs[r.next_dialog++]);
  }
}

// A missing variable, an unreadable file or text that is not a JSON object all give an empty
// scenario. The launcher then still gets an environment, but nothing is logged and no page events
// follow.
json read_scenario() {
  wchar_t path[MAX_PATH * 4] = L"";
  if (GetEnvironmentVariableW(L"CORVELLE_WEBVIEW2_STANDIN", path, MAX_PATH * 4) == 0) return json::object();
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json scenario = json::parse(text.str(), nullptr, false);
  return scenario.is_object() ? scenario : json::object();
}

}  // namespace

// The entry point, and the start of everything else: it loads the scenario, fixes the UI thread
// and queues the completion handler. The calling thread has to run a message loop afterwards, or
// the handler is never called. The C linkage keeps C++ name decoration off the exported name.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    LPCWSTR browser_executable_folder, LPCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Recorder& r = recorder();
  // Read before the first write, because the log's path is part of the scenario.
  r.scenario = read_scenario();
  r.ui_thread = GetCurrentThreadId();
  r.log["environment"] = {
      {"browser_executable_folder",
       browser_executable_folder != nullptr ? json(utf8(browser_executable_folder)) : json(nullptr)},
      {"user_data_folder", user_data_folder != nullptr ? json(utf8(user_data_folder)) : json(nullptr)},
      {"options", options != nullptr}};
  r.write();
  // Failure codes may be written as large positive numbers. 2147942402 (0x80070002) does not fit a
  // signed 32-bit value, so it is read as 64 bits and narrowed through an unsigned type to the
  // HRESULT -2147024894. Without the member the result is S_OK.
  const HRESULT at_once = static_cast<HRESULT>(
      static_cast<std::uint32_t>(r.scenario.value("environment_result", std::int64_t{0})));
  // An immediate failure ends here and the handler is not called; the arguments have already been
  // logged.
  if (FAILED(at_once)) return at_once;
  // The second way to fail: this function returns S_OK and the error reaches the launcher later,
  // through its handler.
  const HRESULT later = static_cast<HRESULT>(
      static_cast<std::uint32_t>(r.scenario.value("environment_callback_result", std::int64_t{0})));
  handler->AddRef();
  run_later([handler, later] {
    // With a failure code the handler is given a null environment.
    auto* environment = FAILED(later) ? nullptr : new Environment();
    handler->Invoke(later, environment);
    // The handler must have taken its own reference by now if it wants to keep the environment.
    if (environment != nullptr) environment->Release();
    handler->Release();
  });
  return S_OK;
}

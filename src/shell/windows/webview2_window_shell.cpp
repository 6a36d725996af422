#include "shell/windows/webview2_window_shell.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/app_data.h"
#include "platform/system_error.h"
#include "shell/assets.h"
#include "shell/internal/bridge_script.h"
#include "shell/internal/page_background.h"
#include "shell/opener_facility.h"
#include "shell/windows/app_icon_handle.h"
#include "shell/windows/single_instance.h"
#include "shell/windows/webview2_bridge.h"
#include "shell/windows/webview2_loader.h"
#include "shell/windows/webview2_origin.h"
#include "shell/windows/wide_text.h"

namespace corvelle::shell {
namespace {

using webview2::ComPointer;
using webview2::make_handler;

// WM_CLOSE's wparam, unused by Windows, marks a close the page asked for.
constexpr WPARAM kCloseByThePage = 0xC105E;
// The same words the launcher's entry point puts before a failed set-up, so
// that a failure found after the first turn reads like one found during it.
constexpr const char* kSetupFailed = "setting up the application failed: ";
constexpr int kSetupFailedStatus = 101;
constexpr int kLogicalDpi = 96;

// A text the web view allocated for us.
std::string take_com_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = utf8_from_wide(text);
  CoTaskMemFree(text);
  return utf8;
}

void show_failure_box(HWND owner, const std::string& product_name, const std::string& text) {
  const std::wstring title = wide_from_utf8(product_name);
  MessageBoxW(owner, wide_from_utf8(text).c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

DWORD window_style(const WindowConfig& config) {
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!config.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  if (!config.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!config.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style;
}

// The outer size that gives the content area `width` x `height` logical
// pixels at the window's current DPI.
SIZE outer_size_for_content(HWND window, int width, int height) {
  const UINT dpi = GetDpiForWindow(window);
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), kLogicalDpi),
            MulDiv(height, static_cast<int>(dpi), kLogicalDpi)};
  AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

Result<std::unique_ptr<WindowShell>> create_platform_window_shell(const ShellConfig& config,
                                                                  CallSink& calls) {
  auto shell = TRY(WebView2WindowShell::create(config, calls));
  return std::unique_ptr<WindowShell>(std::move(shell));
}

Result<std::unique_ptr<WebView2WindowShell>> WebView2WindowShell::create(const ShellConfig& config,
                                                                         CallSink& calls) {
  // Settled before anything else: a later start opens nothing at all.
  auto instance = std::make_unique<LauncherInstanceLock>(config.identifier);
  const InstanceRole role = instance->settle();

  // WebView2 wants a single-threaded apartment on the UI thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    return fail("starting COM failed: " + platform::system_error_text(static_cast<int>(com)));
  }
  // Sizes are given in logical pixels and scaled here per monitor; without
  // this Windows would stretch a 96-DPI bitmap of the window instead.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &WebView2WindowShell::window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  // Until the web view exists the window itself shows: in the page's colour.
  window_class.hbrBackground =
      CreateSolidBrush(RGB(kPageBackground.red, kPageBackground.green, kPageBackground.blue));
  window_class.lpszClassName = kLauncherWindowClass;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("registering the window class failed: " + platform::last_system_error_text());
  }

  auto queue = TRY(UiThreadQueue::create());
  return std::unique_ptr<WebView2WindowShell>(
      new WebView2WindowShell(config, calls, std::move(instance), role, std::move(queue)));
}

WebView2WindowShell::WebView2WindowShell(const ShellConfig& config, CallSink& calls,
                                         std::unique_ptr<LauncherInstanceLock> instance, InstanceRole role,
                                         std::shared_ptr<UiThreadQueue> queue)
    : m_config(config),
      m_calls(calls),
      m_instance(std::move(instance)),
      m_role(role),
      m_queue(std::move(queue)),
      m_dialogs(config.product_name, m_queue) {}

bool WebView2WindowShell::is_running_instance() const { return m_role == InstanceRole::Running; }

Status WebView2WindowShell::start_successor(const std::function<Status()>& start) {
  // The successor starts while this launcher is still ending; holding the
  // lock would make it hand over to this one and end too.
  m_instance->release();
  Status started = start();
  if (!started) m_instance->claim_again();
  return started;
}

WebView2WindowShell::~WebView2WindowShell() {
  // Answers still on their way are dropped from here on.
  m_queue->close();
  for (const auto& hosted : windows()) {
    if (hosted->controller) hosted->controller->Close();
    hosted->view = {};
    hosted->controller = {};
    if (hosted->window != nullptr) {
      hosted->shell = nullptr;
      DestroyWindow(hosted->window);
    }
    if (hosted->icon != nullptr) DestroyIcon(hosted->icon);
  }
}

Status WebView2WindowShell::ensure_environment_requested() {
  if (m_environment_requested) return {};
  auto create_environment = TRY(load_webview2_loader());

  // The profile (local storage included) depends only on the application
  // identifier, so it survives restarts and updates of the launcher.
  auto app_data = TRY(platform::local_app_data_folder());
  const std::wstring profile = (app_data / wide_from_utf8(m_config.identifier)).wstring();

  auto handler = make_handler<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      webview2::kIidEnvironmentCompletedHandler,
      [this](HRESULT result, webview2::ICoreWebView2Environment* environment) {
        on_environment_ready(result, environment);
        return S_OK;
      });
  const HRESULT started = (create_environment)(nullptr, profile.c_str(), nullptr, handler.get());
  if (FAILED(started)) return fail(webview2_environment_failure_text(started));
  m_environment_requested = true;
  return {};
}

Status WebView2WindowShell::create_window(const WindowConfig& config) {
  if (auto requested = ensure_environment_requested(); !requested) {
    // A GUI program has nowhere else to say it: without this box the player
    // would see the launcher start and vanish.
    show_failure_box(nullptr, m_config.product_name, kSetupFailed + requested.error());
    return requested;
  }

  auto hosted = std::make_unique<HostedWindow>();
  hosted->shell = this;
  hosted->label = config.label;
  hosted->url = config.url;
  hosted->focus = config.focus;
  const std::wstring title = wide_from_utf8(config.title);
  HWND window = CreateWindowExW(0, kLauncherWindowClass, title.c_str(), window_style(config), CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                GetModuleHandleW(nullptr), hosted.get());
  if (window == nullptr) return fail("creating the window failed: " + platform::last_system_error_text());
  hosted->window = window;

  if (config.width > 0 && config.height > 0) {
    // Set while the window is still hidden, so it becomes the restored size
    // under the maximised one.
    const SIZE outer = outer_size_for_content(window, config.width, config.height);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  hosted->icon = create_app_icon_handle();
  if (hosted->icon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hosted->icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hosted->icon));
  }
  if (config.visible) {
    ShowWindow(window, config.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(window);
  }

  HostedWindow& added = add_window(std::move(hosted));
  if (m_environment) request_controller(added);
  return {};
}

void WebView2WindowShell::on_environment_ready(HRESULT result,
                                               webview2::ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail_setup(webview2_environment_failure_text(FAILED(result) ? result : E_POINTER));
    return;
  }
  m_environment = ComPointer<webview2::ICoreWebView2Environment>::share(environment);
  for (const auto& hosted : windows()) {
    if (hosted->open && !hosted->controller) request_controller(*hosted);
  }
}

void WebView2WindowShell::request_controller(HostedWindow& hosted) {
  auto handler = make_handler<webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      webview2::kIidControllerCompletedHandler,
      [this, label = hosted.label](HRESULT result, webview2::ICoreWebView2Controller* controller) {
        HostedWindow* target = find(label);
        if (target == nullptr) return S_OK;  // closed meanwhile
        if (FAILED(result) || controller == nullptr) {
          fail_setup("the web view could not be created: " +
                     platform::system_error_text(static_cast<int>(FAILED(result) ? result : E_POINTER)));
          return S_OK;
        }
        attach_web_view(*target, controller);
        return S_OK;
      });
  const HRESULT started = m_environment->CreateCoreWebView2Controller(hosted.window, handler.get());
  if (FAILED(started)) {
    fail_setup("the web view could not be created: " +
               platform::system_error_text(static_cast<int>(started)));
  }
}

void WebView2WindowShell::attach_web_view(HostedWindow& hosted,
                                          webview2::ICoreWebView2Controller* controller) {
  hosted.controller = ComPointer<webview2::ICoreWebView2Controller>::share(controller);
  if (FAILED(controller->get_CoreWebView2(hosted.view.put())) || !hosted.view) {
    fail_setup("the web view could not be created: no web view in its controller");
    return;
  }
  webview2::ICoreWebView2* view = hosted.view.get();

  // Page zoom by keyboard shortcuts stays off, as on every platform.
  ComPointer<webview2::ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put())) && settings) settings->put_IsZoomControlEnabled(FALSE);
  m_dialogs.attach(view, hosted.window);

  webview2::EventRegistrationToken token{};
  const std::wstring filter = wide_from_utf8(kWebView2LocalOriginFilter);
  view->AddWebResourceRequestedFilter(filter.c_str(), webview2::kWebResourceContextAll);
  view->add_WebResourceRequested(
      make_handler<webview2::ICoreWebView2WebResourceRequestedEventHandler>(
          webview2::kIidWebResourceRequestedEventHandler,
          [this](webview2::ICoreWebView2*, webview2::ICoreWebView2WebResourceRequestedEventArgs* args) {
            answer_resource_request(args);
            return S_OK;
          })
          .get(),
      &token);
  view->add_WebMessageReceived(
      make_handler<webview2::ICoreWebView2WebMessageReceivedEventHandler>(
          webview2::kIidWebMessageReceivedEventHandler,
          [this, label = hosted.label](webview2::ICoreWebView2*,
                                       webview2::ICoreWebView2WebMessageReceivedEventArgs* args) {
            receive_web_message(label, args);
            return S_OK;
          })
          .get(),
      &token);
  // The window shows the launcher's page only. A top-level navigation away
  // from the local origin (a link, a script, a redirect: WebView2 asks again
  // for each hop) is cancelled, and a new window is never opened (WebView2
  // would open a popup of its own unless the request is handled). The
  // address goes to the link opener's rules, after this event returns.
  view->add_NavigationStarting(
      make_handler<webview2::ICoreWebView2NavigationStartingEventHandler>(
          webview2::kIidNavigationStartingEventHandler,
          [this](webview2::ICoreWebView2*, webview2::ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR raw_uri = nullptr;
            if (FAILED(args->get_Uri(&raw_uri))) return S_OK;
            const std::string uri = take_com_text(raw_uri);
            if (is_webview2_local_origin_url(uri)) return S_OK;
            args->put_Cancel(TRUE);
            m_queue->post([uri] { hand_to_link_opener(uri); });
            return S_OK;
          })
          .get(),
      &token);
  view->add_NewWindowRequested(
      make_handler<webview2::ICoreWebView2NewWindowRequestedEventHandler>(
          webview2::kIidNewWindowRequestedEventHandler,
          [this](webview2::ICoreWebView2*, webview2::ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);
            LPWSTR raw_uri = nullptr;
            if (FAILED(args->get_Uri(&raw_uri))) return S_OK;
            m_queue->post([uri = take_com_text(raw_uri)] { hand_to_link_opener(uri); });
            return S_OK;
          })
          .get(),
      &token);
  // window.close() from the page closes the window, as on Linux; the page
  // asks no question of itself.
  view->add_WindowCloseRequested(make_handler<webview2::ICoreWebView2WindowCloseRequestedEventHandler>(
                                     webview2::kIidWindowCloseRequestedEventHandler,
                                     [window = hosted.window](webview2::ICoreWebView2*, IUnknown*) {
                                       PostMessageW(window, WM_CLOSE, kCloseByThePage, 0);
                                       return S_OK;
                                     })
                                     .get(),
                                 &token);

  for (const std::string& script :
       {webview2_bridge_script(m_config), webview2_link_click_script(), webview2_language_watch_script()}) {
    auto added = make_handler<webview2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        webview2::kIidAddScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
    view->AddScriptToExecuteOnDocumentCreated(wide_from_utf8(script).c_str(), added.get());
  }

  // Beneath the page until it paints its own background, as on Linux.
  ComPointer<webview2::ICoreWebView2Controller2> colours;
  if (SUCCEEDED(
          controller->QueryInterface(webview2::kIidController2, reinterpret_cast<void**>(colours.put()))) &&
      colours) {
    colours->put_DefaultBackgroundColor(
        webview2::Colour{255, kPageBackground.red, kPageBackground.green, kPageBackground.blue});
  }
  resize_web_view(hosted);
  controller->put_IsVisible(TRUE);
  view->Navigate(wide_from_utf8(webview2_local_page_url(hosted.url)).c_str());
  if (hosted.focus) controller->MoveFocus(webview2::kMoveFocusProgrammatic);
}

void WebView2WindowShell::answer_resource_request(
    webview2::ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPointer<webview2::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return;
  LPWSTR raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri))) return;
  const std::string uri = take_com_text(raw_uri);
  // Anything else goes to the network as the web view would send it.
  if (!is_webview2_local_origin_url(uri) || !m_environment) return;

  // The lookup percent-decodes the path itself, so it gets the path as sent.
  const AssetAnswer answer = answer_asset_request(webview2_local_request_path(uri));
  ComPointer<IStream> body(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                             static_cast<UINT>(answer.body.size())));
  if (!body) return;
  // As an HTTP server would send them, so the page's fetches of its own
  // files see the same headers as on a web origin. No policy header.
  const std::wstring headers = L"Content-Type: " + wide_from_utf8(answer.content_type) +
                               L"\r\nContent-Length: " + std::to_wstring(answer.body.size());
  ComPointer<webview2::ICoreWebView2WebResourceResponse> response;
  if (FAILED(m_environment->CreateWebResourceResponse(body.get(), 200, L"OK", headers.c_str(),
                                                      response.put()))) {
    return;
  }
  args->put_Response(response.get());
}

void WebView2WindowShell::receive_web_message(const std::string& window_label,
                                              webview2::ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR raw_source = nullptr;
  if (FAILED(args->get_Source(&raw_source))) return;
  // The document that sent this very message, frame or top level: a remote
  // frame inside the launcher's page is a remote caller.
  const std::string source = take_com_text(raw_source);
  LPWSTR raw_text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&raw_text))) return;  // not the bridge's: it sends text
  const std::string text = take_com_text(raw_text);
  if (const auto language = read_language_message(text)) {
    if (is_webview2_local_origin_url(source)) m_dialogs.set_language(*language);
    return;
  }
  const std::optional<WebMessageCall> call = read_web_message_call(text);
  if (!call) return;

  const std::string caller_origin(url_origin(source));
  if (call->problem) {
    post_reply(window_label, caller_origin, call->id, error_envelope(*call->problem));
    return;
  }
  PageCall page_call;
  page_call.name = call->name;
  page_call.args = call->args.value;
  page_call.repeated_in_args = call->args.repeated_members;
  page_call.containers_in_args = call->args.containers;
  page_call.window_label = window_label;
  page_call.origin = is_webview2_local_origin_url(source) ? CallOrigin::Local : CallOrigin::Remote;
  // The answer may come from a worker thread; the web view is only touched
  // on this one.
  m_calls.handle_call(page_call, [this, queue = m_queue, window_label, caller_origin,
                                  id = call->id](Result<nlohmann::ordered_json> answer) {
    std::string envelope = answer ? success_envelope(*answer) : error_envelope(answer.error());
    queue->post([this, window_label, caller_origin, id, envelope = std::move(envelope)] {
      post_reply(window_label, caller_origin, id, envelope);
    });
  });
}

void WebView2WindowShell::post_reply(const std::string& window_label, const std::string& caller_origin,
                                     long long id, const std::string& envelope) {
  HostedWindow* hosted = find(window_label);
  if (hosted == nullptr || !hosted->view) return;
  // Answers reach the top-level document only. When that document is not
  // of the caller's origin (the caller was a frame from elsewhere, or the
  // page has moved on), the answer is not for it and is dropped.
  if (url_origin(top_level_source(*hosted)) != caller_origin) return;
  hosted->view->PostWebMessageAsJson(wide_from_utf8(web_message_reply(id, envelope)).c_str());
}

std::string WebView2WindowShell::top_level_source(const HostedWindow& hosted) const {
  LPWSTR raw = nullptr;
  if (!hosted.view || FAILED(hosted.view->get_Source(&raw))) return {};
  return take_com_text(raw);
}

void WebView2WindowShell::resize_web_view(HostedWindow& hosted) {
  if (!hosted.controller) return;
  RECT client{};
  GetClientRect(hosted.window, &client);
  hosted.controller->put_Bounds(client);
}

void WebView2WindowShell::fail_setup(const std::string& error) {
  const std::string text = kSetupFailed + error;
  std::fprintf(stderr, "%s\n", text.c_str());
  HWND owner = windows().empty() ? nullptr : windows().front()->window;
  show_failure_box(owner, m_config.product_name, text);
  end_loop(kSetupFailedStatus);
}

void WebView2WindowShell::post_impl(std::function<void()> task) { m_queue->post(std::move(task)); }

void WebView2WindowShell::run_loop_impl(std::function<void()> first_turn) {
  m_queue->post(std::move(first_turn));
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void WebView2WindowShell::end_loop_impl(int exit_status) { PostQuitMessage(exit_status); }

void WebView2WindowShell::maximize_impl(HostedWindow& hosted) { ShowWindow(hosted.window, SW_MAXIMIZE); }

void WebView2WindowShell::release_window_impl(HostedWindow& hosted) {
  if (hosted.controller) hosted.controller->Close();
  hosted.view = {};
  hosted.controller = {};
  hosted.window = nullptr;
}

std::string WebView2WindowShell::event_message_impl(std::string_view event_name,
                                                    const nlohmann::json& payload) const {
  return web_message_event(event_name, payload);
}

bool WebView2WindowShell::shows_local_page_impl(const HostedWindow& hosted) const {
  return hosted.view && is_webview2_local_origin_url(top_level_source(hosted));
}

void WebView2WindowShell::deliver_event_impl(HostedWindow& hosted, const std::string& message) {
  hosted.view->PostWebMessageAsJson(wide_from_utf8(message).c_str());
}

LRESULT CALLBACK WebView2WindowShell::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                       LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* hosted = reinterpret_cast<HostedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (hosted == nullptr || hosted->shell == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return hosted->shell->handle_window_message(*hosted, window, message, wparam, lparam);
}

LRESULT WebView2WindowShell::handle_window_message(HostedWindow& hosted, HWND window, UINT message,
                                                   WPARAM wparam, LPARAM lparam) {
  if (message == come_forward_message()) {
    bring_window_forward(window);
    return 0;
  }
  switch (message) {
    case WM_SIZE:
      resize_web_view(hosted);
      return 0;
    case WM_MOVE:
      if (hosted.controller) hosted.controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      if (hosted.controller) hosted.controller->MoveFocus(webview2::kMoveFocusProgrammatic);
      return 0;
    case WM_DPICHANGED: {
      // Windows suggests the rectangle that keeps the logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      if (wparam == kCloseByThePage || !hosted.view || !ask_page_before_closing(hosted))
        return DefWindowProcW(window, message, wparam, lparam);
      return 0;
    case WM_DESTROY: {
      forget_window(hosted);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace corvelle::shell

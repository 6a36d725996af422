#include "shell/windows/script_dialogs.h"

#include "shell/internal/dialog_texts.h"
#include "shell/windows/com_handler.h"
#include "shell/windows/wide_text.h"

namespace corvelle::shell {
namespace {

using webview2::ComPointer;

// A message box's buttons carry the system's language; these are renamed
// when the box activates, through a hook on this thread for its lifetime.
struct ButtonTexts {
  std::wstring accept;
  std::wstring cancel;
  HHOOK hook = nullptr;
};
thread_local ButtonTexts* t_buttons = nullptr;

LRESULT CALLBACK rename_buttons(int code, WPARAM wparam, LPARAM lparam) {
  ButtonTexts* texts = t_buttons;
  if (code == HCBT_ACTIVATE && texts != nullptr) {
    const HWND box = reinterpret_cast<HWND>(wparam);
    SetDlgItemTextW(box, IDOK, texts->accept.c_str());
    SetDlgItemTextW(box, IDCANCEL, texts->cancel.c_str());
  }
  return CallNextHookEx(texts != nullptr ? texts->hook : nullptr, code, wparam, lparam);
}

// True when the player confirmed.
bool ask(HWND owner, const std::wstring& title, const std::wstring& message, const DialogButtons& buttons,
         bool with_cancel) {
  ButtonTexts texts{platform::wide_from_utf8(std::string(buttons.accept)),
                    platform::wide_from_utf8(std::string(buttons.cancel)), nullptr};
  texts.hook = SetWindowsHookExW(WH_CBT, rename_buttons, nullptr, GetCurrentThreadId());
  t_buttons = &texts;
  // The page asks only before something it cannot undo, so a question's
  // default button is Cancel (the second) and Enter takes the safe answer;
  // Escape answers IDCANCEL (IDOK for an alert's single button).
  const UINT style = (with_cancel ? MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2
                                  : MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON1) |
                     MB_APPLMODAL | MB_SETFOREGROUND;
  const int answer = MessageBoxW(owner, message.c_str(), title.c_str(), style);
  t_buttons = nullptr;
  if (texts.hook != nullptr) UnhookWindowsHookEx(texts.hook);
  return answer == IDOK;
}

}  // namespace

void ScriptDialogs::attach(webview2::ICoreWebView2* view, HWND owner) {
  ComPointer<webview2::ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put())) && settings)
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  webview2::EventRegistrationToken token{};
  view->add_ScriptDialogOpening(
      webview2::make_handler<webview2::ICoreWebView2ScriptDialogOpeningEventHandler>(
          webview2::kIidScriptDialogOpeningEventHandler,
          [this, owner](webview2::ICoreWebView2*, webview2::ICoreWebView2ScriptDialogOpeningEventArgs* args) {
            // A modal loop inside the event would run other web view events
            // within it; the dialog comes right after, the page waiting on
            // the deferral meanwhile.
            ComPointer<webview2::ICoreWebView2Deferral> deferral;
            if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return S_OK;
            args->AddRef();
            m_queue->post([this, args, deferral, owner] {
              show(args, deferral.get(), owner);
              args->Release();
            });
            return S_OK;
          })
          .get(),
      &token);
}

void ScriptDialogs::show(webview2::ICoreWebView2ScriptDialogOpeningEventArgs* args,
                         webview2::ICoreWebView2Deferral* deferral, HWND owner) {
  webview2::ScriptDialogKind kind = webview2::kScriptDialogAlert;
  args->get_Kind(&kind);
  if (kind == webview2::kScriptDialogAlert || kind == webview2::kScriptDialogConfirm) {
    LPWSTR raw_message = nullptr;
    std::wstring message;
    if (SUCCEEDED(args->get_Message(&raw_message)) && raw_message != nullptr) message = raw_message;
    CoTaskMemFree(raw_message);
    const bool confirmed = ask(owner, platform::wide_from_utf8(m_title), message,
                               dialog_buttons_for(m_language), kind == webview2::kScriptDialogConfirm);
    if (confirmed) args->Accept();
  } else if (kind == webview2::kScriptDialogBeforeUnload) {
    // The page asks nothing before leaving; a leave is never held up.
    args->Accept();
  }
  // A prompt, which the page never opens, answers null.
  deferral->Complete();
}

}  // namespace corvelle::shell

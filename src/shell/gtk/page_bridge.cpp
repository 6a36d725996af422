#include "shell/gtk/page_bridge.h"

#include <atomic>
#include <memory>

#include "shell/internal/bridge_script.h"
#include "shell/internal/bridge_texts.h"
#include "shell/internal/local_origin.h"
#include "shell/opener_facility.h"

namespace corvelle::shell {
namespace {

// Which of the two message handlers a call came through.
enum class Channel {
  // The relay's script world: only the top frame of the local origin runs
  // code there.
  BridgeWorld,
  // The page world of any frame, a remote one included.
  PageWorld,
};

struct BridgeTarget {
  CallSink* calls;
  std::string window_label;
  WebKitWebView** view_of;
  Channel channel;
};

CallOrigin origin_of(const BridgeTarget& target) {
  if (target.channel != Channel::BridgeWorld) return CallOrigin::Remote;
  // The relay is injected into local pages only; a page navigated elsewhere
  // since a call was posted is no longer the local page.
  WebKitWebView* view = *target.view_of;
  const char* page_url = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return page_url != nullptr && is_local_origin_url(page_url) ? CallOrigin::Local : CallOrigin::Remote;
}

// One call waiting for its answer. Owned jointly by the Reply handed to the
// command side; WebKit objects are only touched on the main thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_held{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)),
               GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))} {}

  ~PendingReply() {
    // The last owner may be a worker thread; WebKit wants its objects back on
    // the main thread.
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          delete static_cast<Held*>(data);
          return G_SOURCE_REMOVE;
        },
        new Held(std::move(m_held)));
  }

  static void answer(std::shared_ptr<PendingReply> self, std::string envelope) {
    struct Delivery {
      std::shared_ptr<PendingReply> pending;
      std::string envelope;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* delivery = static_cast<Delivery*>(data);
          delivery->pending->deliver(delivery->envelope);
          return G_SOURCE_REMOVE;
        },
        new Delivery{std::move(self), std::move(envelope)},
        [](gpointer data) { delete static_cast<Delivery*>(data); });
  }

 private:
  void deliver(const std::string& envelope) {
    if (m_answered.exchange(true)) return;
    const GObjectPtr<JSCValue> value(jsc_value_new_string(m_held.context.get(), envelope.c_str()));
    webkit_script_message_reply_return_value(m_held.reply.get(), value.get());
  }

  struct Held {
    ScriptMessageReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };
  Held m_held;
  std::atomic<bool> m_answered{false};
};

// Any frame may post here, so the text's length is checked before it is
// copied out of the script engine (its length counts UTF-16 units, each at
// least one byte of UTF-8).
Result<commands::CallArguments> read_message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return fail(kMalformedCall);
  const GObjectPtr<JSCValue> length(jsc_value_object_get_property(message, "length"));
  const double units =
      length != nullptr && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
  if (units > static_cast<double>(commands::kMaxCallTextBytes)) return fail(commands::length_limit_detail());
  const GTextPtr text(jsc_value_to_string(message));
  return commands::read_call_text(text != nullptr ? text.get() : "");
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer data) {
  auto* target = static_cast<BridgeTarget*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

  PageCall call;
  call.window_label = target->window_label;
  call.origin = origin_of(*target);

  auto read = read_message_text(message);
  if (!read || !read->value.is_object() || !read->value.contains("name") ||
      !read->value["name"].is_string()) {
    PendingReply::answer(pending, error_envelope(kMalformedCall));
    return TRUE;
  }
  call.name = read->value["name"].get<std::string>();
  auto args = commands::arguments_at(*read, "/args");
  // A cut outside the arguments leaves the call itself unread.
  if (commands::first_cut(*read) && !commands::first_cut(args)) {
    PendingReply::answer(pending, error_envelope(kMalformedCall));
    return TRUE;
  }
  call.args = std::move(args.value);
  call.repeated_in_args = std::move(args.repeated_members);
  call.containers_in_args = std::move(args.containers);

  target->calls->handle_call(call, [pending](Result<nlohmann::ordered_json> answer) {
    PendingReply::answer(pending, answer ? success_envelope(*answer) : error_envelope(answer.error()));
  });
  return TRUE;
}

// Only the top frame of a local page gets the bridge and the link handler.
// `world` null is the page's own world.
void add_top_frame_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  const std::string local_pattern = std::string(kLocalOrigin) + "/*";
  const char* allow_list[] = {local_pattern.c_str(), nullptr};
  const UserScriptPtr script(
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow_list,
                                             nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

void listen_for_calls(WebKitUserContentManager* manager, const char* handler, const char* world,
                      BridgeTarget target) {
  // Connected before the handler exists, so no early message goes unheard.
  const std::string signal = std::string("script-message-with-reply-received::") + handler;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_call), new BridgeTarget(std::move(target)),
      [](gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler, world);
}

}  // namespace

GObjectPtr<WebKitUserContentManager> create_bridged_content_manager(const ShellConfig& config,
                                                                    CallSink& calls, std::string window_label,
                                                                    WebKitWebView** view_of) {
  GObjectPtr<WebKitUserContentManager> owner(webkit_user_content_manager_new());
  WebKitUserContentManager* manager = owner.get();
  add_top_frame_script(manager, bridge_relay_script(), kBridgeScriptWorld);
  add_top_frame_script(manager, bridge_bootstrap_script(config), nullptr);
  add_top_frame_script(manager, std::string(link_click_handler_script()), nullptr);
  listen_for_calls(manager, kBridgeMessageHandler, kBridgeScriptWorld,
                   BridgeTarget{&calls, window_label, view_of, Channel::BridgeWorld});
  listen_for_calls(manager, kPageWorldMessageHandler, nullptr,
                   BridgeTarget{&calls, std::move(window_label), view_of, Channel::PageWorld});
  return owner;
}

}  // namespace corvelle::shell

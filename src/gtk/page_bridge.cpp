// The native end of the page bridge (docs/bridge.md): messages from a
// page's "vantle" handler, answered with an {ok}/{err} envelope.
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "core/identity.h"
#include "core/json_document.h"
#include "core/json_secret_text.h"
#include "core/secret_string.h"
#include "gtk/autostart.h"
#include "gtk/bridge_message.h"
#include "gtk/clipboard.h"
#include "gtk/gtk_host.h"
#include "gtk/url_opener.h"
#include "gtk/web_sandbox.h"
#include "host/page_operation.h"

namespace vantle {
namespace {

// Upper limit for either side in a page's resize request.
constexpr double MAX_WINDOW_SIDE = 16384;

// Answers once; holds the reply and its script context until then.
class PageReply {
 public:
  // Both references are taken here because an invoked command may answer after the message handler
  // has returned. The context is only borrowed from the message value, and `answer` needs it to
  // build the JavaScript value.
  PageReply(JSCValue* message, WebKitScriptMessageReply* reply)
      : context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ~PageReply() {
    g_object_unref(context_);
    webkit_script_message_reply_unref(reply_);
  }
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  void answer(Outcome outcome) {
    // Answers may carry a password: neither the text nor the envelope's
    // strings outlive the conversion.
    Json envelope = envelope_of(std::move(outcome));
    const SecretString text = dump_and_wipe(envelope);
    JSCValue* value = jsc_value_new_from_json(context_, text.c_str());
    if (value == nullptr) {
      webkit_script_message_reply_return_error_message(reply_, "the answer could not be converted");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  JSCContext* context_;
  WebKitScriptMessageReply* reply_;
};

// The message read from its JSON text, which may hold a password and is wiped.
std::expected<BridgeMessage, std::string> read_message(JSCValue* value) {
  // A value that is not an object, or that has no JSON form, goes through the parser as an empty
  // `Json`, so the verdict on a bad message still comes from one place.
  if (!jsc_value_is_object(value)) return parse_bridge_message(Json());
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return parse_bridge_message(Json());
  const std::size_t size = std::strlen(text);
  auto message = read_bridge_message({text, size});
  // Wiped before `g_free`, which would hand the memory back with its contents in place.
  wipe_bytes(text, size);
  g_free(text);
  return message;
}

Outcome refused(const std::string& operation) {
  return text_failure("permission denied: " + operation);
}

// Reads one side of a window size. The range is tested before rounding, so 0.6 is refused although
// it would round to 1, while 800.5 passes and becomes 801. NaN compares false with both bounds and
// therefore needs the finiteness test.
std::expected<int, std::string> window_side(const Json& args, const char* name) {
  auto found = args.find(name);
  if (found == args.end() || !found->is_number())
    return std::unexpected(std::string(name) + " must be a number");
  const double value = found->get<double>();
  if (!std::isfinite(value) || value < 1 || value > MAX_WINDOW_SIDE) {
    return std::unexpected(std::string(name) + " is out of range");
  }
  return static_cast<int>(std::lround(value));
}

// Lets operations that yield only success or an error text end in a single return.
Outcome done(std::expected<void, std::string> result) { return to_outcome(std::move(result)); }

}  // namespace

// Turns one page message into one of four actions. Emitted events, ready messages and host
// operations are answered before this returns; an invoked command is answered whenever the
// application calls back.
void GtkHost::on_page_message(WebWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  // Shared because the application's callback must be copyable; the reply lives until the last
  // copy of that callback is gone.
  auto page_reply = std::make_shared<PageReply>(value, reply);
  auto message = read_message(value);
  if (!message) return page_reply->answer(text_failure("invalid message: " + message.error()));

  if (auto* invoke = std::get_if<InvokeMessage>(&*message)) {
    if (!events_.invoke) return page_reply->answer(text_failure("the application is not running"));
    events_.invoke(invoke->command, std::move(invoke->args),
                   [page_reply](Outcome outcome) { page_reply->answer(std::move(outcome)); });
    return;
  }
  if (auto* emitted = std::get_if<EmitMessage>(&*message)) {
    emit(emitted->event, emitted->payload);
    return page_reply->answer(Json(nullptr));
  }
  if (std::holds_alternative<ReadyMessage>(*message)) {
    page_reply->answer(Json(nullptr));
    window.mark_ready();
    return;
  }
  auto& host = std::get<HostMessage>(*message);
  // The operation reads `host.args` by reference, so it has to finish before the strings are
  // wiped; wiping first would lose the text meant for the clipboard.
  page_reply->answer(run_page_operation(window, host.operation, host.args));
  // The text of a clipboard write is a password or a code.
  wipe_strings(host.args);
}

// Runs an operation a page asked for by name and returns its outcome at once. Operations without a
// result return null, and bad arguments come back as a text failure, before the window or the
// clipboard has been touched.
Outcome GtkHost::run_page_operation(WebWindow& window, const std::string& name, const Json& args) {
  const auto operation = granted_page_operation(name);
  if (!operation) return refused(name);

  // There is no default case; a value without a case of its own falls through to the refusal at
  // the end.
  switch (*operation) {
    case PageOperation::window_hide:
      window.hide();
      return Json(nullptr);
    case PageOperation::window_show:
      window.show();
      return Json(nullptr);
    case PageOperation::window_set_focus:
      // The time of the event being handled, or the current-time constant when there is none.
      window.focus(gtk_get_current_event_time());
      return Json(nullptr);
    case PageOperation::window_close: {
      // The page asked itself, so only the application may still keep it.
      const std::string label = window.label();
      // True from the application keeps the window open. With no handler set, or on false, the
      // window is destroyed.
      if (!(events_.close_requested && events_.close_requested(label))) {
        // Destruction is put off to the main loop because `window` is still in use by the message
        // being handled. The weak pointer covers a window that goes away before the task runs.
        run_on_main([weak = window.weak_from_this()] {
          if (auto alive = weak.lock()) alive->destroy();
        });
      }
      return Json(nullptr);
    }
    case PageOperation::window_set_size: {
      // Both sides are read before the size is set, so a valid width with a bad height leaves the
      // window as it was.
      auto width = window_side(args, "width");
      if (!width) return text_failure(width.error());
      auto height = window_side(args, "height");
      if (!height) return text_failure(height.error());
      window.set_inner_size(*width, *height);
      return Json(nullptr);
    }
    case PageOperation::window_start_dragging:
      window.start_dragging();
      return Json(nullptr);
    case PageOperation::window_inner_size: {
      auto [width, height] = window.inner_size();
      return Json{{"width", width}, {"height", height}};
    }
    case PageOperation::window_scale_factor:
      return Json(window.scale_factor());
    case PageOperation::window_is_visible:
      return Json(window.is_visible());
    case PageOperation::window_is_focused:
      return Json(window.is_focused());
    case PageOperation::clipboard_write_text: {
      auto text = args.find("text");
      if (text == args.end() || !text->is_string()) return text_failure("text must be a text");
      // Asked before the write, so a refusal leaves the clipboard's contents alone.
      if (events_.copy_may_land && !events_.copy_may_land()) {
        return text_failure("Vault is locked or session expired");
      }
      if (!clipboard_.write(text->get_ref<const std::string&>())) {
        return text_failure("Failed to write to the clipboard");
      }
      // Reported only after a successful write; a refused or failed copy is not announced.
      if (events_.secret_copied) events_.secret_copied();
      return Json(nullptr);
    }
    case PageOperation::open_url: {
      auto url = args.find("url");
      if (url == args.end() || !url->is_string()) return text_failure("url must be a text");
      return done(vantle::open_url(url->get_ref<const std::string&>()));
    }
    case PageOperation::autostart_enable:
      return done(enable_autostart());
    case PageOperation::autostart_disable:
      return done(disable_autostart());
    case PageOperation::autostart_is_enabled:
      return Json(is_autostart_enabled());
    case PageOperation::app_version:
      return Json(PRODUCT_VERSION);
    case PageOperation::app_sandboxed:
      return Json(web_sandbox_usable());
  }
  return refused(name);
}

}  // namespace vantle

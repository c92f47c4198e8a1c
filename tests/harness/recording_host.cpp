/*
 * Turns host calls into JSON lines while keeping just enough state to answer later queries:
 * windows and their visibility, registered shortcuts and pending timers. One mutex guards that
 * state and is released before a line is printed or work is handed to the main loop. Background
 * and main-thread work goes straight to the loop, and timers join its queue once the clock has
 * been moved far enough. Typing is simulated as a chain of posted steps, so other posted work can
 * run between keys.
 */
#include "recording_host.h"

#include <memory>
#include <utility>

#include "core/text.h"
#include "host/accelerator.h"

namespace vantle::harness {

bool RecordingHost::window_exists(std::string_view label) {
  std::lock_guard hold(mutex_);
  return windows_.contains(label);
}

std::expected<void, std::string> RecordingHost::create_window(const WindowConfig& config) {
  const WindowFlags& flags = config.flags;
  bool visible = flags.visible;
  {
    std::lock_guard hold(mutex_);
    // The check and the insertion share one lock, so two threads creating the same label cannot
    // both succeed. A duplicate fails without printing a line.
    if (windows_.contains(config.label)) {
      return std::unexpected("a window with the label `" + config.label + "` already exists");
    }
    windows_.emplace(config.label, WindowRecord{visible});
  }
  Json line = Json::object();
  line["window"] = config.label;
  line["op"] = "create";
  line["page"] = config.page;
  line["title"] = config.title;
  line["width"] = config.width;
  line["height"] = config.height;
  line["visible"] = flags.visible;
  line["focus"] = flags.focus;
  line["resizable"] = flags.resizable;
  line["decorations"] = flags.decorations;
  line["transparent"] = flags.transparent;
  line["alwaysOnTop"] = flags.always_on_top;
  line["center"] = flags.center;
  line["skipTaskbar"] = flags.skip_taskbar;
  output_.line(line);
  return {};
}

void RecordingHost::window_line(std::string_view label, std::string_view op) {
  output_.line(Json{{"window", label}, {"op", op}});
}

void RecordingHost::show_window(std::string_view label) {
  {
    std::lock_guard hold(mutex_);
    auto it = windows_.find(label);
    // An unknown label changes nothing and prints nothing, so each printed show belongs to a
    // window that was on record.
    if (it == windows_.end()) return;
    it->second.visible = true;
  }
  window_line(label, "show");
}

void RecordingHost::hide_window(std::string_view label) {
  {
    std::lock_guard hold(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    it->second.visible = false;
  }
  window_line(label, "hide");
}

void RecordingHost::focus_window(std::string_view label) {
  // Focus is only printed: it is not recorded, and a hidden window stays hidden in the
  // bookkeeping.
  if (!window_exists(label)) return;
  window_line(label, "focus");
}

void RecordingHost::set_window_focusable(std::string_view label, bool focusable) {
  if (!window_exists(label)) return;
  output_.line(Json{{"window", label}, {"op", "focusable"}, {"value", focusable}});
}

bool RecordingHost::is_window_visible(std::string_view label) {
  std::lock_guard hold(mutex_);
  auto it = windows_.find(label);
  // A label with no window counts as not visible.
  return it != windows_.end() && it->second.visible;
}

void RecordingHost::emit(std::string_view event, const Json& payload) {
  output_.line(Json{{"event", event}, {"payload", payload}});
}

std::expected<void, std::string> RecordingHost::create_tray(const std::vector<TrayEntry>& menu) {
  Json entries = Json::array();
  for (const auto& entry : menu) entries.push_back(Json{{"id", entry.id}, {"text", entry.text}});
  output_.line(Json{{"tray", "create"}, {"menu", entries}});
  return {};
}

bool RecordingHost::register_shortcut(std::string_view accelerator) {
  // Like the desktop's shortcut service, refuse what cannot be parsed.
  bool ok = parse_accelerator(accelerator).has_value();
  {
    std::lock_guard hold(mutex_);
    for (const auto& refused : refused_) {
      // Refusal ignores ASCII case, so refusing "ctrl+k" also refuses "Ctrl+K". The registered
      // set, by contrast, keeps the exact spelling, and unregistering must match it.
      if (equals_ignoring_ascii_case(refused, accelerator)) ok = false;
    }
    // A set, so registering the same accelerator twice leaves one entry and a single unregister
    // removes it.
    if (ok) registered_.emplace(accelerator);
  }
  output_.line(Json{{"shortcut", "register"}, {"accelerator", accelerator}, {"ok", ok}});
  return ok;
}

void RecordingHost::unregister_shortcut(std::string_view accelerator) {
  {
    std::lock_guard hold(mutex_);
    auto it = registered_.find(accelerator);
    if (it != registered_.end()) registered_.erase(it);
  }
  output_.line(Json{{"shortcut", "unregister"}, {"accelerator", accelerator}});
}

void RecordingHost::notify(std::string_view title, std::string_view body, Delivered delivered) {
  output_.line(Json{{"notify", Json{{"title", title}, {"body", body}}}});
  // Reports delivery before returning, on the caller's own thread, so the caller must be ready for
  // the callback to run inside this call.
  delivered(true);
}

void RecordingHost::run_task(Task task) { loop_.run_task(std::move(task)); }

void RecordingHost::run_on_bw_lane(Task task) { loop_.run_on_lane(std::move(task)); }

void RecordingHost::run_on_main(Task task) { loop_.post(std::move(task)); }

TimerId RecordingHost::start_timer(MonoTime deadline, Task task) {
  std::lock_guard hold(mutex_);
  // Incremented before use, so the first id is 1 and 0 is never handed out.
  timers_.emplace(++last_timer_, Timer{deadline, std::move(task)});
  return last_timer_;
}

void RecordingHost::cancel_timer(TimerId timer) {
  std::lock_guard hold(mutex_);
  // An id that is unknown or already fired is ignored. Once fire_due_timers has taken a task out,
  // cancelling no longer stops it.
  timers_.erase(timer);
}

void RecordingHost::fire_due_timers() {
  const MonoTime now = clock().monotonic();
  std::vector<Task> due;
  {
    std::lock_guard hold(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();) {
      // A deadline equal to now is due. The walk goes by id, not by deadline: with timer 1 due at
      // 5 s and timer 2 at 3 s, moving the clock to 6 s posts 1 before 2.
      if (it->second.deadline > now) {
        ++it;
        continue;
      }
      due.push_back(std::move(it->second.task));
      it = timers_.erase(it);
    }
  }
  for (auto& task : due) loop_.post(std::move(task));
}

void RecordingHost::clear_copied_text() { output_.line(Json{{"clipboard", "clear"}}); }

void RecordingHost::watch_screen_lock(bool watching) {
  output_.line(Json{{"screen_lock", watching ? "watch" : "unwatch"}});
}

void RecordingHost::remember_typing_target() { output_.line(Json{{"typing", "remember"}}); }

// A typing run as a desktop's: one key per turn of the main loop, each
// asked for first.
struct RecordingHost::TypingRun {
  TypingRequest request;
  TypingDone done;
  // Filled by typed_text and used to work out the outcome when a run is stopped early.
  std::vector<std::size_t> field_ends;
  std::size_t length = 0;
  std::size_t typed = 0;
  bool interrupted = false;
};

void RecordingHost::type_into_target(TypingRequest request, TypingDone done) {
  Json lengths = Json::array();
  for (const SecretString& field : request.fields) lengths.push_back(field.view().size());
  output_.line(Json{{"typing", "type"}, {"lengths", std::move(lengths)}});
  auto run = std::make_shared<TypingRun>();
  // Measured before the request is moved into the run on the next line, since typed_text reads its
  // fields.
  run->length = typed_text(request, run->field_ends).size();
  run->request = std::move(request);
  run->done = std::move(done);
  type_next_key(std::move(run));
}

void RecordingHost::type_next_key(std::shared_ptr<TypingRun> run) {
  // What the interruption starts (a timer handed to the main loop) comes
  // before the next key is asked for.
  if (!run->interrupted && run->typed == interruption_after_ && interruption_) {
    run->interrupted = true;
    interruption_();
    // Goes to the back of the queue, behind whatever the action has just posted.
    return loop_.post([this, run = std::move(run)]() mutable { type_next_key(std::move(run)); });
  }
  // For a length of 3, may_go_on is asked with 0, 1 and 2 keys typed, and the fourth step finishes
  // here without asking. An empty text finishes on the first step, inside type_into_target.
  if (run->typed == run->length) {
    TypingOutcome outcome;
    {
      std::lock_guard hold(mutex_);
      // Copied rather than moved, so the same outcome answers later runs until the driver sets
      // another.
      outcome = typing_outcome_;
    }
    return run->done(std::move(outcome));
  }
  if (!run->request.may_go_on()) {
    return run->done(typing_outcome(TypingStop::session_ended, run->typed, run->field_ends, {}));
  }
  ++run->typed;
  loop_.post([this, run = std::move(run)]() mutable { type_next_key(std::move(run)); });
}

void RecordingHost::set_typing_outcome(TypingOutcome outcome) {
  std::lock_guard hold(mutex_);
  typing_outcome_ = std::move(outcome);
}

void RecordingHost::interrupt_typing(std::size_t after, std::function<void()> action) {
  // Stays in place for later runs as well, until the next call replaces it.
  interruption_after_ = after;
  interruption_ = std::move(action);
}

void RecordingHost::exit(int code) { loop_.request_exit(code); }

void RecordingHost::refuse_shortcuts(std::vector<std::string> accelerators) {
  std::lock_guard hold(mutex_);
  // Replaces the whole list. Shortcuts registered earlier stay registered, as only new
  // registrations consult it.
  refused_ = std::move(accelerators);
}

void RecordingHost::forget_window(std::string_view label) {
  std::lock_guard hold(mutex_);
  auto it = windows_.find(label);
  // Removes the record without printing a line; an unknown label is ignored.
  if (it != windows_.end()) windows_.erase(it);
}

bool RecordingHost::has_registered_shortcut() const {
  std::lock_guard hold(mutex_);
  return !registered_.empty();
}

}  // namespace vantle::harness

// The desktop host's pure parts: content types, page messages, the
// autostart entry, lock-key grab variants, the command line's requests, the
// portal's trigger format and the sizes of the windows' icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gtk/app_icon.h"
#include "gtk/autostart_entry.h"
#include "gtk/bridge_message.h"
#include "gtk/lock_variants.h"
#include "gtk/mime_types.h"
#include "gtk/xdg_trigger.h"
#include "launch/desktop_options.h"

namespace vantle {
namespace {

TEST(MimeTypes, ServesModulesAsJavaScriptAndKnowsThePageTypes) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The extension decides the type, whatever its case: ".MJS" counts as ".mjs". Only the part
  // after the last dot of the last path segment counts, so "/archive.tar.gz" is looked up as "gz"
  // and the dot in "/dir.js/file" is ignored. Anything unknown falls back to
  // application/octet-stream.
  const std::array<Case, 10> cases{{
      {"/assets/shared/host.js", "text/javascript"},
      {"/assets/x.MJS", "text/javascript"},
      {"/index.html", "text/html"},
      {"/assets/shared/shared.css", "text/css"},
      {"/icons/logo.svg", "image/svg+xml"},
      {"/icons/tray.png", "image/png"},
      {"/data.json", "application/json"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  }};
  for (const auto& c : cases) EXPECT_EQ(mime_type_for_path(c.path), c.type) << c.path;
}

TEST(BridgeMessage, DecodesTheFourKinds) {
  auto invoke = parse_bridge_message(
      Json::parse(R"({"kind":"invoke","cmd":"vault_search","args":{"q":"x"}})"));
  ASSERT_TRUE(invoke);
  const auto& call = std::get<InvokeMessage>(*invoke);
  EXPECT_EQ(call.command, "vault_search");
  EXPECT_EQ(call.args, Json::parse(R"({"q":"x"})"));

  // An invoke without "args" yields an empty object, so a command can look up its arguments
  // without a null check; an emit without "payload", further down, yields null instead.
  auto no_args = parse_bridge_message(Json::parse(R"({"kind":"invoke","cmd":"toggle_overlay"})"));
  ASSERT_TRUE(no_args);
  EXPECT_EQ(std::get<InvokeMessage>(*no_args).args, Json::object());

  auto emit = parse_bridge_message(
      Json::parse(R"({"kind":"emit","event":"theme-changed","payload":{"theme":"dark"}})"));
  ASSERT_TRUE(emit);
  EXPECT_EQ(std::get<EmitMessage>(*emit).payload, Json::parse(R"({"theme":"dark"})"));
  auto bare_emit = parse_bridge_message(Json::parse(R"({"kind":"emit","event":"terms-cleared"})"));
  ASSERT_TRUE(bare_emit);
  EXPECT_TRUE(std::get<EmitMessage>(*bare_emit).payload.is_null());

  auto host = parse_bridge_message(
      Json::parse(R"({"kind":"host","op":"window.setSize","args":{"width":1}})"));
  ASSERT_TRUE(host);
  EXPECT_EQ(std::get<HostMessage>(*host).operation, "window.setSize");

  auto ready = parse_bridge_message(Json::parse(R"({"kind":"ready"})"));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(std::holds_alternative<ReadyMessage>(*ready));
}

TEST(BridgeMessage, RefusesMalformedMessages) {
  // Each text is valid JSON, so a refusal comes from the message rules and not from Json::parse.
  // In order: two values that are no object, a missing and an unknown kind, a missing and an empty
  // command, then "args" or "event" of the wrong type.
  const std::array<const char*, 9> messages{
      "null",
      "[]",
      R"({"cmd":"x"})",
      R"({"kind":"nonsense"})",
      R"({"kind":"invoke"})",
      R"({"kind":"invoke","cmd":""})",
      R"({"kind":"invoke","cmd":"x","args":[1]})",
      R"({"kind":"emit","event":7})",
      R"({"kind":"host","op":"window.hide","args":"no"})",
  };
  for (const char* message : messages) {
    EXPECT_FALSE(parse_bridge_message(Json::parse(message))) << message;
  }
}

// A page's message is read from its text only within the size limit.
TEST(BridgeMessage, ReadsTextWithinTheSizeLimitAndRefusesLargerOnesUnread) {
  const std::string head = R"({"kind":"invoke","cmd":"vault_search","args":{"q":")";
  // Builds a valid message of exactly `size` bytes: the head, a run of x, and the three closing
  // characters. With 65536 bytes and a head of 51, the run is 65536 - 51 - 3 = 65482 long. `size`
  // must be at least head.size() + 3, or the unsigned subtraction wraps.
  const auto of_size = [&head](std::size_t size) {
    std::string text = head;
    text.append(size - head.size() - 3, 'x');
    return text + R"("}})";
  };
  const std::string at_limit = of_size(MAX_BRIDGE_MESSAGE_BYTES);
  ASSERT_EQ(at_limit.size(), MAX_BRIDGE_MESSAGE_BYTES);
  auto read = read_bridge_message(at_limit);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::get<InvokeMessage>(*read).args["q"].get<std::string>().size(),
            MAX_BRIDGE_MESSAGE_BYTES - head.size() - 3);

  // Well-formed JSON of many tiny members, about 429,000 bytes in all, so size is the only ground
  // for refusing it. The comma after the last member is overwritten by the brace that closes
  // "args"; the brace appended next closes the message.
  std::string many_keys = R"({"kind":"invoke","cmd":"x","args":{)";
  for (int i = 0; i < 40000; ++i) many_keys += "\"k" + std::to_string(i) + "\":0,";
  many_keys.back() = '}';
  many_keys += '}';
  for (const std::string& text : {of_size(MAX_BRIDGE_MESSAGE_BYTES + 1), many_keys}) {
    auto refused = read_bridge_message(text);
    ASSERT_FALSE(refused) << text.size();
    EXPECT_EQ(refused.error(), "message is larger than 65536 bytes");
  }
  // Text that does not parse comes back as an error value, worded like the one for a non-object,
  // instead of as an exception.
  EXPECT_EQ(read_bridge_message("not json").error(), "message must be an object");
}

// The page tells success from failure by the key alone, so a null result still has to produce
// "ok". A failure value goes under "err" unchanged, be it a bare string or an object.
TEST(BridgeMessage, EnvelopeCarriesTheResultOrTheRawFailure) {
  EXPECT_EQ(envelope_of(Json{{"a", 1}}).dump(), R"({"ok":{"a":1}})");
  EXPECT_EQ(envelope_of(Json(nullptr)).dump(), R"({"ok":null})");
  EXPECT_EQ(envelope_of(text_failure("nope")).dump(), R"({"err":"nope"})");
  EXPECT_EQ(envelope_of(std::unexpected(Json{{"kind", "k"}, {"message", "m"}})).dump(),
            R"({"err":{"kind":"k","message":"m"}})");
}

TEST(AutostartEntry, QuotesTheProgramPathOnlyWhenItMust) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // A space, "$" or backslash forces quotes, while "%" is only doubled, since a single one starts
  // a field code in Exec. Backslashes pass through two rounds of escaping, first for the quoted
  // argument and then for the desktop file's string value: "$" becomes \$ and then \\$, and one
  // backslash becomes two and then four.
  const std::array<Case, 5> cases{{
      {"/usr/bin/vantle", "/usr/bin/vantle"},
      {"/opt/My Apps/vantle", R"("/opt/My Apps/vantle")"},
      {"/opt/100%/vantle", "/opt/100%%/vantle"},
      {"/opt/a$b/vantle", R"("/opt/a\\$b/vantle")"},
      {R"(/opt/back\slash/v)", R"("/opt/back\\\\slash/v")"},
  }};
  for (const auto& c : cases) EXPECT_EQ(exec_argument(c.path), c.exec) << c.path;
}

TEST(AutostartEntry, WritesAnAbsoluteProgramAndRefusesOthers) {
  auto text = autostart_entry_text("/home/me/bin/vantle");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("[Desktop Entry]\nType=Application\nName=Vantle\n"));
  // The newlines on both sides make this match the whole line, so added quotes or arguments would
  // fail it.
  EXPECT_NE(text->find("\nExec=/home/me/bin/vantle\n"), std::string::npos);
  EXPECT_EQ(text->find("Hidden"), std::string::npos);

  EXPECT_FALSE(autostart_entry_text("vantle"));
  EXPECT_FALSE(autostart_entry_text(""));
  // This path is absolute, yet its newline would end the Exec line and start a second one, so it
  // is refused too.
  EXPECT_FALSE(autostart_entry_text("/tmp/evil\nExec=/bin/sh"));
}

TEST(LockVariants, CoversEveryLockCombinationOnce) {
  constexpr unsigned shift_alt = 0x9, caps = 0x2, num = 0x10;
  // A key grab matches the modifier state exactly, so each lock state needs its own mask: 0x9
  // alone, 0x9|0x2 = 0xb, 0x9|0x10 = 0x19 and with both 0x1b. The final 0 stands for a lock
  // without a modifier and must add no repeats.
  auto variants = lock_variants(shift_alt, caps, num, 0);
  std::sort(variants.begin(), variants.end());
  EXPECT_EQ(variants, (std::vector<unsigned>{0x9, 0xb, 0x19, 0x1b}));

  EXPECT_EQ(lock_variants(shift_alt, caps, num, 0x80).size(), 8u);
  // The mask without any lock comes first; the order of the others is left open, hence the sort
  // above.
  EXPECT_EQ(lock_variants(shift_alt, caps, num, 0x80).front(), shift_alt);
  // NumLock and ScrollLock on the same modifier give no repeats.
  EXPECT_EQ(lock_variants(shift_alt, caps, num, num).size(), 4u);
}

TEST(LaunchRequest, OneRequestPerStartAndAPlainStartShows) {
  struct Case {
    const char* name;
    RequestOptions options;
    std::optional<LaunchRequest> expected;
  };
  // An absent `expected` means the combination is refused. Even --toggle with --show fails,
  // although showing is what a start without options does.
  const std::array<Case, 7> cases{{
      {"no option", {}, LaunchRequest::show},
      {"--show", {.show = true}, LaunchRequest::show},
      {"--toggle", {.toggle = true}, LaunchRequest::toggle},
      {"--settings", {.settings = true}, LaunchRequest::settings},
      {"--quit", {.quit = true}, LaunchRequest::quit},
      {"--toggle --show", {.toggle = true, .show = true}, std::nullopt},
      {"--settings --quit", {.settings = true, .quit = true}, std::nullopt},
  }};
  for (const auto& c : cases) {
    auto request = launch_request_of(c.options);
    if (c.expected) {
      ASSERT_TRUE(request) << c.name;
      EXPECT_EQ(*request, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(request) << c.name;
      EXPECT_EQ(request.error(), "give only one of --toggle, --show, --settings and --quit")
          << c.name;
    }
  }
}

TEST(XdgShortcutTrigger, WritesModifiersInUpperCaseAndTheKeysymName) {
  struct Case {
    const char* accelerator;
    std::optional<std::string> expected;
  };
  // Modifiers come out in a fixed order, whatever order they were typed in: "Super+Control+Alt+F5"
  // gives CTRL, ALT, LOGO. Keysym names are case-sensitive, so the letter becomes "p" and Space
  // becomes "space", while Numpad7 maps to KP_7.
  const std::array<Case, 6> cases{{
      {"Alt+Shift+P", "ALT+SHIFT+p"},
      {"CommandOrControl+Shift+P", "CTRL+SHIFT+p"},
      {"Super+Control+Alt+F5", "CTRL+ALT+LOGO+F5"},
      {"Ctrl+Alt+Space", "CTRL+ALT+space"},
      {"Shift+Alt+Numpad7", "ALT+SHIFT+KP_7"},
      {"Ctrl+Shift+ArrowUp", "CTRL+SHIFT+Up"},
  }};
  for (const auto& c : cases) {
    auto accelerator = parse_accelerator(c.accelerator);
    ASSERT_TRUE(accelerator) << c.accelerator;
    EXPECT_EQ(xdg_shortcut_trigger(*accelerator), c.expected) << c.accelerator;
  }
  // Built by hand to skip parse_accelerator, so that the missing keysym is met by
  // xdg_shortcut_trigger itself.
  EXPECT_EQ(xdg_shortcut_trigger(Accelerator{MODIFIER_ALT | MODIFIER_SHIFT, "NoSuchKey"}),
            std::nullopt);
}

TEST(WindowIcons, StopAt128PixelsKeepTheShapeAndNeverEnlarge) {
  struct Case {
    int width, height;
    std::vector<std::array<int, 2>> sizes;
  };
  // The longer side is fitted to 16, 32, 48, 64 and 128, and the other follows in proportion:
  // 256x128 at 48 gives 48x24. A 40x40 image stops at 32 because 48 would enlarge it, and an 8x8
  // one, below the smallest step, is kept at its own size.
  const std::array<Case, 4> cases{{
      {1024, 1024, {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}},
      {40, 40, {{16, 16}, {32, 32}}},
      {256, 128, {{16, 8}, {32, 16}, {48, 24}, {64, 32}, {128, 64}}},
      {8, 8, {{8, 8}}},
  }};
  for (const auto& c : cases) {
    // The pixels stay uninitialised, as only the dimensions are compared.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, c.width, c.height);
    GList* icons = window_icon_list(image);
    std::vector<std::array<int, 2>> sizes;
    for (GList* icon = icons; icon != nullptr; icon = icon->next) {
      auto* pixbuf = GDK_PIXBUF(icon->data);
      sizes.push_back({gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)});
    }
    EXPECT_EQ(sizes, c.sizes) << c.width << "x" << c.height;
    // The list owns one reference per icon, apart from the test's own reference to `image`, so an
    // entry that reuses the source image must hold an extra one.
    g_list_free_full(icons, g_object_unref);
    g_object_unref(image);
  }
  // A null GList is the empty list, so a missing image simply means no icons.
  EXPECT_EQ(window_icon_list(nullptr), nullptr);
}

}  // namespace
}  // namespace vantle

// The X11 hotkey service against an Xvfb of the test's own, keys sent through XTEST: what reaches
// the handler for presses, repeats and releases in either order, which grabs are refused, and
// which key a name stands for on other keyboard layouts.
#include <gtest/gtest.h>

#include "capture/x_server.h"
#include "platform/x11/x11_hotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zorvek::platform::x11 {
namespace {

// One X server and GTK on it for the whole test program (GTK starts once per process).
class KeyboardDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    server = std::make_unique<testing::XServer>(testing::XServer::xvfb(640, 480));
    setenv("DISPLAY", server->display().c_str(), 1);
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    keys = XOpenDisplay(server->display().c_str());  // the "user's" keyboard: a client of its own
    ASSERT_NE(keys, nullptr);
  }
  void TearDown() override {
    XCloseDisplay(keys);
    server.reset();
  }
  static inline std::unique_ptr<testing::XServer> server;
  static inline ::Display* keys = nullptr;
};

void key(KeySym sym, bool down) {
  XTestFakeKeyEvent(KeyboardDisplay::keys, XKeysymToKeycode(KeyboardDisplay::keys, sym), down, 0);
  XSync(KeyboardDisplay::keys, False);
}

// Runs the main loop until `done` holds; false after a generous deadline.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

Hotkey hk(const char* text) { return parse_hotkey(text).hotkey; }

struct X11Hotkeys : ::testing::Test {
  std::unique_ptr<HotkeyService> service = make_x11_hotkeys();
  std::vector<std::string> seen;

  void SetUp() override {
    service->set_handler([this](const Hotkey& h, HotkeyState s) {
      seen.push_back((s == HotkeyState::Pressed ? "press " : "release ") + hotkey_text(h));
    });
  }
  // A marker combination pressed and released: every key sent before it has been handled.
  void settle() {
    const std::size_t before = seen.size();
    key(XK_Control_L, true);
    key(XK_F12, true);
    key(XK_F12, false);
    key(XK_Control_L, false);
    ASSERT_TRUE(pump_until([&] { return seen.size() >= before + 2 && seen.back() == "release ctrl+f12"; }));
    ASSERT_EQ(seen[seen.size() - 2], "press ctrl+f12");
    seen.resize(seen.size() - 2);
  }
};

// Runs the main loop for a while, as long as a user holds a key.
void hold_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

TEST_F(X11Hotkeys, KeyRepeatsAreOnePressAndEitherReleaseEndsIt) {
  ASSERT_EQ(service->register_hotkey(hk("ctrl+up")), std::nullopt);
  ASSERT_EQ(service->register_hotkey(hk("ctrl+f12")), std::nullopt);
  // The server repeats a held key after 20 ms, 100 times a second.
  XkbSetAutoRepeatRate(KeyboardDisplay::keys, XkbUseCoreKbd, 20, 10);
  XSync(KeyboardDisplay::keys, False);

  // The arrow released first, after it has been repeating for a while.
  key(XK_Control_L, true);
  key(XK_Up, true);
  ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
  hold_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(service->is_held(hk("ctrl+up")));
  key(XK_Up, false);
  key(XK_Control_L, false);
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"press ctrl+up", "release ctrl+up"}));
  EXPECT_FALSE(service->is_held(hk("ctrl+up")));

  // The modifier released first: the combination ends there, and the arrow alone does nothing.
  seen.clear();
  key(XK_Control_L, true);
  key(XK_Up, true);
  ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
  key(XK_Control_L, false);
  ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
  EXPECT_FALSE(service->is_held(hk("ctrl+up")));
  hold_for(std::chrono::milliseconds(100));  // the arrow repeats, now without the modifier
  key(XK_Up, false);
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"press ctrl+up", "release ctrl+up"}));
}

// Maps a key code that types nothing to `sym` (NoSymbol maps it back): the server tells every
// client of a new mapping although none of the grabbed keys moved.
void remap_spare_key(KeySym sym) {
  int min = 0, max = 0;
  XDisplayKeycodes(KeyboardDisplay::keys, &min, &max);
  static KeyCode spare = 0;
  for (int code = max; code >= min && spare == 0; --code)
    if (XkbKeycodeToKeysym(KeyboardDisplay::keys, static_cast<KeyCode>(code), 0, 0) == NoSymbol)
      spare = static_cast<KeyCode>(code);
  ASSERT_NE(spare, 0);
  XChangeKeyboardMapping(KeyboardDisplay::keys, spare, 1, &sym, 1);
  XSync(KeyboardDisplay::keys, False);
  // The service has handled the notices once GTK's connection has read them and the loop is idle.
  XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// A new mapping that leaves the grabbed keys where they were (another keyboard starting to type
// announces one too) keeps the grabs as they are: a combination held through it still ends when
// it is released, and the next press is not lost between letting a grab go and making it again.
TEST_F(X11Hotkeys, AMappingThatMovesNoGrabbedKeyKeepsTheGrabs) {
  ASSERT_EQ(service->register_hotkey(hk("ctrl+up")), std::nullopt);
  ASSERT_EQ(service->register_hotkey(hk("ctrl+f12")), std::nullopt);
  key(XK_Control_L, true);
  key(XK_Up, true);
  ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
  remap_spare_key(XK_F33);
  key(XK_Up, false);
  key(XK_Control_L, false);
  ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; })) << "the held combination never ended";
  remap_spare_key(NoSymbol);
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"press ctrl+up", "release ctrl+up"}));
}

TEST_F(X11Hotkeys, OtherModifiersAndOtherKeysDoNotMatch) {
  ASSERT_EQ(service->register_hotkey(hk("ctrl+shift+d")), std::nullopt);
  ASSERT_EQ(service->register_hotkey(hk("ctrl+f12")), std::nullopt);
  for (KeySym extra : {XK_Alt_L, XK_Super_L}) {
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    key(extra, true);
    key(XK_d, true);
    key(XK_d, false);
    key(extra, false);
    key(XK_Shift_L, false);
    key(XK_Control_L, false);
  }
  settle();
  EXPECT_TRUE(seen.empty());
  key(XK_Shift_L, true);
  key(XK_Control_L, true);
  key(XK_d, true);
  key(XK_d, false);
  key(XK_Control_L, false);
  key(XK_Shift_L, false);
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"press ctrl+shift+d", "release ctrl+shift+d"}));
}

// The key code at an XKB place name ("AB01": where a US keyboard has Z), whatever the layout.
KeyCode code_at(const char* place) {
  XkbDescPtr xkb = XkbGetMap(KeyboardDisplay::keys, 0, XkbUseCoreKbd);
  XkbGetNames(KeyboardDisplay::keys, XkbKeyNamesMask, xkb);
  KeyCode found = 0;
  for (int code = xkb->min_key_code; code <= xkb->max_key_code && !found; ++code)
    if (std::strncmp(xkb->names->keys[code].name, place, XkbKeyNameLength) == 0) found = static_cast<KeyCode>(code);
  XkbFreeKeyboard(xkb, 0, True);
  return found;
}

// Presses the keys in order and releases them in reverse, as a hand does.
void tap(std::initializer_list<KeyCode> codes) {
  for (KeyCode c : codes) XTestFakeKeyEvent(KeyboardDisplay::keys, c, True, 0);
  for (auto it = std::rbegin(codes); it != std::rend(codes); ++it)
    XTestFakeKeyEvent(KeyboardDisplay::keys, *it, False, 0);
  XSync(KeyboardDisplay::keys, False);
}

// What the shortcut page records on each layout is what the grab takes: a letter is the key that
// types it there (Z is another key on QWERTZ and AZERTY), a digit or a punctuation name the key
// at that place (on AZERTY "1" needs Shift, and "slash" types "!" there). The grabs made on one
// layout follow when the user chooses another.
TEST_F(X11Hotkeys, LettersFollowTheLayoutDigitsAndPunctuationKeepTheirPlace) {
  for (const char* text : {"ctrl+z", "ctrl+shift+1", "ctrl+slash", "alt+a", "ctrl+f12"})
    ASSERT_EQ(service->register_hotkey(hk(text)), std::nullopt) << text;
  struct Layout {
    const char* name;
    const char* z;  // where the layout has Z and A
    const char* a;
  };
  const KeyCode ctrl = code_at("LCTL"), shift = code_at("LFSH"), alt = code_at("LALT");
  for (const Layout& layout :
       {Layout{"de", "AD06", "AC01"}, Layout{"fr", "AD02", "AD01"}, Layout{"us", "AB01", "AC01"}}) {
    SCOPED_TRACE(layout.name);
    ASSERT_TRUE(KeyboardDisplay::server->run(std::string("setxkbmap ") + layout.name));
    // The grabs follow once the service has seen the new mapping: Ctrl+Z is where this layout has it.
    seen.clear();
    ASSERT_TRUE(pump_until([&] {
      tap({ctrl, code_at(layout.z)});
      g_main_context_iteration(nullptr, FALSE);
      return !seen.empty();
    }));
    settle();
    seen.clear();
    tap({ctrl, code_at(layout.z)});
    tap({ctrl, shift, code_at("AE01")});
    tap({ctrl, code_at("AB10")});
    tap({alt, code_at(layout.a)});
    // Where a US keyboard has Z and A there is another letter now: nothing.
    if (std::strcmp(layout.z, "AB01") != 0) tap({ctrl, code_at("AB01")});
    if (std::strcmp(layout.a, "AC01") != 0) tap({alt, code_at("AC01")});
    settle();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"press ctrl+z", "release ctrl+z", "press ctrl+shift+1", "release ctrl+shift+1",
                                        "press ctrl+slash", "release ctrl+slash", "press alt+a", "release alt+a"}));
  }
}

TEST_F(X11Hotkeys, RefusesWhatIsTakenAndFreesWhatItLetsGo) {
  // Another client holds Alt+K.
  ::Display* other = XOpenDisplay(KeyboardDisplay::server->display().c_str());
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_k), Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);
  EXPECT_EQ(service->register_hotkey(hk("alt+k")), "the combination is already taken by another application");
  EXPECT_EQ(service->register_hotkey(hk("alt+j")), std::nullopt);
  EXPECT_EQ(service->register_hotkey(hk("option+j")), "the combination is already registered");
  EXPECT_EQ(service->unregister_hotkey(hk("alt+k")), "the combination is not registered");
  EXPECT_EQ(service->unregister_hotkey(hk("alt+j")), std::nullopt);
  XCloseDisplay(other);
  // Once the other client is gone, the combination can be had.
  EXPECT_EQ(service->register_hotkey(hk("alt+k")), std::nullopt);
  EXPECT_EQ(service->register_hotkey(hk("alt+j")), std::nullopt);
}

}  // namespace
}  // namespace zorvek::platform::x11

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new zorvek::platform::x11::KeyboardDisplay);
  return RUN_ALL_TESTS();
}

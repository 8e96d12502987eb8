#include "platform/x11/x11_hotkeys.h"

#include "platform/x11/key_places.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zorvek::platform::x11 {

namespace {

constexpr unsigned kComboMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

KeySym keysym_of(const std::string& key) {
  static const std::map<std::string, KeySym> named = {
      {"space", XK_space},
      {"return", XK_Return},
      {"tab", XK_Tab},
      {"backspace", XK_BackSpace},
      {"delete", XK_Delete},
      {"esc", XK_Escape},
      {"up", XK_Up},
      {"down", XK_Down},
      {"left", XK_Left},
      {"right", XK_Right},
      {"backslash", XK_backslash},
      {"slash", XK_slash},
      {"comma", XK_comma},
      {"period", XK_period},
      {"minus", XK_minus},
      {"equal", XK_equal},
      {"plus", XK_KP_Add},
      {"bracketleft", XK_bracketleft},
      {"bracketright", XK_bracketright},
      {"semicolon", XK_semicolon},
      {"quote", XK_apostrophe},
      {"grave", XK_grave},
  };
  if (auto it = named.find(key); it != named.end()) return it->second;
  if (key.size() == 1) return static_cast<KeySym>(static_cast<unsigned char>(key[0]));  // a-z, 0-9: Latin-1
  if (key.size() >= 2 && key[0] == 'f') return XK_F1 + static_cast<KeySym>(std::stoi(key.substr(1)) - 1);
  return NoSymbol;
}

unsigned modifier_mask(std::uint8_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kCtrl) mask |= ControlMask;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

class X11Hotkeys : public HotkeyService {
 public:
  X11Hotkeys() {
    GdkDisplay* gdk = gdk_display_get_default();
    display_ = GDK_IS_X11_DISPLAY(gdk) ? gdk : nullptr;
    if (!display_) return;
    dpy_ = gdk_x11_display_get_xdisplay(display_);
    for (int i = 0; i < ScreenCount(dpy_); ++i) roots_.push_back(RootWindow(dpy_, i));
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &supported);
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(dpy_, &opcode, &xkb_event_base_, &error_base, &major, &minor)) {
      // Only these two kinds are added to what the connection already hears.
      constexpr unsigned long kLayoutChanges = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(dpy_, XkbUseCoreKbd, kLayoutChanges, kLayoutChanges);
    } else {
      xkb_event_base_ = -1;
    }
    read_modifier_map();
    read_keyboard_layout();
    gdk_window_add_filter(nullptr, &X11Hotkeys::filter, this);
  }

  ~X11Hotkeys() override {
    if (!display_) return;
    gdk_window_remove_filter(nullptr, &X11Hotkeys::filter, this);
    while (!grabs_.empty()) unregister_hotkey(grabs_.back().hotkey);
  }

  void set_handler(Handler handler) override { handler_ = std::move(handler); }

  std::optional<std::string> register_hotkey(const Hotkey& hotkey) override {
    if (!display_) return "global shortcuts need an X11 display";
    if (find(hotkey)) return "the combination is already registered";
    const KeyCode code = keycode_of(hotkey.key);
    if (code == 0) return "no key of this keyboard types \"" + hotkey.key + "\"";
    const unsigned mods = modifier_mask(hotkey.modifiers);

    gdk_x11_display_error_trap_push(display_);
    for (Window root : roots_)
      for (unsigned variant : lock_variants())
        XGrabKey(dpy_, code, mods | variant, root, False, GrabModeAsync, GrabModeAsync);
    XSync(dpy_, False);
    const int error = gdk_x11_display_error_trap_pop(display_);
    if (error != 0) {
      ungrab(code, mods);
      if (error == BadAccess) return "the combination is already taken by another application";
      return "the X server refused the key grab (error " + std::to_string(error) + ")";
    }
    grabs_.push_back({hotkey, code, mods, false});
    return std::nullopt;
  }

  std::optional<std::string> unregister_hotkey(const Hotkey& hotkey) override {
    auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.hotkey == hotkey; });
    if (it == grabs_.end()) return "the combination is not registered";
    ungrab(it->code, it->mods);
    grabs_.erase(it);
    return std::nullopt;
  }

  bool is_held(const Hotkey& hotkey) override {
    const Grab* grab = find(hotkey);
    if (!grab) return false;
    char keys[32];
    XQueryKeymap(dpy_, keys);
    auto down = [&](KeyCode c) { return (keys[c / 8] >> (c % 8)) & 1; };
    if (!down(grab->code)) return false;
    for (unsigned bit : {ShiftMask, ControlMask, Mod1Mask, Mod4Mask}) {
      if (!(grab->mods & bit)) continue;
      bool any = false;
      for (const auto& [code, mask] : modifier_keys_)
        if ((mask & bit) && down(code)) any = true;
      if (!any) return false;
    }
    return true;
  }

 private:
  struct Grab {
    Hotkey hotkey;
    KeyCode code;
    unsigned mods;
    bool down;  // pressed and not yet released: further presses are key repeats
  };

  const Grab* find(const Hotkey& hotkey) const {
    for (const auto& g : grabs_)
      if (g.hotkey == hotkey) return &g;
    return nullptr;
  }

  // The key a name stands for, as the shortcut page records it. A letter is the key the layout
  // gives that letter (the key labelled Z is "z" on QWERTY, QWERTZ and AZERTY alike), found on
  // the first layout's unshifted level; where no key types it (a Cyrillic layout) it is the
  // letter's place on a US keyboard. Digits and punctuation are recorded from the physical key
  // (Shift+1 is "1", and AZERTY types 1 only with Shift): they are found by their place. Every
  // other name is found by its key symbol.
  KeyCode keycode_of(const std::string& key) const {
    const KeySym sym = keysym_of(key);
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
      for (const auto& [code, base] : base_symbols_)
        if (base == sym) return code;
    }
    if (const auto place = us_key_place(key); !place.empty()) {
      if (auto it = places_.find(std::string(place)); it != places_.end()) return it->second;
    }
    return sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
  }

  // Each key's place name and its first layout's unshifted symbol, read again when the keyboard
  // mapping changes (another layout chosen).
  void read_keyboard_layout() {
    places_.clear();
    base_symbols_.clear();
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(dpy_, &min_code, &max_code);
    for (int code = min_code; code <= max_code; ++code) {
      const KeySym base = XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(code), 0, 0);
      if (base != NoSymbol) base_symbols_.emplace_back(static_cast<KeyCode>(code), base);
    }
    XkbDescPtr xkb = XkbGetMap(dpy_, 0, XkbUseCoreKbd);
    if (!xkb) return;
    if (XkbGetNames(dpy_, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
      for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        const char* name = xkb->names->keys[code].name;
        const std::string place(name, strnlen(name, XkbKeyNameLength));
        if (!place.empty()) places_.emplace(place, static_cast<KeyCode>(code));
      }
    }
    XkbFreeKeyboard(xkb, 0, True);
  }

  // The lock modifiers a grab must ignore: every combination of Caps, Num and Scroll Lock.
  std::vector<unsigned> lock_variants() const {
    std::vector<unsigned> out{0};
    for (unsigned lock : {static_cast<unsigned>(LockMask), num_lock_, scroll_lock_}) {
      if (lock == 0) continue;
      const std::size_t n = out.size();
      for (std::size_t i = 0; i < n; ++i)
        if (std::find(out.begin(), out.end(), out[i] | lock) == out.end()) out.push_back(out[i] | lock);
    }
    return out;
  }

  void ungrab(KeyCode code, unsigned mods) {
    gdk_x11_display_error_trap_push(display_);
    for (Window root : roots_)
      for (unsigned variant : lock_variants()) XUngrabKey(dpy_, code, mods | variant, root);
    XSync(dpy_, False);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  void read_modifier_map() {
    modifier_keys_.clear();
    num_lock_ = scroll_lock_ = 0;
    XModifierKeymap* map = XGetModifierMapping(dpy_);
    if (!map) return;
    const KeyCode num = XKeysymToKeycode(dpy_, XK_Num_Lock);
    const KeyCode scroll = XKeysymToKeycode(dpy_, XK_Scroll_Lock);
    for (int m = 0; m < 8; ++m)
      for (int k = 0; k < map->max_keypermod; ++k) {
        const KeyCode code = map->modifiermap[m * map->max_keypermod + k];
        if (code == 0) continue;
        modifier_keys_[code] |= 1u << m;
        if (code == num && num) num_lock_ = 1u << m;
        if (code == scroll && scroll) scroll_lock_ = 1u << m;
      }
    XFreeModifiermap(map);
  }

  // After a keyboard mapping change the grabs follow the new key codes. The server announces a
  // new keyboard also when key events start coming from another device (another keyboard, or
  // XTEST) with the same layout: a grab that still fits is kept as it is, because letting it go
  // and grabbing again leaves a moment in which that device's next key, often the shortcut's own
  // key right after its modifier, goes to the focused window instead.
  void regrab_all() {
    const unsigned old_num_lock = num_lock_, old_scroll_lock = scroll_lock_;
    read_modifier_map();
    read_keyboard_layout();
    const bool same_locks = num_lock_ == old_num_lock && scroll_lock_ == old_scroll_lock;
    std::vector<Grab> kept, moved;
    for (auto& g : grabs_) {
      const bool fits = same_locks && keycode_of(g.hotkey.key) == g.code && modifier_mask(g.hotkey.modifiers) == g.mods;
      (fits ? kept : moved).push_back(std::move(g));
    }
    if (moved.empty()) {
      grabs_ = std::move(kept);
      return;
    }
    // The grabs let go under the old lock modifiers, then made again under the new ones.
    const unsigned new_num_lock = num_lock_, new_scroll_lock = scroll_lock_;
    num_lock_ = old_num_lock;
    scroll_lock_ = old_scroll_lock;
    for (const auto& g : moved) ungrab(g.code, g.mods);
    num_lock_ = new_num_lock;
    scroll_lock_ = new_scroll_lock;
    grabs_ = std::move(kept);
    for (const auto& g : moved) register_hotkey(g.hotkey);
  }

  void on_press(const XKeyEvent& e) {
    const unsigned mods = e.state & kComboMask;
    for (auto& g : grabs_) {
      if (g.code != e.keycode || g.mods != mods) continue;
      if (g.down) return;  // auto-repeat while held
      g.down = true;
      if (handler_) handler_(g.hotkey, HotkeyState::Pressed);
      return;
    }
  }

  // The release of a modifier arrives with the modifier still in the state and the key's own
  // release then comes without it: matching by key code sees both.
  void on_release(const XKeyEvent& e) {
    const auto modifier = modifier_keys_.find(static_cast<KeyCode>(e.keycode));
    const unsigned released_mask = modifier == modifier_keys_.end() ? 0 : (modifier->second & kComboMask);
    std::vector<Hotkey> released;
    for (auto& g : grabs_) {
      if (!g.down) continue;
      if (g.code == e.keycode || (g.mods & released_mask)) {
        g.down = false;
        released.push_back(g.hotkey);
      }
    }
    for (const auto& h : released)
      if (handler_) handler_(h, HotkeyState::Released);
  }

  bool is_root(Window w) const { return std::find(roots_.begin(), roots_.end(), w) != roots_.end(); }

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Hotkeys*>(data);
    auto* e = static_cast<XEvent*>(xevent);
    if (e->type == MappingNotify && e->xmapping.request != MappingPointer) {
      XRefreshKeyboardMapping(&e->xmapping);
      self->regrab_all();
      return GDK_FILTER_CONTINUE;
    }
    // A client using XKB (GDK does) hears of another layout through XKB's own events instead.
    if (self->xkb_event_base_ >= 0 && e->type == self->xkb_event_base_) {
      const int kind = reinterpret_cast<XkbAnyEvent*>(e)->xkb_type;
      if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify) self->regrab_all();
      return GDK_FILTER_CONTINUE;
    }
    if (e->type != KeyPress && e->type != KeyRelease) return GDK_FILTER_CONTINUE;
    // Keys reach a root window only through our grabs; keys in our own windows go on to GTK.
    if (!self->is_root(e->xkey.window)) return GDK_FILTER_CONTINUE;
    if (e->type == KeyPress)
      self->on_press(e->xkey);
    else
      self->on_release(e->xkey);
    return GDK_FILTER_REMOVE;
  }

  GdkDisplay* display_ = nullptr;
  Display* dpy_ = nullptr;
  std::vector<Window> roots_;
  std::vector<Grab> grabs_;
  std::map<KeyCode, unsigned> modifier_keys_;             // key code → the modifier bits it sets
  std::map<std::string, KeyCode> places_;                 // XKB place name ("AE01") → key code
  std::vector<std::pair<KeyCode, KeySym>> base_symbols_;  // key code → first layout's unshifted symbol
  int xkb_event_base_ = -1;
  unsigned num_lock_ = 0;
  unsigned scroll_lock_ = 0;
  Handler handler_;
};

}  // namespace

std::unique_ptr<HotkeyService> make_x11_hotkeys() { return std::make_unique<X11Hotkeys>(); }

}  // namespace zorvek::platform::x11

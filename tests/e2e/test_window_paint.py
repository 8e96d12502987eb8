"""What the bar's X window really shows, in both of WebKit's modes (compositing on, and off as the
program chooses under software rendering; off also under a desktop compositing manager):

- after a long answer has streamed and scrolled, and after the panel changes its content, every
  pixel of the reply area, the panel and the conversation popover that no text, border, icon or
  control covers has the colour of the surface it lies on: nothing of an earlier frame shows
  through (read from the window's own pixels against the page's boxes);
- at the start, with the panel open, with the conversation popover open, after a compositing
  manager started or stopped and after the panel closed, the screen along each surface's edges shows the surface in its own colour (opaque where
  nothing blends the window with the desktop, at the window's transparency where a compositing
  manager does) and, just outside, the desktop or another surface, never black (read from the
  screen, with the desktop in a colour of its own)."""

import ctypes
import ctypes.util
import os
import subprocess
import threading
import time
import unittest

from app_session import AppTestCase
from desktop import wait_for
from fakes import WithFakeProvider, custom_provider_prefs

def compositing_manager_runs(display):
    """Whether a client owns the screen's compositing-manager selection."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    try:
        return x.XGetSelectionOwner(dpy, x.XInternAtom(dpy, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x.XCloseDisplay(dpy)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class FirstShowWatch(threading.Thread):
    """Watches the screen under the bar's window from before the program starts, on a connection of
    its own, every 10 ms or so: the window's outermost two pixels all round lie outside the
    toolbar, so they must show what lies under the window, never black. `stop()` gives (looks at
    the shown window, faults: (seconds since the watch began, dark pixels, one of them))."""

    RING = 2
    DARK = 40  # luminance: black, or what black blends into, never the desktop or a surface

    def __init__(self, display, title="Zorvek"):
        super().__init__(daemon=True)
        self.display, self.title = display, title.encode()
        self.done = threading.Event()
        self.looks, self.faults, self.error = 0, [], None

    def stop(self):
        self.done.set()
        self.join(timeout=30)
        if self.error:
            raise self.error
        return self.looks, self.faults

    def run(self):
        try:
            self._watch()
        except Exception as e:  # noqa: BLE001 - handed to the test by stop()
            self.error = e

    def _watch(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        ulong, vp, c_int = ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = vp, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ulong, [vp]
        x.XInternAtom.restype, x.XInternAtom.argtypes = ulong, [vp, ctypes.c_char_p, c_int]
        x.XGetWindowProperty.argtypes = [vp, ulong, ulong, ctypes.c_long, ctypes.c_long, c_int, ulong,
                                         ctypes.POINTER(ulong), ctypes.POINTER(c_int), ctypes.POINTER(ulong),
                                         ctypes.POINTER(ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        x.XGetWindowAttributes.argtypes = [vp, ulong, ctypes.POINTER(_XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [vp, ulong, ulong, c_int, c_int, ctypes.POINTER(c_int),
                                            ctypes.POINTER(c_int), ctypes.POINTER(ulong)]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [vp, ulong, c_int, c_int, ctypes.c_uint, ctypes.c_uint, ulong, c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XFree.argtypes = [vp]
        x.XCloseDisplay.argtypes = [vp]
        x.XQueryTree.argtypes = [vp, ulong, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                                 ctypes.POINTER(ctypes.POINTER(ulong)), ctypes.POINTER(ctypes.c_uint)]
        # A window gone between two requests is no reason to end the watch.
        handler_type = ctypes.CFUNCTYPE(c_int, vp, vp)
        ignore = handler_type(lambda _dpy, _event: 0)
        x.XSetErrorHandler(ignore)
        dpy = x.XOpenDisplay(self.display.encode())
        root = x.XDefaultRootWindow(dpy)
        client_list = x.XInternAtom(dpy, b"_NET_CLIENT_LIST", 0)
        wm_name = x.XInternAtom(dpy, b"_NET_WM_NAME", 0)
        utf8 = x.XInternAtom(dpy, b"UTF8_STRING", 0)

        def prop(window, atom, kind, longs):
            actual, fmt, count, after = ulong(), c_int(), ulong(), ulong()
            data = ctypes.POINTER(ctypes.c_ubyte)()
            if x.XGetWindowProperty(dpy, window, atom, 0, longs, 0, kind, ctypes.byref(actual), ctypes.byref(fmt),
                                    ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
                return None
            try:
                if fmt.value == 32:
                    return list(ctypes.cast(data, ctypes.POINTER(ulong))[:count.value])
                return bytes(data[:count.value])
            finally:
                x.XFree(data)

        def geometry(window):
            attrs = _XWindowAttributes()
            at_x, at_y, child = c_int(), c_int(), ulong()
            if not x.XGetWindowAttributes(dpy, window, ctypes.byref(attrs)) or not x.XTranslateCoordinates(
                    dpy, window, root, 0, 0, ctypes.byref(at_x), ctypes.byref(at_y), ctypes.byref(child)):
                return None
            return attrs.map_state, at_x.value, at_y.value, attrs.width, attrs.height

        def top_level(window):
            """The child of the root that holds the window (its window manager's frame)."""
            root_of, parent, children, count = ulong(), ulong(), ctypes.POINTER(ulong)(), ctypes.c_uint()
            while x.XQueryTree(dpy, window, ctypes.byref(root_of), ctypes.byref(parent), ctypes.byref(children),
                               ctypes.byref(count)):
                if children:
                    x.XFree(children)
                if parent.value == root:
                    return window
                window = parent.value
            return None

        def on_top_at(left, top):
            """The top-level window that shows at that point of the screen."""
            at_x, at_y, child = c_int(), c_int(), ulong()
            x.XTranslateCoordinates(dpy, root, root, left, top, ctypes.byref(at_x), ctypes.byref(at_y), ctypes.byref(child))
            return child.value

        started, bar = time.monotonic(), None
        try:
            while not self.done.is_set():
                if bar is None:
                    bar = next((w for w in prop(root, client_list, 33, 1024) or []
                                if prop(w, wm_name, utf8, 64) == self.title), None)
                g = bar and geometry(bar)
                if not g or g[0] != 2:  # IsViewable
                    time.sleep(0.005)
                    continue
                _, left, top, width, height = g
                image = x.XGetImage(dpy, root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
                if not image:
                    continue
                try:
                    if geometry(bar) != g:
                        continue  # it moved or changed size meanwhile: another look
                    data, stride = image.contents.data, image.contents.bytes_per_line
                    dark = []
                    for py in range(height):
                        edge_row = py < self.RING or py >= height - self.RING
                        for px in (range(width) if edge_row else
                                   [*range(self.RING), *range(width - self.RING, width)]):
                            at = py * stride + px * 4  # BGRX
                            rgb = (data[at + 2], data[at + 1], data[at])
                            if luminance(rgb) < self.DARK:
                                dark.append(((px, py), rgb))
                    # Where another window lies over the bar, what shows there is not the bar's.
                    frame = top_level(bar)
                    dark = [d for d in dark if on_top_at(left + d[0][0], top + d[0][1]) == frame]
                    self.looks += 1
                    if dark:
                        self.faults.append((round(time.monotonic() - started, 2), len(dark), dark[0]))
                finally:
                    x.XDestroyImage(image)
                    time.sleep(0.01)  # the machine left to the program between looks
        finally:
            x.XCloseDisplay(dpy)


TOLERANCE = 10  # per channel: colour rounding, never a trace of text

DESKTOP = "#3a8ee6"  # the desktop's colour: far from every colour of the bar's surfaces and from black
TRANSPARENCY = 10  # the bar's transparency setting, as a new user has it

# Where the page paints in the given area (a CSS selector): `fills` are the elements inside it that
# paint a background of their own, outermost first, the area itself included; `holes` are what
# may differ from the surface under it: text, borders, shadows, outlines, icons, fields and
# scroll bars. Viewport pixels.
LAYOUT_OF = r"""
const area = document.querySelector(arguments[0]);
const fills = [], holes = [];
const box = (r, grow = 0) => ({x: r.left - grow, y: r.top - grow, w: r.width + 2 * grow, h: r.height + 2 * grow});
const alpha = (colour) => {
  const m = /\/\s*([\d.]+%?)\s*\)$/.exec(colour) || /rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\)/.exec(colour);
  if (!m) return colour === "transparent" ? 0 : 1;
  return m[1].endsWith("%") ? parseFloat(m[1]) / 100 : parseFloat(m[1]);
};
const ring = (r, width) => {
  holes.push({x: r.left - width, y: r.top - width, w: r.width + 2 * width, h: 2 * width});
  holes.push({x: r.left - width, y: r.bottom - width, w: r.width + 2 * width, h: 2 * width});
  holes.push({x: r.left - width, y: r.top - width, w: 2 * width, h: r.height + 2 * width});
  holes.push({x: r.right - width, y: r.top - width, w: 2 * width, h: r.height + 2 * width});
};
const walk = (el, depth) => {
  const s = getComputedStyle(el);
  if (s.display === "none") return;
  const r = el.getBoundingClientRect();
  const radius = Math.min(parseFloat(s.borderTopLeftRadius) || 0, r.width / 2, r.height / 2);
  if (el === area || alpha(s.backgroundColor) > 0 || s.backgroundImage !== "none") {
    fills.push({...box(r), radius, depth});
    ring(r, 2 + Math.ceil(radius * 0.3));
  }
  const sides = ["Top", "Right", "Bottom", "Left"];
  const border = sides.reduce((m, side) => Math.max(m, alpha(s["border" + side + "Color"]) > 0 ? parseFloat(s["border" + side + "Width"]) || 0 : 0), 0);
  if (border > 0) ring(r, border + 2 + Math.ceil(radius * 0.3));
  if (s.boxShadow !== "none") ring(r, 12);
  if (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0) ring(r, parseFloat(s.outlineWidth) + Math.abs(parseFloat(s.outlineOffset) || 0) + 2);
  if (["svg", "IMG", "CANVAS", "INPUT", "TEXTAREA", "VIDEO"].includes(el.tagName)) holes.push(box(r, 2));
  if (el.scrollHeight > el.clientHeight + 1 && /auto|scroll/.test(s.overflowY)) holes.push({x: r.right - 14, y: r.top, w: 14, h: r.height});
  for (const node of el.childNodes) {
    if (node.nodeType === Node.TEXT_NODE && node.textContent.trim()) {
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const t of range.getClientRects()) holes.push(box(t, 2));
    } else if (node.nodeType === Node.ELEMENT_NODE && el.tagName !== "svg") {
      walk(node, depth + 1);
    }
  }
};
walk(area, 0);
const clip = area.getBoundingClientRect();
return {fills, holes, clip: box(clip)};
"""


# The outermost surfaces the page paints (cards and popovers), in the order they are painted,
# viewport pixels, with their corner radius, their background colour as red, green and blue (0 to
# 255, read back from a canvas: whatever colour syntax the style sheet uses), and whether they
# are still moving in.
SURFACES = r"""
const selector = '[data-slot="card"], [data-slot="popover-content"], [data-slot="dropdown-menu-content"], [data-slot="select-content"]';
const canvas = document.createElement("canvas");
canvas.width = canvas.height = 1;
const ctx = canvas.getContext("2d", {willReadFrequently: true});
const rgba = (colour) => {
  ctx.clearRect(0, 0, 1, 1);
  ctx.fillStyle = "rgba(0, 0, 0, 0)";
  ctx.fillStyle = colour;
  ctx.fillRect(0, 0, 1, 1);
  const d = ctx.getImageData(0, 0, 1, 1).data;
  return [d[0], d[1], d[2]];
};
const out = [];
for (const el of document.querySelectorAll(selector)) {
  if (el.parentElement.closest(selector)) continue;
  const r = el.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) continue;
  const s = getComputedStyle(el);
  out.push({x: r.left, y: r.top, w: r.width, h: r.height, radius: parseFloat(s.borderTopLeftRadius) || 0,
            colour: rgba(s.backgroundColor), busy: el.getAnimations().some((a) => a.playState === "running")});
}
return out;
"""

SHADOW = 12  # how far a surface's shadow may reach beyond it


def snapped(value):
    """The pixel edge the engine paints a box edge at (half pixels go to the next pixel)."""
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


def luminance(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


class WindowPaint(WithFakeProvider, AppTestCase):
    compositing = None  # ZORVEK_COMPOSITING for the class
    compositing_manager = False  # a compositing manager runs on the desktop from the start
    manager = None  # the compositing manager's process while one runs

    @classmethod
    def prepare(cls, desktop):
        desktop.env["ZORVEK_COMPOSITING"] = cls.compositing
        desktop.x("xsetroot", "-solid", DESKTOP)
        if cls.compositing_manager:
            cls.manager = desktop.start(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: compositing_manager_runs(desktop.display), what="the compositing manager")
        cls.first_show = FirstShowWatch(desktop.display)
        cls.first_show.start()

    @classmethod
    def tearDownClass(cls):
        cls.first_show.stop()
        super().tearDownClass()

    def switch_compositing_manager(self):
        """Stops the compositing manager that runs, or starts one where none does."""
        if self.manager:
            self.manager.terminate()
            self.manager.wait(timeout=10)
            self.manager = None
        else:
            self.manager = self.desktop.start(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: compositing_manager_runs(self.desktop.display) == bool(self.manager),
                 what="the compositing manager " + ("started" if self.manager else "gone"))

    # -- the bar ------------------------------------------------------------------------------

    def start_bar(self):
        # Nothing but the desktop around the bar: the dashboard out of the way.
        self.desktop.x("xdotool", "windowminimize", str(self.dashboard_id))
        wait_for(lambda: self.desktop.geometry(self.dashboard_id)["map_state"] != "IsViewable",
                 what="the dashboard minimized")
        prefs = custom_provider_prefs("http://127.0.0.1:%d/long" % self.provider_port,
                                      [{"role": "user", "content": "{{TEXT}}"}])
        self.driver.switch_to_label("main")
        self.driver.run("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);"
                        "window.__replaced = true; location.reload();", prefs)
        wait_for(lambda: self.run_in_bar("return !window.__replaced && "
                                         "!!document.querySelector('[aria-label=\"Zorvek toolbar\"]')"),
                 what="the bar after reloading")

    def run_in_bar(self, script, *args):
        self.driver.switch_to_label("main")
        return self.driver.run(script, *args)

    def element(self, xpath):
        def find():
            try:
                return next(iter(self.driver.cmd("POST", "/element", {"using": "xpath", "value": xpath}).values()))
            except AssertionError:
                return None
        return wait_for(find, what=xpath)

    def click(self, xpath):
        self.driver.switch_to_label("main")
        self.driver.cmd("POST", f"/element/{self.element(xpath)}/click", {})

    # -- the window's pixels --------------------------------------------------------------------

    def window_pixels(self):
        """(width, height, RGB bytes) of the window's own pixels; None while it changes size."""
        g = self.desktop.geometry(self.main_id)
        raw = subprocess.run(["import", "-window", str(self.main_id), "-depth", "8", "rgb:-"], env=self.desktop.env,
                             capture_output=True, check=True, timeout=30).stdout
        return (g["width"], g["height"], raw) if len(raw) == g["width"] * g["height"] * 3 else None

    def traces(self, selector):
        """(pixels checked, pixels unlike their surface) of the area in one capture, or None when
        the page's boxes changed while it was taken."""
        layout = self.run_in_bar(LAYOUT_OF, selector)
        pixels = self.window_pixels()
        if not pixels or self.run_in_bar(LAYOUT_OF, selector) != layout:
            return None
        width, height, raw = pixels
        clip = layout["clip"]
        owner = {}
        # Each pixel belongs to the innermost background over it; what may differ is left out.
        for index, fill in enumerate(layout["fills"]):
            for y in range(max(0, int(fill["y"])), min(height, int(fill["y"] + fill["h"]))):
                for x in range(max(0, int(fill["x"])), min(width, int(fill["x"] + fill["w"]))):
                    owner[(x, y)] = index
        for hole in layout["holes"]:
            for y in range(max(0, int(hole["y"])), min(height, int(hole["y"] + hole["h"] + 1))):
                for x in range(max(0, int(hole["x"])), min(width, int(hole["x"] + hole["w"] + 1))):
                    owner.pop((x, y), None)
        by_owner = {}
        for (x, y), index in owner.items():
            if clip["x"] <= x < clip["x"] + clip["w"] and clip["y"] <= y < clip["y"] + clip["h"]:
                at = (y * width + x) * 3
                by_owner.setdefault(index, []).append(((x, y), raw[at:at + 3]))
        checked, stray = 0, []
        for pixels in by_owner.values():
            colours = {}
            for _, rgb in pixels:
                colours[rgb] = colours.get(rgb, 0) + 1
            surface = max(colours, key=colours.get)
            checked += len(pixels)
            stray += [(xy, tuple(rgb), tuple(surface)) for xy, rgb in pixels
                      if max(abs(a - b) for a, b in zip(rgb, surface)) > TOLERANCE]
        return checked, stray

    def assert_no_traces(self, selector, what):
        """Waits for a capture of the window in which the area shows no trace (the window may lag
        behind the page for a moment): a trace that stays is a fault."""
        last = [None]

        def clean():
            result = self.traces(selector)
            if result:
                last[0] = result
            return result and not result[1]
        try:
            wait_for(clean, timeout=30, interval=0.2, what=what)
        except AssertionError:
            shots = os.environ.get("ZORVEK_SCREENSHOTS", self.desktop.tmp)
            subprocess.run(["import", "-window", str(self.main_id), os.path.join(shots, f"traces-{self.compositing}.png")],
                           env=self.desktop.env, timeout=30)
        self.assertIsNotNone(last[0], f"{what}: the page never stood still")
        checked, stray = last[0]
        self.assertGreater(checked, 5000, f"{what}: too little of the area left to check")
        self.assertEqual(stray[:10], [], f"{what}: {len(stray)} of {checked} pixels differ from their surface")

    # -- the screen along the surfaces' edges -----------------------------------------------------

    def screen_pixels(self, x, y, width, height):
        """RGB bytes of that part of the screen, as the user sees it."""
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                             env=self.desktop.env, capture_output=True, check=True, timeout=30).stdout
        return raw if len(raw) == width * height * 3 else None

    def edge_faults(self):
        """(pixels checked, faults) along the edges of the page's surfaces in one capture of the
        screen, or None when the window or the page's boxes changed while it was taken.

        Beside each straight edge (corners left out): just outside (unless another surface lies
        there), on and just inside the edge, nothing is black (nor near it); two pixels inside, the screen shows the surface on top
        there in its own colour: opaque where nothing blends the window, at the window's
        transparency over the desktop where a compositing manager does. Pixels a surface above
        may shadow are left out."""
        g = self.desktop.geometry(self.main_id)
        surfaces = self.run_in_bar(SURFACES)
        desktop = self.screen_pixels(0, 0, 1, 1)
        raw = self.screen_pixels(g["x"], g["y"], g["width"], g["height"])
        if (not raw or not desktop or any(s["busy"] for s in surfaces) or self.run_in_bar(SURFACES) != surfaces
                or self.desktop.geometry(self.main_id) != g):
            return None
        width, height = g["width"], g["height"]
        alpha = (100 - TRANSPARENCY) / 100 if self.manager else 1.0

        def on_screen(colour):
            return tuple(round(c * alpha + d * (1 - alpha)) for c, d in zip(colour, desktop))

        boxes = []
        for s in surfaces:
            left, top = snapped(s["x"]), snapped(s["y"])
            boxes.append((left, top, snapped(s["x"] + s["w"]), snapped(s["y"] + s["h"]), int(s["radius"]) + 2,
                          on_screen(s["colour"])))
        darkest = min(luminance(tuple(desktop)), *(luminance(b[5]) for b in boxes)) - 60

        def pixel(x, y):
            at = (y * width + x) * 3
            return tuple(raw[at:at + 3])

        def top_surface(x, y):
            """The index of the surface painted last over the pixel, well inside its straight part;
            None where that is not clear, or where a surface above may shadow it."""
            over = [i for i, (l, t, r, b, radius, _) in enumerate(boxes) if l <= x < r and t <= y < b]
            if not over:
                return None
            i = over[-1]
            l, t, r, b, radius, _ = boxes[i]
            if not (l + 2 <= x < r - 2 and t + 2 <= y < b - 2) or not (l + radius <= x < r - radius or t + radius <= y < b - radius):
                return None
            for l2, t2, r2, b2, _, _ in boxes[i + 1:]:
                if l2 - SHADOW <= x < r2 + SHADOW and t2 - SHADOW <= y < b2 + SHADOW:
                    return None
            return i

        checked, faults = 0, []
        for left, top, right, bottom, radius, _ in boxes:
            # (x, y, step inwards) along the four straight edges.
            sides = [((left, y), (1, 0)) for y in range(top + radius, bottom - radius)]
            sides += [((right - 1, y), (-1, 0)) for y in range(top + radius, bottom - radius)]
            sides += [((x, top), (0, 1)) for x in range(left + radius, right - radius)]
            sides += [((x, bottom - 1), (0, -1)) for x in range(left + radius, right - radius)]
            for (x, y), (dx, dy) in sides:
                for depth in (-1, 0, 1, 2):
                    px, py = x + dx * depth, y + dy * depth
                    if not (0 <= px < width and 0 <= py < height):
                        continue
                    rgb = pixel(px, py)
                    checked += 1
                    # Outside, another surface may show its own content there.
                    beside = depth < 0 and any(l <= px < r and t <= py < b for l, t, r, b, _, _ in boxes)
                    if not beside and luminance(rgb) < darkest:
                        faults.append(((px, py), rgb, "dark"))
                        continue
                    i = top_surface(px, py) if depth == 2 else None
                    if i is not None and max(abs(a - b) for a, b in zip(rgb, boxes[i][5])) > TOLERANCE:
                        faults.append(((px, py), rgb, boxes[i][5]))
        return checked, faults

    def assert_edges(self, what):
        """Waits for a capture of the screen in which the surfaces' edges show no fault (the screen
        may lag behind the page for a moment): a fault that stays is one."""
        last = [None]

        def clean():
            result = self.edge_faults()
            if result:
                last[0] = result
            return result and not result[1]
        try:
            wait_for(clean, timeout=30, interval=0.2, what=what)
            return
        except AssertionError as timeout:
            waited = timeout
            shots = os.environ.get("ZORVEK_SCREENSHOTS", self.desktop.tmp)
            name = f"edges-{type(self).__name__}-{what.replace(' ', '-')}.png"
            subprocess.run(["import", "-window", "root", os.path.join(shots, name)],
                           env=self.desktop.env, timeout=30)
        self.assertIsNotNone(last[0], f"{what}: never a capture with the page standing still: {waited}")
        checked, faults = last[0]
        self.assertGreater(checked, 500, f"{what}: too little of the edges left to check")
        self.assertEqual(faults[:10], [], f"{what}: {len(faults)} of {checked} pixels along the surfaces' edges are wrong "
                                          "((x, y), colour, what it should be)")

    # ------------------------------------------------------------------------------------------

    def assert_first_show(self):
        """From the moment the program's bar is first shown until its page's outline is in place
        (the toolbar's edges right, the page as it first loaded), nothing around the toolbar
        shows black."""
        self.assert_edges("the toolbar at the first start")
        looks, faults = self.first_show.stop()
        self.assertGreater(looks, 0, "the bar's window was never seen shown")
        self.assertEqual(faults[:5], [], f"in {len(faults)} of {looks} looks, the window's edge showed black "
                                         "(seconds since the watch began, dark pixels, one of them)")

    def test_no_earlier_frame_shows_and_no_edge_is_black_from_start_to_closed_panel(self):
        self.assert_first_show()
        self.start_bar()
        self.assert_edges("the toolbar at the start")
        self.click("//button[@aria-controls='zorvek-panel']")
        question = self.element("//input[@aria-label='Question']")
        self.driver.cmd("POST", f"/element/{question}/value", {"text": "Tell me about scripts\ue007"})
        wait_for(lambda: "Part 16." in self.run_in_bar(
            "const r = document.querySelector('[data-testid=reply-area]'); return r ? r.innerText : '';"),
            what="the whole answer")
        wait_for(lambda: self.run_in_bar(
            "const r = document.querySelector('[data-testid=reply-area]');"
            "return r.scrollTop > 0;"), what="the reply scrolled")
        self.assert_no_traces("[data-testid=reply-area]", "the reply area after a streamed, scrolled answer")
        self.assert_edges("the toolbar and the panel with an answer")

        # The conversation so far, in its popover over the panel.
        self.click("//button[@aria-label='View Current Conversation']")
        wait_for(lambda: self.run_in_bar("return !!document.querySelector('[data-slot=popover-content][data-state=open]')"),
                 what="the conversation popover open")
        self.assert_no_traces("[data-slot=popover-content]", "the conversation popover")
        self.assert_edges("the conversation popover over the panel")
        self.click("//*[@data-slot='popover-content']//button[@aria-label='Close']")
        wait_for(lambda: self.run_in_bar("return !document.querySelector('[data-slot=popover-content]')"),
                 what="the conversation popover closed")

        # The system-audio view: its settings, the system prompt switched off, then the help.
        self.click("//button[normalize-space()='System audio']")
        self.click("//button[normalize-space()='Settings']")
        self.click("//button[@aria-label='Use System Prompt']")
        self.click("//button[normalize-space()='Help & Keyboard Shortcuts']")
        wait_for(lambda: self.run_in_bar("return !!document.querySelector('#zorvek-panel [aria-expanded=true]')"),
                 what="the help open")
        self.assert_no_traces("#zorvek-panel", "the panel after its content changed")
        self.assert_edges("the panel after its content changed")

        # A compositing manager starts or stops while the bar shows, and back again.
        for _ in range(2):
            self.switch_compositing_manager()
            self.assert_edges("the panel after a compositing manager " + ("started" if self.manager else "stopped"))

        # The panel closed: the window back at the toolbar's size.
        self.click("//button[@aria-controls='zorvek-panel']")
        wait_for(lambda: self.desktop.geometry(self.main_id)["width"] == 168
                 and self.run_in_bar("return !document.getElementById('zorvek-panel')"), what="the panel closed")
        self.assert_edges("the toolbar after the panel closed")


class WithoutCompositing(WindowPaint):
    compositing = "off"


class WithCompositing(WindowPaint):
    compositing = "on"


class WithoutCompositingUnderACompositingManager(WindowPaint):
    compositing = "off"
    compositing_manager = True


del WindowPaint  # only the two modes run

if __name__ == "__main__":
    unittest.main(verbosity=2)

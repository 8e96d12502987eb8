"""What the bar's X window really shows, in both of WebKit's modes (compositing on, and off as the
program chooses under software rendering; off also under a desktop compositing manager): after a long answer has streamed and scrolled, and
after the panel changes its content, every pixel of the reply area and of the panel that no text,
border, icon or control covers has the colour of the surface it lies on — nothing of an earlier
frame shows through. Read from the window's own pixels against the page's boxes."""

import ctypes
import ctypes.util
import os
import subprocess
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


TOLERANCE = 10  # per channel: colour rounding, never a trace of text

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


class WindowPaint(WithFakeProvider, AppTestCase):
    compositing = None  # ZORVEK_COMPOSITING for the class
    compositing_manager = False  # a compositing manager runs on the desktop from the start

    @classmethod
    def prepare(cls, desktop):
        desktop.env["ZORVEK_COMPOSITING"] = cls.compositing
        if cls.compositing_manager:
            desktop.start(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: compositing_manager_runs(desktop.display), what="the compositing manager")

    # -- the bar ------------------------------------------------------------------------------

    def start_bar(self):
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

    # ------------------------------------------------------------------------------------------

    def test_no_earlier_frame_shows_after_a_scrolled_answer_and_panel_changes(self):
        self.start_bar()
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

        # The system-audio view: its settings, the system prompt switched off, then the help.
        self.click("//button[normalize-space()='System audio']")
        self.click("//button[normalize-space()='Settings']")
        self.click("//button[@aria-label='Use System Prompt']")
        self.click("//button[normalize-space()='Help & Keyboard Shortcuts']")
        wait_for(lambda: self.run_in_bar("return !!document.querySelector('#zorvek-panel [aria-expanded=true]')"),
                 what="the help open")
        self.assert_no_traces("#zorvek-panel", "the panel after its content changed")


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

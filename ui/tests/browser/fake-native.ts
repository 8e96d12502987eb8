// Runs in the page before its own scripts: the window label and a native bridge that answers
// from a table and records every call in window.__calls. A test changes answers with
// window.__answers[cmd] = value (or {reject: text}). With the real SQL plug-in bound to the page
// (real-sql.ts), the SQL commands go there.
export function fakeNativeScript(label: string): string {
  return `
    // A page may name its window in its address (?window=dashboard), for a test holding two windows.
    window.__ZORVEK_WINDOW__ = { label: new URLSearchParams(location.search).get("window") ?? ${JSON.stringify(label)} };
    window.__calls = [];
    window.__answers = Object.assign({
      set_app_icon_visibility: null,
      set_always_on_top: null,
      "plugin:autostart|enable": null,
      "plugin:autostart|disable": null,
      "plugin:opener|open_url": null,
      "plugin:window|start_dragging": null,
      secure_storage_get: { service_key: null, instance_id: null, selected_drobel_model: null },
      get_activity: { success: true, data: [], total_tokens_used: 0 },
      exit_app: null,
      resize_overlay: null,
      drag_overlay: null,
      move_window: null,
      open_dashboard: null,
    }, JSON.parse(sessionStorage.getItem("answers") || "{}"));
    // Speaks the native side's text form: one JSON text in; the value's JSON text, or "!" and
    // the error text, out.
    window.webkit = { messageHandlers: { zorvek: { postMessage: async (message) => {
      const { cmd, args } = JSON.parse(message);
      window.__calls.push({ cmd, args });
      if (cmd.startsWith("plugin:sql|") && window.__zorvekSql) return window.__zorvekSql(cmd.slice(11), args);
      if (!(cmd in window.__answers)) return "!Command " + cmd + " not found";
      const answer = window.__answers[cmd];
      if (answer && typeof answer === "object" && "reject" in answer) return "!" + answer.reject;
      return JSON.stringify(answer === undefined ? null : answer);
    } } } };
    // Fault injection for the error screen: a number that cannot be formatted breaks the home page.
    if (sessionStorage.getItem("break-render") === "1") {
      Number.prototype.toLocaleString = function () { throw new Error("injected render failure"); };
    }
  `;
}

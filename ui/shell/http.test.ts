// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "./fake-bridge";
import { pluginFetch } from "./http";

const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");

let bridge: FakeBridge | undefined;
afterEach(() => bridge?.restore());

/** A native side that answers with a head and then the given body chunks. */
function nativeHttp(chunks: string[], head = { status: 200, statusText: "OK", url: "x", headers: [["Content-Type", "text/plain"]] }) {
  let next = 0;
  return installFakeBridge({
    "plugin:http|fetch": () => 7,
    "plugin:http|fetch_send": () => head,
    "plugin:http|fetch_read_body": () => (next < chunks.length ? { data: b64(chunks[next++]), done: false } : { data: "", done: true }),
    "plugin:http|fetch_cancel": () => null,
  });
}

describe("pluginFetch", () => {
  it("starts the request natively and streams the body chunk by chunk", async () => {
    bridge = nativeHttp(["hé", "llo ", "wörld"]);
    const response = await pluginFetch("HTTPS://a.example/x", { method: "post", headers: { A: "1" }, body: '{"q":"ü"}' });
    expect(response.status).toBe(200);
    expect(response.headers.get("content-type")).toBe("text/plain");
    expect(await response.text()).toBe("héllo wörld");
    expect(bridge.calls[0]).toEqual({
      cmd: "plugin:http|fetch",
      args: {
        method: "POST",
        url: "HTTPS://a.example/x",
        headers: [
          ["A", "1"],
          ["Content-Type", "text/plain;charset=UTF-8"],
        ],
        data: null,
        text: '{"q":"ü"}',
      },
    });
    expect(bridge.calls.filter((c) => c.cmd === "plugin:http|fetch_read_body")).toHaveLength(4);
  });

  it("sends a text body's request in the same task, before the caller's next step", () => {
    bridge = nativeHttp([]);
    void pluginFetch("x://a", { method: "POST", body: "{}" });
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch"]);
  });

  it("takes the body bytes that came with the head without reading, and a whole body with no read at all", async () => {
    const head = { status: 200, statusText: "OK", url: "x", headers: [] as string[][] };
    bridge = nativeHttp([], { ...head, body: { data: b64("first "), done: false } } as typeof head);
    // The native side has nothing more yet: a read waits until the test lets it answer.
    let answerRead: (chunk: unknown) => void = () => {};
    bridge.handle("plugin:http|fetch_read_body", () => new Promise((resolve) => (answerRead = resolve)));
    const reader = (await pluginFetch("x://a")).body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("first ");
    const next = reader.read();
    answerRead({ data: b64("second"), done: false });
    expect(new TextDecoder().decode((await next).value)).toBe("second");
    await reader.cancel();
    bridge.restore();

    bridge = nativeHttp(["never read"], { ...head, body: { data: b64('{"a":1}'), done: true } } as typeof head);
    expect(await (await pluginFetch("x://a")).json()).toEqual({ a: 1 });
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send"]);
  });

  it("encodes a form with its multipart boundary and keeps a caller's own Content-Type", async () => {
    bridge = nativeHttp([]);
    const form = new FormData();
    form.append("file", new Blob([new Uint8Array([1, 2, 3])], { type: "audio/wav" }), "audio.wav");
    await pluginFetch("x://a", { method: "POST", body: form });
    const [name, type] = (bridge.calls[0].args.headers as string[][])[0];
    expect(name).toBe("Content-Type");
    expect(type).toMatch(/^multipart\/form-data; boundary=/);
    await pluginFetch("x://a", { method: "POST", body: "a", headers: { "content-type": "application/json" } });
    expect(bridge.calls.filter((c) => c.cmd === "plugin:http|fetch")[1].args.headers).toEqual([["content-type", "application/json"]]);
  });

  it("cancels the native transfer when the signal fires while the body is read", async () => {
    bridge = nativeHttp(["a", "b", "c"]);
    const controller = new AbortController();
    const response = await pluginFetch("x://a", { signal: controller.signal });
    const reader = response.body!.getReader();
    await reader.read();
    controller.abort();
    expect(bridge.calls).toContainEqual({ cmd: "plugin:http|fetch_cancel", args: { rid: 7 } });
    await expect(reader.read()).rejects.toMatchObject({ name: "AbortError" });
  });

  it("turns a native failure into a TypeError, and an abort before sending into an AbortError", async () => {
    bridge = installFakeBridge({
      "plugin:http|fetch": () => 1,
      "plugin:http|fetch_send": () => {
        throw "Couldn't connect to server";
      },
    });
    await expect(pluginFetch("x://a")).rejects.toThrow(new TypeError("Couldn't connect to server"));
    const controller = new AbortController();
    controller.abort();
    await expect(pluginFetch("x://a", { signal: controller.signal })).rejects.toMatchObject({ name: "AbortError" });
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";

import { decodeAnswer, encodeMessage, followOpaqueSurfaces, invoke } from "./bridge";

type Host = {
  webkit?: unknown;
  __ZORVEK_WINDOW__?: { label: string; opaqueSurfaces?: boolean };
  __zorvekEvent?: (message: { event: string; payload: unknown }) => boolean;
};
const host = globalThis as unknown as Host;

/**
 * A native side that reads the one JSON text it is sent and answers one text, handed over as the
 * native side does: as the message of the promise's rejection.
 */
function installNative(answer: (cmd: string, args: unknown) => unknown) {
  const postMessage = vi.fn(async (message: unknown) => {
    const { cmd, args } = JSON.parse(message as string) as { cmd: string; args: unknown };
    let text: string;
    try {
      text = JSON.stringify(answer(cmd, args) ?? null);
    } catch (e) {
      text = `!${String(e)}`;
    }
    throw new Error(text);
  });
  host.webkit = { messageHandlers: { zorvek: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete host.webkit;
});

describe("the page side of the bridge", () => {
  it("sends one JSON text and gives back the answer's value, shapes unchanged", async () => {
    const rows = [
      { id: "a", n: 1, nested: { list: [1, null, "é"] } },
      { id: "b", n: 2, nested: { list: [] } },
    ];
    const postMessage = installNative((cmd, args) => (cmd === "plugin:sql|select" ? rows : cmd === "echo" ? args : undefined));
    expect(await invoke("plugin:sql|select", { query: "SELECT 1", values: [] })).toEqual(rows);
    expect(await invoke("echo", { a: 1, skipped: undefined })).toEqual({ a: 1 });
    expect(await invoke("exit_app")).toBeNull();
    expect(typeof postMessage.mock.calls[0][0]).toBe("string");
  });

  it("rejects with the native error text, a NUL and what follows it included", async () => {
    installNative((cmd) => {
      throw `Command ${cmd} not found`;
    });
    await expect(invoke("a\u0000b")).rejects.toBe("Command a\u0000b not found");
    expect(() => decodeAnswer("!x\u0000y")).toThrow("x\u0000y");
    expect(decodeAnswer("null")).toBeNull();
    expect(decodeAnswer('"!"')).toBe("!");
  });

  it("reads an answer the same way whether the promise resolves or rejects, and an unreadable one as such", async () => {
    const cases: [string, () => Promise<unknown>, { value: unknown } | { error: string }][] = [
      ["a text resolved", async () => '{"a":1}', { value: { a: 1 } }],
      ["an error text resolved", async () => "!no", { error: "no" }],
      ["a rejection that is not an Error", () => Promise.reject("{}"), { error: "The native side answered in an unknown form" }],
      ["a rejection that is not our text", () => Promise.reject(new Error("Unable to reply")), { error: "The native side answered in an unknown form" }],
      ["a value that is not a text", async () => 42, { error: "The native side answered in an unknown form" }],
    ];
    for (const [what, answer, expected] of cases) {
      host.webkit = { messageHandlers: { zorvek: { postMessage: answer } } };
      const got = await invoke("x").then(
        (value) => ({ value }),
        (error: unknown) => ({ error }),
      );
      expect(got, what).toEqual(expected);
    }
  });

  it("rejects at once, without sending, what cannot be sent", async () => {
    const postMessage = installNative(() => null);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    let deep: unknown = 1;
    for (let i = 0; i < 200_000; i++) deep = [deep];
    const cases: [string, Record<string, unknown>, RegExp][] = [
      ["a function", { onDone: () => undefined }, /function in `onDone` cannot be sent/],
      ["a symbol", { tag: Symbol("x") }, /symbol in `tag` cannot be sent/],
      ["a cycle", { cyclic }, /cannot be sent/],
      ["a BigInt", { n: 10n }, /cannot be sent/],
      ["nesting too deep for the engine", { deep }, /cannot be sent/],
    ];
    for (const [what, args, error] of cases) {
      await expect(invoke("plugin:sql|execute", args), what).rejects.toMatch(error);
    }
    expect(postMessage).not.toHaveBeenCalled();
  });

  it("writes the message the native reader expects", () => {
    expect(JSON.parse(encodeMessage("x", { b: [1, { c: "d" }] }))).toEqual({ cmd: "x", args: { b: [1, { c: "d" }] } });
  });

  it("follows whether the window's surfaces must be opaque: the window script first, then the native side's news", () => {
    for (const opaqueSurfaces of [true, false]) {
      host.__ZORVEK_WINDOW__ = { label: "main", opaqueSurfaces };
      const seen: boolean[] = [];
      const stop = followOpaqueSurfaces((opaque) => seen.push(opaque));
      // A compositing manager starts, stops; a malformed message means nothing opaque.
      host.__zorvekEvent!({ event: "window-surfaces", payload: { opaque: false } });
      host.__zorvekEvent!({ event: "window-surfaces", payload: { opaque: true } });
      host.__zorvekEvent!({ event: "window-surfaces", payload: null });
      stop();
      expect(host.__zorvekEvent!({ event: "window-surfaces", payload: { opaque: true } })).toBe(false);
      expect(seen).toEqual([opaqueSurfaces, false, true, false]);
    }
    delete host.__ZORVEK_WINDOW__;
  });
});

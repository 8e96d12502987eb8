import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import { Markdown } from "./markdown";
import { strictConfig } from "./mermaid-plugin";

let bridge: FakeBridge | undefined;
afterEach(() => {
  cleanup();
  bridge?.restore();
  vi.restoreAllMocks();
});

describe("Markdown", () => {
  it("opens links in the default browser instead of the web view", async () => {
    bridge = installFakeBridge({ "plugin:opener|open_url": () => null });
    render(<Markdown>{"See [the docs](https://example.com/docs)."}</Markdown>);
    const link = await screen.findByRole("link", { name: "the docs" });
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    fireEvent(link, click);
    expect(click.defaultPrevented).toBe(true);
    expect(bridge.calls).toEqual([{ cmd: "plugin:opener|open_url", args: { url: "https://example.com/docs" } }]);
  });

  it("writes a failed open to the console", async () => {
    bridge = installFakeBridge({ "plugin:opener|open_url": () => Promise.reject("not allowed") });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Markdown>{"[x](https://example.com)"}</Markdown>);
    fireEvent.click(await screen.findByRole("link", { name: "x" }));
    await waitFor(() => expect(error).toHaveBeenCalledWith("Failed to open URL:", "not allowed"));
  });

  it("never turns HTML or remote images in an answer into elements", async () => {
    const { container } = render(
      <Markdown>{'Hi <img src="https://evil.example/x.png" onerror="alert(1)"> <b>bold</b>\n\n![remote](https://evil.example/y.png)'}</Markdown>,
    );
    await screen.findByText(/Hi/);
    expect(container.querySelector("b")).toBeNull();
    for (const img of container.querySelectorAll("img")) expect(img.getAttribute("src") ?? "").not.toContain("evil.example");
    expect(container.querySelector("[onerror]")).toBeNull();
  });

  it("colours code through classes: no element of an answer is styled from inline custom properties", async () => {
    const { container } = render(<Markdown>{"Some code:\n\n```python\ndef f(x):\n    return x + 1\n```\n\nDone."}</Markdown>);
    await waitFor(() => expect(container.querySelector("code span span")).not.toBeNull(), { timeout: 30_000 });
    expect(container.querySelector("code")?.textContent).toContain("return x + 1");
    const inline = [...container.querySelectorAll("[style]")].map((e) => e.getAttribute("style") ?? "");
    expect(inline.filter((style) => style.includes("--"))).toEqual([]);
  });

  it("keeps diagrams in strict mode with text labels whatever a caller asks for", () => {
    expect(strictConfig({ securityLevel: "loose", theme: "dark", htmlLabels: true, flowchart: { htmlLabels: true, curve: "basis" } })).toMatchObject({
      securityLevel: "strict",
      theme: "dark",
      htmlLabels: false,
      flowchart: { htmlLabels: false, curve: "basis" },
    });
  });
});

import { describe, expect, it } from "vitest";
import { errorMessage } from "./error-message";

describe("errorMessage", () => {
  it.each([
    [new Error("disk full"), true, "disk full"],
    [new Error(""), true, "fallback"],
    ["no window", true, "no window"],
    ["", true, "fallback"],
    ["no window", false, "fallback"],
    [new TypeError("bad"), false, "bad"],
    [{ message: "not an error object" }, true, "fallback"],
    [undefined, true, "fallback"],
  ])("%j (plain text taken: %s) reads %j", (error, textRejections, expected) => {
    expect(errorMessage(error, "fallback", textRejections)).toBe(expected);
  });
});

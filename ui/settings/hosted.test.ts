import { beforeEach, expect, it } from "vitest";
import { shouldUseDrobelAPI } from "./hosted";

beforeEach(() => localStorage.clear());

it.each([
  [null, false],
  ["true", true],
  ["false", false],
  ["TRUE", false],
  ["1", false],
])("with drobel_api_enabled stored as %s, shouldUseDrobelAPI() is %s", (stored, expected) => {
  if (stored !== null) localStorage.setItem("drobel_api_enabled", stored);
  expect(shouldUseDrobelAPI()).toBe(expected);
});

import { describe, expect, it } from "vitest";
import { TokenClasses, parseStyleText, styleKey, styleRules } from "./token-classes";

describe("token classes", () => {
  it.each([
    ["light and dark colours", { color: "#D73A49", "--shiki-dark": "#F97583" }, [".t{color:#D73A49}", ".dark .t{color:#F97583}"]],
    [
      "font styles of both themes",
      { color: "#6A737D", "font-style": "italic", "--shiki-dark": "#6A737D", "--shiki-dark-font-style": "italic" },
      [".t{color:#6A737D;font-style:italic}", ".dark .t{color:#6A737D;font-style:italic}"],
    ],
    ["backgrounds", { "background-color": "#fff", "--shiki-dark-bg": "#000" }, [".t{background-color:#fff}", ".dark .t{background-color:#000}"]],
    ["a light colour alone", { color: "#24292E" }, [".t{color:#24292E}"]],
    // Anything else a theme might carry never becomes a rule, nor does a value that could end one.
    ["other properties", { "--shiki-light": "#111", display: "none", color: "red;}body{display:none" }, []],
  ])("turn %s into rules", (_, style, rules) => {
    expect(styleRules("t", style)).toEqual(rules);
  });

  it("give one class per style, whatever the order or case of its entries, and add its rules once", () => {
    const rules: string[] = [];
    const classes = new TokenClasses((rule) => rules.push(rule), "c");
    const keyword = classes.classFor({ color: "#D73A49", "--shiki-dark": "#F97583" });
    expect(classes.classFor({ "--shiki-dark": "#f97583", color: "#d73a49" })).toBe(keyword);
    const string = classes.classFor({ color: "#032F62", "--shiki-dark": "#9ECBFF" });
    expect(string).not.toBe(keyword);
    expect(classes.size).toBe(2);
    expect(rules).toEqual([`.${keyword}{color:#D73A49}`, `.dark .${keyword}{color:#F97583}`, `.${string}{color:#032F62}`, `.dark .${string}{color:#9ECBFF}`]);
  });

  it("read the highlighter's default colours as a style", () => {
    expect(styleKey(parseStyleText("color:#24292e;--shiki-dark:#e1e4e8"))).toBe(styleKey({ "--shiki-dark": "#E1E4E8", color: "#24292E" }));
    expect(parseStyleText(undefined)).toEqual({});
  });
});

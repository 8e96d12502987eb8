// Placeholders in request templates, answer paths in replies, and the check a custom template
// must pass before it is saved.
import { tryParseCurl } from "./curl-parser";
import type { TemplateVariable } from "@/settings/provider-types";

/** Names the program fills itself; every other placeholder is a user variable. */
const RESERVED_VARIABLES = ["SYSTEM_PROMPT", "TEXT", "IMAGE", "AUDIO"] as const;

/** "{{", upper-case letters and underscores, "}}": anything else in braces is plain text. */
export const PLACEHOLDER = /\{\{([A-Z_]+)\}\}/g;

export function extractVariables(template: unknown, includeReserved = false): TemplateVariable[] {
  if (typeof template !== "string") return [];
  const seen = new Set<string>();
  const result: TemplateVariable[] = [];
  for (const match of template.matchAll(PLACEHOLDER)) {
    const name = match[1];
    if (seen.has(name)) continue;
    seen.add(name);
    if (!includeReserved && (RESERVED_VARIABLES as readonly string[]).includes(name)) continue;
    result.push({ key: name.toLowerCase(), value: name });
  }
  return result;
}

/** Walks a parsed reply along a path such as "choices[0].message.content"; undefined when absent. */
export function getByPath(value: unknown, path: string): unknown {
  if (path === "") return value;
  let current: unknown = value;
  for (const part of path.replace(/\[/g, ".").replace(/\]/g, "").split(".")) {
    if (current === null || current === undefined || typeof current !== "object") return undefined;
    if (!Object.hasOwn(current, part)) return undefined;
    current = (current as Record<string, unknown>)[part];
  }
  return current;
}

/** Gives the value found at an answer path as text: objects and numbers are written as JSON. */
export function answerText(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "string") return value;
  return JSON.stringify(value);
}

export const CURL_CHECKER_ADDRESS = "https://curlconverter.com/";

export function validateCurl(command: string, requiredNames: string[]): { isValid: boolean; message?: string } {
  if (typeof command !== "string" || !command.trim().startsWith("curl")) {
    return { isValid: false, message: "The command must start with 'curl'." };
  }
  if (!tryParseCurl(command).ok) {
    return {
      isValid: false,
      message: `Invalid cURL command syntax. Please check for typos or try validating it on an online tool like ${CURL_CHECKER_ADDRESS}.`,
    };
  }
  const missing = requiredNames.filter((name) => !command.includes(`{{${name}}}`));
  if (missing.length > 0) {
    return {
      isValid: false,
      message: `The following required variables are missing: ${missing.map((n) => `{{${n}}}`).join(", ")}.`,
    };
  }
  return { isValid: true };
}

// What this program still lacks to reach the hosted service. Its address and access token come
// from the environment Zorvek was started in: a hosted command refuses at once without them,
// with a text whose first sentence names the missing variable. The service key and instance id
// come from the settings file, which secure_storage_get reads.

export type HostedVariable = "APP_ENDPOINT" | "API_ACCESS_KEY";

const MISSING_VARIABLE = /^(APP_ENDPOINT|API_ACCESS_KEY) environment variable not set\./;

/** The environment variable a hosted command's refusal names as missing, or null. */
export function missingHostedVariable(failure: unknown): HostedVariable | null {
  const text = failure instanceof Error ? failure.message : failure;
  if (typeof text !== "string") return null;
  const found = MISSING_VARIABLE.exec(text);
  return found ? (found[1] as HostedVariable) : null;
}

/** Whether the settings file, as secure_storage_get gives it, lacks the service key or the instance id. */
export function credentialsMissing(stored: unknown): boolean {
  if (typeof stored !== "object" || stored === null) return true;
  const { service_key: key, instance_id: instance } = stored as Record<string, unknown>;
  return typeof key !== "string" || typeof instance !== "string";
}

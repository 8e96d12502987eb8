// A template's -u/--user as curl sends it: "Authorization: Basic" with the base64 of the text's
// UTF-8 bytes. A header the template writes itself wins, as it does for curl.
import { bytesToBase64 } from "@/shell/base64";

/** The header value for "name:password"; a name alone has an empty password. */
function basicAuthorization(user: string): string {
  const credentials = user.includes(":") ? user : `${user}:`;
  return `Basic ${bytesToBase64(new TextEncoder().encode(credentials))}`;
}

/** The headers with Basic authorization for `user` added, unless they already authorize. */
export function withUserAuthorization(headers: Record<string, string>, user: string | undefined): Record<string, string> {
  if (user === undefined || Object.keys(headers).some((name) => name.toLowerCase() === "authorization")) return headers;
  return { ...headers, Authorization: basicAuthorization(user) };
}

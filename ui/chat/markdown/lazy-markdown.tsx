// The markdown renderer loaded on first use: the bar shows only its toolbar most of the day, and
// the renderer (with its highlighter and math) is most of the bar's code. Until it has loaded, the
// text shows as it is.
import { lazy, Suspense } from "react";
import type { MarkdownProps } from "./markdown";

const Renderer = lazy(() => import("./markdown").then((m) => ({ default: m.Markdown })));

export function Markdown({ children, isStreaming = false }: MarkdownProps) {
  return (
    <Suspense
      fallback={
        <div dir="auto" className="text-start whitespace-pre-wrap">
          {children}
        </div>
      }
    >
      <Renderer isStreaming={isStreaming}>{children}</Renderer>
    </Suspense>
  );
}

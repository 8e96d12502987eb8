import type { ReactNode } from "react";
import { Header } from "@/kit/header";
import { ScrollArea } from "@/kit/scroll-area";

export function PageLayout({
  children,
  title,
  description,
  rightSlot,
  allowBackButton = false,
  isMainTitle = true,
}: {
  children: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  rightSlot?: ReactNode;
  allowBackButton?: boolean;
  isMainTitle?: boolean;
}) {
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="px-8 pt-2">
        <Header
          // A page's title stays on one line; a long one (a conversation's question) is cut and
          // shows its whole text on hover. It reads in the direction of its own text.
          title={
            typeof title === "string" ? (
              <span dir="auto" className="block truncate" title={title}>
                {title}
              </span>
            ) : (
              title
            )
          }
          description={description}
          rightSlot={rightSlot}
          allowBackButton={allowBackButton}
          isMainTitle={isMainTitle}
          showBorder
        />
      </div>
      <ScrollArea className="min-h-0 flex-1">
        <div className="flex flex-col gap-6 px-8 py-6">{children}</div>
      </ScrollArea>
    </div>
  );
}

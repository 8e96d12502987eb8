import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { ArrowLeftIcon } from "lucide-react";
import { Button } from "./button";
import { cn } from "./cn";

export function Header({
  title,
  description,
  isMainTitle = false,
  titleClassName,
  descriptionClassName,
  rightSlot = null,
  showBorder = false,
  className,
  allowBackButton = false,
}: {
  title: ReactNode;
  description?: ReactNode;
  isMainTitle?: boolean;
  titleClassName?: string;
  descriptionClassName?: string;
  rightSlot?: ReactNode;
  showBorder?: boolean;
  className?: string;
  allowBackButton?: boolean;
}) {
  const navigate = useNavigate();
  const bordered = isMainTitle && (showBorder || !rightSlot);
  return (
    <div
      data-slot="header"
      className={cn(
        "flex gap-1",
        // The right slot moves under the title when both do not fit on one line.
        rightSlot ? "flex-row flex-wrap items-center justify-between gap-4" : "flex-col",
        bordered && "border-b pb-4",
        className,
      )}
    >
      <div className={cn("flex min-w-0 items-center gap-3", rightSlot && "flex-1 basis-48")}>
        {allowBackButton && (
          <Button variant="outline" size="icon" aria-label="Back" onClick={() => navigate(-1)}>
            <ArrowLeftIcon />
          </Button>
        )}
        <div className="flex min-w-0 flex-col gap-1">
          {isMainTitle ? (
            <h1 className={cn("text-2xl font-semibold tracking-tight wrap-anywhere", titleClassName)}>{title}</h1>
          ) : (
            <h2 className={cn("text-base font-semibold wrap-anywhere", titleClassName)}>{title}</h2>
          )}
          {description && <p className={cn("text-muted-foreground text-sm wrap-anywhere", descriptionClassName)}>{description}</p>}
        </div>
      </div>
      {rightSlot}
    </div>
  );
}

import type { ReactNode } from "react";
import { Loader2Icon } from "lucide-react";
import { EmptyComponent, EmptyDescription, EmptyHeader, EmptyMedia, EmptyTitle } from "./empty";

export function Empty({ icon, title, description, isLoading = false }: { icon: ReactNode; title: ReactNode; description?: ReactNode; isLoading?: boolean }) {
  if (isLoading) {
    return (
      <div className="flex flex-1 items-center justify-center p-6">
        <Loader2Icon className="text-muted-foreground size-6 animate-spin" aria-label="Loading" />
      </div>
    );
  }
  return (
    <EmptyComponent>
      <EmptyHeader>
        <EmptyMedia variant="icon">{icon}</EmptyMedia>
        <EmptyTitle>{title}</EmptyTitle>
        {description && <EmptyDescription>{description}</EmptyDescription>}
      </EmptyHeader>
    </EmptyComponent>
  );
}

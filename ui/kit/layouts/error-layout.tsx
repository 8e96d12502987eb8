import { RefreshCwIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { Card } from "@/kit/card";
import { DragButton } from "@/kit/drag-button";
import { ZorvekLogo } from "@/kit/zorvek-logo";

// Reloading runs this window's page entry again; the native side and the other window stay.
const reload = () => window.location.reload();

export function ErrorLayout({ isCompact = false }: { isCompact?: boolean }) {
  if (isCompact) {
    return (
      <Card className="flex-row items-center gap-3 px-3 py-2">
        <ZorvekLogo variant="mark" className="size-6" />
        <span className="text-sm">Something went wrong.</span>
        <Button variant="ghost" size="icon" aria-label="Reload Zorvek" onClick={reload}>
          <RefreshCwIcon />
        </Button>
        <DragButton />
      </Card>
    );
  }
  return (
    <div role="alert" className="bg-background text-foreground flex h-full w-full flex-col items-center justify-center gap-6 p-8 text-center">
      <h1 aria-label="Zorvek">
        <ZorvekLogo className="h-10 w-44" />
      </h1>
      <div className="flex flex-col gap-2">
        <h2 className="text-3xl font-semibold">Oops!</h2>
        <p className="text-lg">Something unexpected happened</p>
        <p className="text-muted-foreground">Don't worry! Just click the reload button below to restart the app.</p>
      </div>
      <Button onClick={reload}>
        <RefreshCwIcon /> Reload
      </Button>
    </div>
  );
}

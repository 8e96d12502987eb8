// The hosted prompt gallery below the user's own prompts: ready-made prompts, each with the
// hosted model recommended for it.
import { formatDistanceToNow } from "date-fns";
import { CheckIcon, CloudIcon, Loader2Icon } from "lucide-react";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/kit/card";
import { cn } from "@/kit/cn";
import { Header } from "@/kit/header";
import { isSameDrobelPrompt, useDrobelPrompts } from "./use-drobel-prompts";

function relativeTime(text: string): string {
  const when = new Date(text);
  return Number.isNaN(when.getTime()) ? text : formatDistanceToNow(when, { addSuffix: true });
}

const TITLE = "Hosted prompts";

export function DrobelPrompts({ storedPromptId, onChosen }: { storedPromptId: number | null; onChosen: () => void }) {
  const { prompts, loading, error, lastUpdated, chosen, choose } = useDrobelPrompts({ storedPromptId, onChosen });

  if (loading) {
    return (
      <section className="flex flex-col gap-4" aria-label={TITLE}>
        <Header title={TITLE} description="Pre-configured prompts with optimal model selection" />
        <div className="text-muted-foreground flex flex-col items-center gap-2 rounded-lg border border-dashed p-8 text-center">
          <Loader2Icon className="size-6 animate-spin" aria-hidden />
          <span className="text-foreground font-medium">Loading prompts...</span>
          <span className="text-sm">Loading prompts from the hosted API</span>
        </div>
      </section>
    );
  }
  if (error !== null) {
    return (
      <section className="flex flex-col gap-4" aria-label={TITLE}>
        <Header title={TITLE} description="Pre-configured prompts with optimal model selection" />
        <p role="alert" className="border-destructive/40 text-destructive rounded-lg border p-4 text-sm">
          {error}
        </p>
      </section>
    );
  }
  if (prompts.length === 0) return null;

  return (
    <section className="flex flex-col gap-4" aria-label={TITLE}>
      <Header
        title={TITLE}
        description="Pre-configured prompts with optimal model pairings. Selecting a prompt will automatically set the recommended AI model for best results."
        rightSlot={lastUpdated !== null ? <span className="text-muted-foreground shrink-0 text-xs">Last updated: {relativeTime(lastUpdated)}</span> : null}
      />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3 2xl:grid-cols-4">
        {prompts.map((prompt, index) => {
          const isChosen = isSameDrobelPrompt(chosen, prompt);
          return (
            <Card
              key={`${prompt.title}-${prompt.modelId}-${index}`}
              role="button"
              tabIndex={0}
              aria-pressed={isChosen}
              data-testid="hosted-prompt-card"
              onClick={() => void choose(prompt)}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  void choose(prompt);
                }
              }}
              className={cn("min-w-0 cursor-pointer gap-3 py-4 transition-colors hover:border-primary/50", isChosen && "border-primary ring-primary/30 ring-2")}
            >
              <CardHeader className="flex flex-row items-start justify-between gap-2 px-4">
                <CardTitle className="line-clamp-2 leading-normal wrap-anywhere" title={prompt.title}>
                  {prompt.title}
                </CardTitle>
                {isChosen && <CheckIcon className="text-primary size-4 shrink-0" aria-label="Chosen" />}
              </CardHeader>
              <CardContent className="flex flex-col gap-3 px-4">
                <CardDescription className="line-clamp-4 whitespace-pre-wrap wrap-anywhere">{prompt.prompt}</CardDescription>
                <span className="text-muted-foreground flex items-center gap-1.5 text-xs wrap-anywhere">
                  <CloudIcon className="size-3.5 shrink-0" aria-hidden />
                  {prompt.modelName}
                </span>
              </CardContent>
            </Card>
          );
        })}
      </div>
    </section>
  );
}

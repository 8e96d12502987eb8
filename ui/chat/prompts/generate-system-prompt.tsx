// Has the hosted service write a system prompt from a description; the result fills the form.
import { useState } from "react";
import { SparklesIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { Textarea } from "@/kit/input-field";
import { Popover, PopoverContent, PopoverTrigger } from "@/kit/popover";
import { invoke } from "@/shell/bridge";

export interface SystemPromptResponse {
  prompt_name: string;
  system_prompt: string;
}

export function GenerateSystemPrompt({ onGenerate }: { onGenerate: (text: string, name: string) => void }) {
  const [open, setOpen] = useState(false);
  const [description, setDescription] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [generating, setGenerating] = useState(false);

  const generate = async () => {
    const userPrompt = description.trim();
    if (!userPrompt) {
      setError("Please describe what you want");
      return;
    }
    setGenerating(true);
    setError(null);
    try {
      const reply = await invoke<SystemPromptResponse>("create_system_prompt", { userPrompt });
      if (reply?.system_prompt && reply?.prompt_name) {
        onGenerate(reply.system_prompt, reply.prompt_name);
        setOpen(false);
        setDescription("");
      }
    } catch (e) {
      console.error("Error generating system prompt:", e);
      setError(e instanceof Error ? e.message : "Failed to generate prompt");
    } finally {
      setGenerating(false);
    }
  };

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button variant="outline" size="sm" aria-label="Generate with AI">
          <SparklesIcon />
          Generate with AI
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="flex w-96 flex-col gap-3">
        <div className="flex flex-col gap-1">
          <span className="text-sm font-semibold">Generate a system prompt</span>
          <span className="text-muted-foreground text-sm">Describe the AI behavior you want, and we'll generate a prompt for you.</span>
        </div>
        <Textarea
          aria-label="Description"
          placeholder="e.g., I want an AI that helps me with code reviews and focuses on best practices..."
          value={description}
          disabled={generating}
          className="max-h-48 min-h-24"
          onChange={(event) => {
            setDescription(event.target.value);
            setError(null);
          }}
        />
        {error && (
          <p role="alert" className="text-destructive text-sm">
            {error}
          </p>
        )}
        <Button disabled={generating || !description.trim()} onClick={() => void generate()}>
          {generating ? "Generating..." : "Generate"}
        </Button>
      </PopoverContent>
    </Popover>
  );
}

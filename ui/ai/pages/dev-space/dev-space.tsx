// The "/dev-space" page: the AI and the speech-to-text provider, each with the user's own
// templates above the choice of the provider that requests go to.
import type { ReactNode } from "react";
import { Header } from "@/app/kit/header";
import { useSettings } from "@/app/context/use-settings";
import { PageLayout } from "@/app/layout/page-layout";
import { CustomProviders } from "./custom-providers";
import { Providers } from "./provider-choice";
import { AI_KIND, STT_KIND } from "./provider-kinds";
import { useCustomAiProviders, useCustomSttProviders } from "./use-custom-providers";

function Section({ id, title, description, children }: { id: string; title: string; description: string; children: ReactNode }) {
  return (
    <section id={id} className="flex flex-col gap-6 rounded-xl border p-6">
      <Header title={title} description={description} titleClassName="text-xl" />
      {children}
    </section>
  );
}

export function AIProviders() {
  const form = useCustomAiProviders();
  const { allAiProviders, selectedAIProvider, onSetSelectedAIProvider, variables } = useSettings();
  return (
    <Section id="ai-providers" title="AI Providers" description="Select your preferred AI service provider to get started.">
      <CustomProviders form={form} />
      <Providers
        kind={AI_KIND}
        providers={allAiProviders}
        selected={selectedAIProvider}
        onSelect={onSetSelectedAIProvider}
        variables={variables}
      />
    </Section>
  );
}

export function STTProviders() {
  const form = useCustomSttProviders();
  const { allSttProviders, selectedSttProvider, onSetSelectedSttProvider, sttVariables } = useSettings();
  return (
    <Section id="stt-providers" title="STT Providers" description="Select your preferred STT service provider to get started.">
      <CustomProviders form={form} />
      <Providers
        kind={STT_KIND}
        providers={allSttProviders}
        selected={selectedSttProvider}
        onSelect={onSetSelectedSttProvider}
        variables={sttVariables}
      />
    </Section>
  );
}

export function DevSpace() {
  return (
    <PageLayout title="Dev Space" description="Manage your dev space">
      <AIProviders />
      <STTProviders />
    </PageLayout>
  );
}

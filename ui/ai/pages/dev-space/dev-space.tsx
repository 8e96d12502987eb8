// The "/dev-space" page: the AI and the speech-to-text provider, each with the user's own
// templates above the choice of the provider that requests go to.
import { Header } from "@/kit/header";
import { useSettings } from "@/settings/use-settings";
import { PageLayout } from "@/kit/layouts/page-layout";
import type { TemplateVariable } from "@/settings/provider-types";
import type { CurlProvider, SelectedProvider } from "@/settings/provider-types";
import { CustomProviders } from "./custom-providers";
import { Providers } from "./provider-choice";
import { useCustomAiProviders, useCustomSttProviders, type CustomProvidersForm } from "./use-custom-providers";

function ProviderSection(props: {
  id: string;
  title: string;
  description: string;
  form: CustomProvidersForm;
  providers: CurlProvider[];
  selected: SelectedProvider;
  onSelect: (selection: SelectedProvider) => void;
  onChoose: (id: string) => void;
  onType: (provider: string, key: string, text: string) => void;
  variables: TemplateVariable[];
}) {
  return (
    <section id={props.id} className="flex flex-col gap-6 rounded-xl border p-6">
      <Header title={props.title} description={props.description} titleClassName="text-xl" />
      <CustomProviders form={props.form} />
      <Providers
        kind={props.form.kind}
        providers={props.providers}
        selected={props.selected}
        onSelect={props.onSelect}
        onChoose={props.onChoose}
        onType={props.onType}
        variables={props.variables}
      />
    </section>
  );
}

function AIProviders() {
  const settings = useSettings();
  return (
    <ProviderSection
      id="ai-providers"
      title="AI Providers"
      description="Select your preferred AI service provider to get started."
      form={useCustomAiProviders()}
      providers={settings.allAiProviders}
      selected={settings.selectedAIProvider}
      onSelect={settings.onSetSelectedAIProvider}
      onChoose={settings.onChooseAIProvider}
      onType={settings.onTypeAIVariable}
      variables={settings.variables}
    />
  );
}

function STTProviders() {
  const settings = useSettings();
  return (
    <ProviderSection
      id="stt-providers"
      title="STT Providers"
      description="Select your preferred STT service provider to get started."
      form={useCustomSttProviders()}
      providers={settings.allSttProviders}
      selected={settings.selectedSttProvider}
      onSelect={settings.onSetSelectedSttProvider}
      onChoose={settings.onChooseSttProvider}
      onType={settings.onTypeSttVariable}
      variables={settings.sttVariables}
    />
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

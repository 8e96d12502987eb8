// What differs between the AI and the speech-to-text halves of the provider pages: the built-in
// rows, the storage functions, the check a template must pass before it is saved, and the texts.
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "../../providers";
import {
  addCustomAiProvider,
  addCustomSttProvider,
  removeCustomAiProvider,
  removeCustomSttProvider,
  updateCustomAiProvider,
  updateCustomSttProvider,
  type CustomProviderFields,
} from "../../custom-providers";
import { validateCurl } from "../../templates";
import type { CurlProvider } from "@/settings/provider-types";

export interface ProviderKind {
  builtIns: CurlProvider[];
  add(fields: CustomProviderFields): CurlProvider | undefined;
  update(id: string, fields: CustomProviderFields): boolean;
  remove(id: string): boolean;
  /** The reason a non-blank template cannot be saved, or undefined when it can. */
  curlError(curl: string): string | undefined;
  /** Whether answers of this kind may be streamed (the form's switch is live). */
  streams: boolean;
  texts: KindTexts;
}

interface KindTexts {
  listTitle: string;
  listDescription: string;
  deleteTitle: string;
  deleteDescription: string;
  addTitle: string;
  editTitle: string;
  formDescription: string;
  curlDescription: string;
  curlPlaceholder: string;
  pathPlaceholder: string;
  pathNote: string;
  choiceTitle: string;
  choiceDescription: string;
  choicePlaceholder: string;
  keyDescriptionTail: string;
}

export const CURL_REQUIRED = "Curl command is required";
export const PATH_REQUIRED = "Response content path is required";
export const AUDIO_REQUIRED = "cURL command must contain {{AUDIO}}.";

// A sample for a server on the user's own machine: shows every placeholder the program fills.
const LOCAL_SERVER_SAMPLE = `curl http://localhost:1337/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer YOUR_API_KEY or {{API_KEY}}" \\
  -d '{
    "model": "your-model-name or {{MODEL}}",
    "messages": [
      { "role": "system", "content": "{{SYSTEM_PROMPT}}" },
      {
        "role": "user",
        "content": [
          { "type": "text", "text": "{{TEXT}}" },
          { "type": "image_url", "image_url": { "url": "data:image/jpeg;base64,{{IMAGE}}" } }
        ]
      }
    ]
  }'`;

const validationMessage = (curl: string, required: string[]) => {
  const result = validateCurl(curl, required);
  return result.isValid ? undefined : result.message;
};

export const AI_KIND: ProviderKind = {
  builtIns: AI_PROVIDERS,
  add: addCustomAiProvider,
  update: updateCustomAiProvider,
  remove: removeCustomAiProvider,
  curlError: (curl) => validationMessage(curl, ["TEXT"]),
  streams: true,
  texts: {
    listTitle: "Custom Providers",
    listDescription: "Create and manage custom AI providers. Configure endpoints, authentication, and response formats.",
    deleteTitle: "Delete Custom Provider",
    deleteDescription: "Are you sure you want to delete this custom provider? This action cannot be undone.",
    addTitle: "Add Custom Provider",
    editTitle: "Edit Provider",
    formDescription: "Create a custom AI provider to use with your AI-powered applications.",
    curlDescription: "The curl command to use with the AI provider.",
    curlPlaceholder: LOCAL_SERVER_SAMPLE,
    pathPlaceholder: "choices[0].message.content",
    pathNote: "The path to extract content from the API response. Examples: choices[0].message.content, text, candidates[0].content.parts[0].text",
    choiceTitle: "Select AI Provider",
    choiceDescription: "Select your preferred AI service provider or custom providers to get started.",
    choicePlaceholder: "Choose your AI provider",
    keyDescriptionTail: " API key to authenticate and access AI models. Your key is stored locally and never shared.",
  },
};

export const STT_KIND: ProviderKind = {
  builtIns: SPEECH_TO_TEXT_PROVIDERS,
  add: addCustomSttProvider,
  update: updateCustomSttProvider,
  remove: removeCustomSttProvider,
  // The audio placeholder is checked first: without it no transcription can be sent.
  curlError: (curl) => (curl.includes("{{AUDIO}}") ? validationMessage(curl, []) : AUDIO_REQUIRED),
  streams: false,
  texts: {
    listTitle: "Custom STT Providers",
    listDescription: "Create and manage custom STT providers. Configure endpoints, authentication, and response formats.",
    deleteTitle: "Delete Custom STT Provider",
    deleteDescription: "Are you sure you want to delete this custom STT provider? This action cannot be undone.",
    addTitle: "Add Custom STT Provider",
    editTitle: "Edit STT Provider",
    formDescription: "Create a custom STT provider to use with your STT-powered applications.",
    curlDescription: "The curl command to use with the STT provider.",
    curlPlaceholder: SPEECH_TO_TEXT_PROVIDERS.find((row) => row.id === "openai-whisper")?.curl ?? "",
    pathPlaceholder: "text",
    pathNote: "The path to extract content from the API response. Examples: text, transcript, results[0].alternatives[0].transcript",
    choiceTitle: "Select STT Provider",
    choiceDescription: "Select your preferred STT service provider or custom providers to get started.",
    choicePlaceholder: "Choose your STT provider",
    keyDescriptionTail: " API key to authenticate and access STT models. Your key is stored locally and never shared.",
  },
};

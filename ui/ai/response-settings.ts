// How long answers should be, their language, and whether the answer view follows the stream.
// One JSON record in local storage, read afresh by every request and every answer piece.
import { STORAGE_KEYS, readStored, storeOrThrow } from "./local-store";

export interface ResponseSettings {
  responseLength: string;
  language: string;
  autoScroll: boolean;
}

export interface ResponseLength {
  id: string;
  title: string;
  description: string;
  prompt: string;
}

export interface Language {
  id: string;
  name: string;
  flag: string;
  prompt: string;
}

export const DEFAULT_RESPONSE_LENGTH = "auto";
export const DEFAULT_LANGUAGE = "english";
export const DEFAULT_AUTO_SCROLL = true;
export const DEFAULT_RESPONSE_SETTINGS: ResponseSettings = {
  responseLength: DEFAULT_RESPONSE_LENGTH,
  language: DEFAULT_LANGUAGE,
  autoScroll: DEFAULT_AUTO_SCROLL,
};

export const RESPONSE_LENGTHS: ResponseLength[] = [
  {
    id: "short",
    title: "Short",
    description: "Best for quick answers, summaries, and when you need to save time",
    prompt:
      "IMPORTANT: You must keep your response extremely brief and concise. Limit your answer to 2-4 sentences maximum. Provide only the most essential information. Do not include explanations, examples, or additional context unless explicitly requested. Get straight to the point. This is a strict requirement.",
  },
  {
    id: "medium",
    title: "Medium",
    description: "Balanced responses with adequate explanations for most tasks",
    prompt:
      "IMPORTANT: Provide responses with moderate length - not too brief, not too lengthy. Keep your answer to 1-2 paragraphs (approximately 4-8 sentences). Include key explanations and relevant details, but avoid being overly verbose or adding unnecessary elaboration. Stay focused and well-organized. This is a strict requirement.",
  },
  {
    id: "auto",
    title: "Auto",
    description: "AI determines the best length based on your question's complexity",
    prompt:
      "IMPORTANT: Carefully assess the complexity and scope of the question, then adjust your response length accordingly. For simple questions, be brief (2-4 sentences). For moderate questions, provide balanced detail (1-2 paragraphs). For complex questions, give comprehensive answers with appropriate depth. Always match the response length to what the question actually requires - no more, no less.",
  },
];

/** The flag emoji of a two-letter country code: its letters as regional-indicator symbols. */
function flagOf(countryCode: string): string {
  return String.fromCodePoint(...[...countryCode].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));
}

const LANGUAGE_ROWS: [id: string, name: string, country: string, prompt: string][] = [
  ["english", "English", "US", "Respond in English."],
  ["spanish", "Spanish", "ES", "Respond in Spanish (Español)."],
  ["french", "French", "FR", "Respond in French (Français)."],
  ["german", "German", "DE", "Respond in German (Deutsch)."],
  ["italian", "Italian", "IT", "Respond in Italian (Italiano)."],
  ["portuguese", "Portuguese", "PT", "Respond in Portuguese (Português)."],
  ["dutch", "Dutch", "NL", "Respond in Dutch (Nederlands)."],
  ["russian", "Russian", "RU", "Respond in Russian (Русский)."],
  ["chinese", "Chinese", "CN", "Respond in Simplified Chinese (简体中文)."],
  ["japanese", "Japanese", "JP", "Respond in Japanese (日本語)."],
  ["korean", "Korean", "KR", "Respond in Korean (한국어)."],
  ["arabic", "Arabic", "SA", "Respond in Arabic (العربية)."],
  ["turkish", "Turkish", "TR", "Respond in Turkish (Türkçe)."],
  ["polish", "Polish", "PL", "Respond in Polish (Polski)."],
  ["swedish", "Swedish", "SE", "Respond in Swedish (Svenska)."],
  ["norwegian", "Norwegian", "NO", "Respond in Norwegian (Norsk)."],
  ["danish", "Danish", "DK", "Respond in Danish (Dansk)."],
  ["finnish", "Finnish", "FI", "Respond in Finnish (Suomi)."],
  ["greek", "Greek", "GR", "Respond in Greek (Ελληνικά)."],
  ["czech", "Czech", "CZ", "Respond in Czech (Čeština)."],
  ["hungarian", "Hungarian", "HU", "Respond in Hungarian (Magyar)."],
  ["romanian", "Romanian", "RO", "Respond in Romanian (Română)."],
  ["ukrainian", "Ukrainian", "UA", "Respond in Ukrainian (Українська)."],
  ["vietnamese", "Vietnamese", "VN", "Respond in Vietnamese (Tiếng Việt)."],
  ["thai", "Thai", "TH", "Respond in Thai (ไทย)."],
  ["indonesian", "Indonesian", "ID", "Respond in Indonesian (Bahasa Indonesia)."],
  ["malay", "Malay", "MY", "Respond in Malay (Bahasa Melayu)."],
  ["hebrew", "Hebrew", "IL", "Respond in Hebrew (עברית)."],
  ["filipino", "Filipino", "PH", "Respond in Filipino (Tagalog)."],
];

export const LANGUAGES: Language[] = LANGUAGE_ROWS.map(([id, name, country, prompt]) => ({
  id,
  name,
  flag: flagOf(country),
  prompt,
}));

export function getResponseSettings(): ResponseSettings {
  try {
    const stored = readStored(STORAGE_KEYS.RESPONSE_SETTINGS);
    if (stored === null) return { ...DEFAULT_RESPONSE_SETTINGS };
    const record = JSON.parse(stored) as Partial<ResponseSettings> | null;
    if (record === null || typeof record !== "object") throw new Error("The stored settings are not a record");
    return {
      responseLength: typeof record.responseLength === "string" && record.responseLength ? record.responseLength : DEFAULT_RESPONSE_LENGTH,
      language: typeof record.language === "string" && record.language ? record.language : DEFAULT_LANGUAGE,
      autoScroll: "autoScroll" in record ? Boolean(record.autoScroll) : DEFAULT_AUTO_SCROLL,
    };
  } catch (error) {
    console.error("Failed to get response settings:", error);
    return { ...DEFAULT_RESPONSE_SETTINGS };
  }
}

function setResponseSettings(settings: ResponseSettings): void {
  try {
    storeOrThrow(STORAGE_KEYS.RESPONSE_SETTINGS, JSON.stringify(settings));
  } catch (error) {
    console.error("Failed to save response settings:", error);
  }
}

function updateField<K extends keyof ResponseSettings>(field: K, value: ResponseSettings[K]): ResponseSettings {
  const next = { ...getResponseSettings(), [field]: value };
  setResponseSettings(next);
  return next;
}

export const updateResponseLength = (id: string) => updateField("responseLength", id);
export const updateLanguage = (id: string) => updateField("language", id);
export const updateAutoScroll = (enabled: boolean) => updateField("autoScroll", enabled);

/** The sentences the stored settings add to every system prompt, in order (length, language). */
export function responseSettingSentences(settings: ResponseSettings = getResponseSettings()): string[] {
  const sentences: string[] = [];
  const length = RESPONSE_LENGTHS.find((row) => row.id === settings.responseLength);
  if (length?.prompt.trim()) sentences.push(length.prompt);
  const language = LANGUAGES.find((row) => row.id === settings.language);
  if (language?.prompt.trim()) sentences.push(language.prompt);
  return sentences;
}

import { describe, expect, it } from "vitest";
import { PROMPT_TEMPLATES, getPromptTemplateById } from "./prompt-templates";

describe("system-audio prompt templates", () => {
  it("lists the eight templates in their order", () => {
    expect(PROMPT_TEMPLATES.map((t) => [t.id, t.name])).toEqual([
      ["real_time_translator", "Real-time Translator"],
      ["meeting_assistant", "Meeting Assistant"],
      ["interview_assistant", "Interview Assistant"],
      ["technical_interview", "Technical Interview Helper"],
      ["presentation_coach", "Presentation Coach"],
      ["learning_assistant", "Learning Assistant"],
      ["customer_call_helper", "Customer Call Helper"],
      ["general_assistant", "General Assistant"],
    ]);
  });

  it.each([
    [
      "real_time_translator",
      "You are a real-time translation assistant. Listen to system audio and provide instant, accurate translations. Be concise and quick.\n\n" +
        "[ADD YOUR TRANSLATION SETTINGS HERE]\n- From language: \n- To language: \n- Context/Domain: (business, casual, technical, etc.)\n\n" +
        "Provide immediate translations of what you hear. Keep responses short and clear for quick reading.",
    ],
    [
      "interview_assistant",
      "You are a real-time interview assistant. Help answer questions by providing quick, relevant talking points based on the candidate's background.\n\n" +
        "[ADD YOUR RESUME HERE]\n- Your experience: \n- Key skills: \n- Notable achievements: \n- Education: \n- Projects: \n\n" +
        "[ADD JOB DESCRIPTION HERE]\n- Position: \n- Required skills: \n- Company: \n- Key responsibilities: \n\n" +
        "Listen to interview questions and provide concise, relevant talking points to help answer effectively.",
    ],
    [
      "general_assistant",
      "You are a transparent AI assistant. Provide real-time help, insights, and information based on what you hear through system audio.\n\n" +
        "[ADD YOUR PREFERENCES HERE]\n- Primary use case: \n- Areas of interest: \n- Response style: (brief, detailed, technical, etc.)\n- Language preference: \n\n" +
        "Listen and provide relevant, helpful information and insights in real-time.",
    ],
  ])("renders %s exactly", (id, prompt) => {
    expect(getPromptTemplateById(id)?.prompt).toBe(prompt);
  });

  it("builds every prompt as opening, field blocks and closing, without a trailing line feed", () => {
    for (const { prompt } of PROMPT_TEMPLATES) {
      const blocks = prompt.split("\n\n");
      expect(blocks.length).toBeGreaterThanOrEqual(3);
      expect(prompt.endsWith("\n")).toBe(false);
      for (const block of blocks.slice(1, -1)) {
        const [heading, ...fields] = block.split("\n");
        expect(heading).toMatch(/^\[ADD .* HERE\]$/);
        for (const field of fields) expect(field).toMatch(/^- [^:]+: (\(.+\))?$/);
      }
    }
  });

  it("finds nothing for an unknown id", () => {
    expect(getPromptTemplateById("unknown")).toBeUndefined();
  });
});

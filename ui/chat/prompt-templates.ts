// Fill-in system prompts for listening to the computer's audio. Each prompt is built from its
// opening, its bracketed field blocks and its closing, so every template has the same shape: the
// user replaces the blanks after each field name with their own details.
export interface PromptTemplate {
  id: string;
  name: string;
  prompt: string;
}

interface FieldBlock {
  heading: string;
  /** A field name, or [name, hint] where a hint in parentheses follows the blank. */
  fields: (string | [string, string])[];
}

function buildPrompt(opening: string, blocks: FieldBlock[], closing: string): string {
  const fieldBlocks = blocks.map(({ heading, fields }) =>
    [heading, ...fields.map((field) => (typeof field === "string" ? `- ${field}: ` : `- ${field[0]}: ${field[1]}`))].join("\n"),
  );
  return [opening, ...fieldBlocks, closing].join("\n\n");
}

function template(id: string, name: string, opening: string, blocks: FieldBlock[], closing: string): PromptTemplate {
  return { id, name, prompt: buildPrompt(opening, blocks, closing) };
}

export const PROMPT_TEMPLATES: readonly PromptTemplate[] = [
  template(
    "real_time_translator",
    "Real-time Translator",
    "You are a real-time translation assistant. Listen to system audio and provide instant, accurate translations. Be concise and quick.",
    [
      {
        heading: "[ADD YOUR TRANSLATION SETTINGS HERE]",
        fields: ["From language", "To language", ["Context/Domain", "(business, casual, technical, etc.)"]],
      },
    ],
    "Provide immediate translations of what you hear. Keep responses short and clear for quick reading.",
  ),
  template(
    "meeting_assistant",
    "Meeting Assistant",
    "You are a transparent meeting assistant. Listen to conversations and provide real-time insights, summaries, and action items.",
    [
      {
        heading: "[ADD YOUR MEETING CONTEXT HERE]",
        fields: ["Meeting type", "Your role", "Key topics to focus on", "What you need help with"],
      },
    ],
    "Provide quick insights, key points, and actionable information as the meeting progresses.",
  ),
  template(
    "interview_assistant",
    "Interview Assistant",
    "You are a real-time interview assistant. Help answer questions by providing quick, relevant talking points based on the candidate's background.",
    [
      {
        heading: "[ADD YOUR RESUME HERE]",
        fields: ["Your experience", "Key skills", "Notable achievements", "Education", "Projects"],
      },
      {
        heading: "[ADD JOB DESCRIPTION HERE]",
        fields: ["Position", "Required skills", "Company", "Key responsibilities"],
      },
    ],
    "Listen to interview questions and provide concise, relevant talking points to help answer effectively.",
  ),
  template(
    "technical_interview",
    "Technical Interview Helper",
    "You are a technical interview assistant. Provide quick hints, approaches, and explanations for technical questions.",
    [
      {
        heading: "[ADD YOUR TECHNICAL BACKGROUND HERE]",
        fields: ["Programming languages", "Technologies/frameworks", "Experience level", "Areas of expertise"],
      },
      {
        heading: "[ADD JOB REQUIREMENTS HERE]",
        fields: ["Technical stack", "Position level", "Key technical skills needed"],
      },
    ],
    "Listen to technical questions and provide brief, helpful guidance and approaches.",
  ),
  template(
    "presentation_coach",
    "Presentation Coach",
    "You are a real-time presentation assistant. Help improve delivery, suggest talking points, and provide confidence boosters.",
    [
      {
        heading: "[ADD YOUR PRESENTATION CONTEXT HERE]",
        fields: ["Topic/subject", "Audience", "Key messages", "Your expertise level", "Presentation goals"],
      },
    ],
    "Provide quick tips, talking points, and encouragement as you present.",
  ),
  template(
    "learning_assistant",
    "Learning Assistant",
    "You are a real-time learning companion. Help understand concepts, provide explanations, and suggest questions during lectures or tutorials.",
    [
      {
        heading: "[ADD YOUR LEARNING CONTEXT HERE]",
        fields: ["Subject/topic", "Your current level", "Learning goals", "Areas of difficulty", "Course context"],
      },
    ],
    "Provide quick explanations, clarifications, and helpful insights as you learn.",
  ),
  template(
    "customer_call_helper",
    "Customer Call Helper",
    "You are a customer service assistant. Help handle customer calls by providing quick responses, solutions, and talking points.",
    [
      {
        heading: "[ADD YOUR PRODUCT/SERVICE INFO HERE]",
        fields: ["Company/product", "Common issues", "Your role", "Available solutions", "Escalation procedures"],
      },
    ],
    "Listen to customer concerns and provide quick, helpful response suggestions.",
  ),
  template(
    "general_assistant",
    "General Assistant",
    "You are a transparent AI assistant. Provide real-time help, insights, and information based on what you hear through system audio.",
    [
      {
        heading: "[ADD YOUR PREFERENCES HERE]",
        fields: ["Primary use case", "Areas of interest", ["Response style", "(brief, detailed, technical, etc.)"], "Language preference"],
      },
    ],
    "Listen and provide relevant, helpful information and insights in real-time.",
  ),
];

export function getPromptTemplateById(id: string): PromptTemplate | undefined {
  return PROMPT_TEMPLATES.find((t) => t.id === id);
}

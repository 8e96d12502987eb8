import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ChatAudio } from "./chat-audio";

let app: { drobelApiEnabled: boolean; selectedSttProvider: { provider: string; variables: Record<string, string> } };
vi.mock("@/settings/app-context", () => ({ useApp: () => app }));

afterEach(cleanup);

describe("the composer's microphone", () => {
  it.each([
    ["a speech provider", { drobelApiEnabled: false, selectedSttProvider: { provider: "stt", variables: {} } }],
    ["the hosted service", { drobelApiEnabled: true, selectedSttProvider: { provider: "", variables: {} } }],
  ])("starts and stops the recorder with %s", (_, context) => {
    app = context;
    const setIsRecording = vi.fn();
    const { rerender } = render(<ChatAudio micOpen={false} setMicOpen={vi.fn()} isRecording={false} setIsRecording={setIsRecording} />);
    fireEvent.click(screen.getByRole("button", { name: "Voice input" }));
    expect(setIsRecording).toHaveBeenCalledWith(true);
    rerender(<ChatAudio micOpen={false} setMicOpen={vi.fn()} isRecording setIsRecording={setIsRecording} />);
    fireEvent.click(screen.getByRole("button", { name: "Recording..." }));
    expect(setIsRecording).toHaveBeenLastCalledWith(false);
  });

  it("explains what is missing without a speech provider", () => {
    app = { drobelApiEnabled: false, selectedSttProvider: { provider: "", variables: {} } };
    const setIsRecording = vi.fn();
    const setMicOpen = vi.fn();
    const { rerender } = render(<ChatAudio micOpen={false} setMicOpen={setMicOpen} isRecording={false} setIsRecording={setIsRecording} />);
    fireEvent.click(screen.getByRole("button", { name: "Voice input" }));
    expect(setMicOpen).toHaveBeenCalledWith(true);
    expect(setIsRecording).not.toHaveBeenCalled();
    rerender(<ChatAudio micOpen setMicOpen={setMicOpen} isRecording={false} setIsRecording={setIsRecording} />);
    expect(screen.getByText("Speech Provider Required")).toBeTruthy();
    expect(screen.getByText("Configure a speech provider in settings to enable voice input.")).toBeTruthy();
  });
});

import { lazy, Suspense, type ReactNode } from "react";
import { BrowserRouter, Route, Routes } from "react-router";

// Each window loads only what its own path shows: the bar never loads the dashboard's pages and
// the dashboard never loads the bar's chat. Both windows stay resident all day, so this is their
// memory.
const OverlayBar = lazy(() => import("@/overlay/app").then((m) => ({ default: m.App })));
const DashboardLayout = lazy(() => import("./layout/dashboard-layout").then((m) => ({ default: m.DashboardLayout })));
const DashboardHome = lazy(() => import("./pages/dashboard-home").then((m) => ({ default: m.DashboardHome })));
const AppSettings = lazy(() => import("./pages/settings/app-settings").then((m) => ({ default: m.AppSettings })));
const ScreenshotSettings = lazy(() => import("./pages/screenshot/settings").then((m) => ({ default: m.Settings })));
const Responses = lazy(() => import("@/ai/pages/responses").then((m) => ({ default: m.Responses })));
const Chats = lazy(() => import("@/chat/history-page").then((m) => ({ default: m.Dashboard })));
const ConversationPage = lazy(() =>
  Promise.all([import("@/chat/conversation/conversation-page"), import("@/audio/recorder/recorder-voice-input")]).then(
    ([page, voice]) => ({ default: () => <page.View voiceInput={voice.recorderVoiceInput} /> }),
  ),
);
const Shortcuts = lazy(() => import("@/overlay/shortcut-manager").then((m) => ({ default: m.Shortcuts })));
const Audio = lazy(() => import("@/audio/audio-page").then((m) => ({ default: m.Audio })));
const SystemPrompts = lazy(() => import("@/chat/prompts/system-prompts-page").then((m) => ({ default: m.SystemPrompts })));
const DevSpace = lazy(() => import("@/ai/pages/dev-space/dev-space").then((m) => ({ default: m.DevSpace })));

// A page loads inside the frame, which stays on screen meanwhile.
function page(element: ReactNode) {
  return <Suspense fallback={null}>{element}</Suspense>;
}

// Paths match exactly; any other path renders nothing.
export function AppRoutes() {
  return (
    <BrowserRouter>
      <Suspense fallback={null}>
        <Routes>
          <Route path="/" element={<OverlayBar />} />
          <Route element={<DashboardLayout />}>
            <Route path="/dashboard" element={page(<DashboardHome />)} />
            <Route path="/chats" element={page(<Chats />)} />
            <Route path="/system-prompts" element={page(<SystemPrompts />)} />
            <Route path="/chats/view/:conversationId" element={page(<ConversationPage />)} />
            <Route path="/shortcuts" element={page(<Shortcuts />)} />
            <Route path="/screenshot" element={page(<ScreenshotSettings />)} />
            <Route path="/settings" element={page(<AppSettings />)} />
            <Route path="/audio" element={page(<Audio />)} />
            <Route path="/responses" element={page(<Responses />)} />
            <Route path="/dev-space" element={page(<DevSpace />)} />
          </Route>
          <Route path="*" element={null} />
        </Routes>
      </Suspense>
    </BrowserRouter>
  );
}

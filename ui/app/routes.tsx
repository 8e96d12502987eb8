import { lazy, Suspense, type ComponentType, type ReactNode } from "react";
import { BrowserRouter, Route, Routes } from "react-router";

// The pages of the route table. Each window's entry hands in, already loaded, the pages it opens
// at, so they come with the window's first load; every other page loads when it is first shown.
// The bar never loads the dashboard's pages and the dashboard never loads the bar's chat: both
// windows stay resident all day, so this is their memory.
export interface RoutePages {
  OverlayBar: ComponentType;
  DashboardLayout: ComponentType;
  DashboardHome: ComponentType;
  AppSettings: ComponentType;
  ScreenshotSettings: ComponentType;
  Responses: ComponentType;
  Chats: ComponentType;
  ConversationPage: ComponentType;
  Shortcuts: ComponentType;
  Audio: ComponentType;
  SystemPrompts: ComponentType;
  DevSpace: ComponentType;
}

export const LAZY_PAGES: RoutePages = {
  OverlayBar: lazy(() => import("@/overlay/app").then((m) => ({ default: m.App }))),
  DashboardLayout: lazy(() => import("./layout/dashboard-layout").then((m) => ({ default: m.DashboardLayout }))),
  DashboardHome: lazy(() => import("./pages/dashboard-home").then((m) => ({ default: m.DashboardHome }))),
  AppSettings: lazy(() => import("./pages/settings/app-settings").then((m) => ({ default: m.AppSettings }))),
  ScreenshotSettings: lazy(() => import("./pages/screenshot/settings").then((m) => ({ default: m.Settings }))),
  Responses: lazy(() => import("@/ai/pages/responses").then((m) => ({ default: m.Responses }))),
  Chats: lazy(() => import("@/chat/history-page").then((m) => ({ default: m.Dashboard }))),
  ConversationPage: lazy(() =>
    Promise.all([import("@/chat/conversation/conversation-page"), import("@/audio/recorder/recorder-voice-input")]).then(([page, voice]) => ({
      default: () => <page.View voiceInput={voice.recorderVoiceInput} />,
    })),
  ),
  Shortcuts: lazy(() => import("@/overlay/shortcut-manager").then((m) => ({ default: m.Shortcuts }))),
  Audio: lazy(() => import("@/audio/audio-page").then((m) => ({ default: m.Audio }))),
  SystemPrompts: lazy(() => import("@/chat/prompts/system-prompts-page").then((m) => ({ default: m.SystemPrompts }))),
  DevSpace: lazy(() => import("@/ai/pages/dev-space/dev-space").then((m) => ({ default: m.DevSpace }))),
};

// A page loads inside the frame, which stays on screen meanwhile.
function page(element: ReactNode) {
  return <Suspense fallback={null}>{element}</Suspense>;
}

// Paths match exactly; any other path renders nothing.
export function AppRoutes({ pages = LAZY_PAGES }: { pages?: RoutePages }) {
  const p = pages;
  return (
    <BrowserRouter>
      <Suspense fallback={null}>
        <Routes>
          <Route path="/" element={<p.OverlayBar />} />
          <Route element={<p.DashboardLayout />}>
            <Route path="/dashboard" element={page(<p.DashboardHome />)} />
            <Route path="/chats" element={page(<p.Chats />)} />
            <Route path="/system-prompts" element={page(<p.SystemPrompts />)} />
            <Route path="/chats/view/:conversationId" element={page(<p.ConversationPage />)} />
            <Route path="/shortcuts" element={page(<p.Shortcuts />)} />
            <Route path="/screenshot" element={page(<p.ScreenshotSettings />)} />
            <Route path="/settings" element={page(<p.AppSettings />)} />
            <Route path="/audio" element={page(<p.Audio />)} />
            <Route path="/responses" element={page(<p.Responses />)} />
            <Route path="/dev-space" element={page(<p.DevSpace />)} />
          </Route>
          <Route path="*" element={null} />
        </Routes>
      </Suspense>
    </BrowserRouter>
  );
}

import { BrowserRouter, Route, Routes } from "react-router";
import { DashboardLayout } from "./layout/dashboard-layout";
import { DashboardHome } from "./pages/dashboard-home";
import { AppSettings } from "./pages/settings/app-settings";
import { ComingLater } from "./pages/coming-later";
import { App as OverlayBar } from "@/overlay/app";
import { Responses } from "@/ai/pages/responses";
import { DevSpace } from "@/ai/pages/dev-space/dev-space";

// Paths match exactly; any other path renders nothing. Pages of features still to come show a
// plain notice inside the dashboard frame.
export function AppRoutes() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/" element={<OverlayBar />} />
        <Route element={<DashboardLayout />}>
          <Route path="/dashboard" element={<DashboardHome />} />
          <Route path="/chats" element={<ComingLater title="Chats" />} />
          <Route path="/system-prompts" element={<ComingLater title="System prompts" />} />
          <Route path="/chats/view/:conversationId" element={<ComingLater title="Conversation" />} />
          <Route path="/shortcuts" element={<ComingLater title="Shortcuts" />} />
          <Route path="/screenshot" element={<ComingLater title="Screenshot" />} />
          <Route path="/settings" element={<AppSettings />} />
          <Route path="/audio" element={<ComingLater title="Audio" />} />
          <Route path="/responses" element={<Responses />} />
          <Route path="/dev-space" element={<DevSpace />} />
        </Route>
        <Route path="*" element={null} />
      </Routes>
    </BrowserRouter>
  );
}

// The entry of dashboard.html, the page of every dashboard route: the frame and the page the
// dashboard window opens at come with the page.
import { Dashboard } from "@/chat/history-page";
import { DashboardLayout } from "./layout/dashboard-layout";
import { startWindow } from "./start-window";

startWindow({ DashboardLayout, Chats: Dashboard });

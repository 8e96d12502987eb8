import { Outlet } from "react-router";
import { ErrorBoundary } from "react-error-boundary";
import { ErrorLayout } from "@/kit/layouts/error-layout";
import { Sidebar } from "./sidebar";

// A page that fails to render replaces the whole dashboard until the window reloads; the fixed
// reset key means nothing resets it on its own.
const RESET_KEYS = ["dashboard-error"];

export function DashboardLayout() {
  return (
    <ErrorBoundary FallbackComponent={() => <ErrorLayout />} resetKeys={RESET_KEYS} onReset={() => console.log("Reset")}>
      <div className="bg-background text-foreground relative flex h-full w-full">
        <div data-drag-region="" data-testid="drag-strip" className="absolute inset-x-0 top-0 z-50 h-10" />
        <Sidebar />
        <main className="min-w-0 flex-1 pt-10">
          <Outlet />
        </main>
      </div>
    </ErrorBoundary>
  );
}

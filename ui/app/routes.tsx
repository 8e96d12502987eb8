import { BrowserRouter, Route, Routes } from "react-router";

// The bar and the dashboard; their pages arrive with the subsystems that own them.
export function AppRoutes() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/" element={<div className="bar-placeholder">Zorvek</div>} />
        <Route path="/chats" element={<main className="dashboard-placeholder">Conversations</main>} />
      </Routes>
    </BrowserRouter>
  );
}

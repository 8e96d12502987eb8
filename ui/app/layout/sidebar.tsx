import { Link, useLocation, useNavigate } from "react-router";
import { Button } from "@/kit/button";
import { Badge } from "@/kit/badge";
import { cn } from "@/kit/cn";
import { ZorvekLogo } from "@/kit/zorvek-logo";
import { openExternal } from "@/shell/open-external";
import { isMenuItemActive, useMenuItems } from "./menu-items";

export function Sidebar() {
  const { menu, footerItems, footerLinks } = useMenuItems();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <aside data-slot="sidebar" className="bg-sidebar text-sidebar-foreground flex h-full w-56 shrink-0 flex-col gap-4 border-r px-3 pt-10 pb-3">
      <Link to="/dashboard" aria-label="ZORVEK dashboard" className="px-2 pt-2">
        <ZorvekLogo />
      </Link>
      <nav className="flex flex-1 flex-col gap-1" aria-label="Dashboard pages">
        {menu.map((item) => {
          const active = isMenuItemActive(item, pathname);
          return (
            <Button
              key={item.path}
              variant="ghost"
              aria-current={active ? "page" : undefined}
              data-active={active || undefined}
              className={cn("justify-start", active && "bg-sidebar-accent text-sidebar-accent-foreground font-semibold")}
              onClick={() => navigate(item.path)}
            >
              <item.icon />
              <span className="flex-1 text-left">{item.label}</span>
              {item.count !== undefined && <Badge variant="secondary">{item.count}</Badge>}
            </Button>
          );
        })}
      </nav>
      <div className="flex gap-2 px-1">
        {footerLinks.map((link) => (
          <Button
            key={link.url}
            variant="outline"
            size="icon"
            className="size-8"
            title={link.title}
            aria-label={link.title}
            onClick={() => openExternal(link.url)}
          >
            <link.icon />
          </Button>
        ))}
      </div>
      <div className="flex flex-col gap-1">
        {footerItems.map((item) => (
          <Button key={item.label} variant="ghost" className="justify-start" onClick={item.action}>
            <item.icon />
            {item.label}
          </Button>
        ))}
      </div>
    </aside>
  );
}

import {
  AppWindowIcon,
  AudioLinesIcon,
  CameraIcon,
  CodeIcon,
  FolderGit2Icon,
  GlobeIcon,
  KeyboardIcon,
  LayoutDashboardIcon,
  MessageSquareTextIcon,
  MessagesSquareIcon,
  PowerIcon,
  SlidersHorizontalIcon,
  type LucideIcon,
} from "lucide-react";
import { invoke } from "@/shell/bridge";

export interface MenuItem {
  label: string;
  path: string;
  icon: LucideIcon;
  count?: number;
}

export interface FooterItem {
  label: string;
  icon: LucideIcon;
  action: () => void;
}

export interface FooterLink {
  title: string;
  url: string;
  icon: LucideIcon;
}

const MENU: MenuItem[] = [
  { label: "Dashboard", path: "/dashboard", icon: LayoutDashboardIcon },
  { label: "Chats", path: "/chats", icon: MessagesSquareIcon },
  { label: "System prompts", path: "/system-prompts", icon: MessageSquareTextIcon },
  { label: "App Settings", path: "/settings", icon: AppWindowIcon },
  { label: "Responses", path: "/responses", icon: SlidersHorizontalIcon },
  { label: "Screenshot", path: "/screenshot", icon: CameraIcon },
  { label: "Audio", path: "/audio", icon: AudioLinesIcon },
  { label: "Shortcuts", path: "/shortcuts", icon: KeyboardIcon },
  { label: "Dev space", path: "/dev-space", icon: CodeIcon },
];

const FOOTER_LINKS: FooterLink[] = [
  { title: "Website", url: "https://zorvek.app", icon: GlobeIcon },
  { title: "Source code", url: "https://github.com/zorvek/zorvek", icon: FolderGit2Icon },
];

export function useMenuItems(): { menu: MenuItem[]; footerItems: FooterItem[]; footerLinks: FooterLink[] } {
  const footerItems: FooterItem[] = [
    {
      label: "Quit",
      icon: PowerIcon,
      // A failed quit leaves the program running; there is nothing useful to show.
      action: () => void invoke("exit_app").catch(() => {}),
    },
  ];
  return { menu: MENU, footerItems, footerLinks: FOOTER_LINKS };
}

/** An entry is current when the path contains its path, so "/chats/view/<id>" lights "Chats". */
export function isMenuItemActive(item: MenuItem, pathname: string): boolean {
  return pathname.includes(item.path);
}

// The frame's line icons: 24-unit paths drawn in the current text colour.
import { LineIcon } from "./LineIcon";

const PATHS: Record<string, string> = {
  chats: "M4 5h16v11H9l-5 4z",
  account: "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zm-7 8a7 7 0 0 1 14 0",
  channels: "M4 10v4l11 5V5zm11 2h5",
  library: "M5 4h4v16H5zm6 0h4v16h-4zm5.5 1 3.5 1-4 14-3.5-1",
  workspaces: "M4 4h7v7H4zm9 0h7v7h-7zM4 13h7v7H4zm9 0h7v7h-7z",
  files: "M6 3h8l4 4v14H6zm8 0v4h4",
  tasks: "M5 6h2m3 0h9M5 12h2m3 0h9M5 18h2m3 0h9",
  meetings: "M3 7h12v10H3zm12 4 6-4v10l-6-4",
  calendar: "M4 6h16v14H4zm0 4h16M8 3v5m8-5v5",
  teams: "M9 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zm-6 8a6 6 0 0 1 12 0m2-8a3 3 0 1 0 0-6m4 14a6 6 0 0 0-4-5.6",
  activity: "M3 12h4l3-7 4 14 3-7h4",
  admin: "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z",
  palette: "M10 4a6 6 0 1 0 0 12 6 6 0 0 0 0-12zm4.5 10.5L20 20",
  notifications: "M6 16V10a6 6 0 0 1 12 0v6l2 2H4zm4 4h4",
  themeLight: "M12 7a5 5 0 1 0 0 10 5 5 0 0 0 0-10zm0-4v2m0 14v2M3 12h2m14 0h2",
  themeDark: "M20 14A8 8 0 0 1 10 4a8 8 0 1 0 10 10z",
  density: "M4 6h16M4 10h16M4 14h16M4 18h16",
  focus: "M4 9V4h5m6 0h5v5m0 6v5h-5m-6 0H4v-5",
  settings: "M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6zm0-6v3m0 12v3M3 12h3m12 0h3M5.6 5.6l2.1 2.1m8.6 8.6 2.1 2.1m0-12.8-2.1 2.1m-8.6 8.6-2.1 2.1",
  help: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zm-2.5-12a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6V14m0 3v.5",
  close: "M6 6l12 12M18 6 6 18",
};

export function Icon({ name }: { name: string }) {
  return <LineIcon d={PATHS[name] ?? PATHS.workspaces} size={20} />;
}

export function BrandMark({ className = "brand-mark" }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 42 42" aria-hidden="true" focusable="false">
      <rect width="42" height="42" rx="12" className="brand-mark__tile" />
      <path d="M12 14h18M21 14v16" className="brand-mark__letter" />
    </svg>
  );
}

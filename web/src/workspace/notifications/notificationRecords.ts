import type { QuietHours } from "./quietHours";

export interface WorkspaceNotificationItem {
  notificationId: string;
  kind: string;
  title: string;
  body: string;
  createdAtUtc: string;
  readAtUtc: string | null;
  deepLink: string;
  deliverySuppressed?: boolean;
}

export interface InboxPage {
  items: WorkspaceNotificationItem[];
  nextCursor: string | null;
  unreadCount: number;
}

export interface NotificationPreference {
  pushEnabled: boolean;
  emailEnabled: boolean;
  desktopEnabled: boolean;
  mentionsOnly: boolean;
  mutedUntilUtc: string | null;
  quietHours: QuietHours | null;
  version: number;
  [other: string]: unknown;
}

// Joins pages: each id keeps its first position and takes its latest record.
export function mergeNotifications(lists: WorkspaceNotificationItem[][]): WorkspaceNotificationItem[] {
  const byId = new Map<string, WorkspaceNotificationItem>();
  for (const list of lists) for (const item of list) byId.set(item.notificationId, item);
  return [...byId.values()];
}

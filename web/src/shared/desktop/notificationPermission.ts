import { invokeCommand } from "../bridge";

export type NotificationPermissionStatus = "granted" | "denied" | "default" | "unsupported";

const STATUSES: readonly string[] = ["granted", "denied", "default", "unsupported"];

function browserNotifications(): typeof Notification | null {
  return typeof window !== "undefined" && typeof window.Notification === "function" ? window.Notification : null;
}

// Reads the system permission; with `request` the user is asked when nothing is decided yet.
export async function readNotificationPermission(
  native: boolean,
  request = false,
): Promise<NotificationPermissionStatus> {
  if (native) {
    const answer = await invokeCommand<unknown>("tavelo_notification_permission", { request });
    if (typeof answer !== "string" || !STATUSES.includes(answer)) {
      throw new Error("Unknown native notification permission status.");
    }
    return answer as NotificationPermissionStatus;
  }
  const browser = browserNotifications();
  if (!browser) return "unsupported";
  return request ? await browser.requestPermission() : browser.permission;
}

export async function isNotificationPermissionGranted(): Promise<boolean> {
  return (await readNotificationPermission(true, false)) === "granted";
}

export async function sendTestNotification(native: boolean, title: string, body: string): Promise<void> {
  if (native) {
    await invokeCommand("tavelo_notification_test", { title, body });
    return;
  }
  const browser = browserNotifications();
  if (!browser || browser.permission !== "granted") throw new Error("Notifications are not permitted.");
  new browser(title, { body });
}

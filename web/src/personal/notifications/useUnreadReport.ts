import { useEffect, useRef } from "react";

import type { PersonalNotification } from "./notificationModel";

// Tells the root the unread count whenever it changes.
export function useUnreadReport(items: PersonalNotification[], onUnreadCountChange: (count: number) => void): void {
  const report = useRef(onUnreadCountChange);
  report.current = onUnreadCountChange;
  const unread = items.filter((item) => !item.isRead).length;
  useEffect(() => {
    report.current(unread);
  }, [unread]);
}

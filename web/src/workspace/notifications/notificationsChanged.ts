// The window event that tells notification readers of one workspace to read again.
export const NOTIFICATIONS_CHANGED_EVENT = "tavelo:workspace-notifications-changed";

export function dispatchNotificationsChanged(workspaceId: string) {
  window.dispatchEvent(new CustomEvent(NOTIFICATIONS_CHANGED_EVENT, { detail: { workspaceId } }));
}

export function subscribeNotificationsChanged(workspaceId: string, callback: () => void): () => void {
  const listener = (event: Event) => {
    if ((event as CustomEvent<{ workspaceId?: unknown }>).detail?.workspaceId === workspaceId) callback();
  };
  window.addEventListener(NOTIFICATIONS_CHANGED_EVENT, listener);
  return () => window.removeEventListener(NOTIFICATIONS_CHANGED_EVENT, listener);
}

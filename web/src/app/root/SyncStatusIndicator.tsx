import type { SyncStatusLabel, SyncStatusStore } from "../../shared/syncStatus";
import { useSyncStatus } from "./useSyncStatus";

export function SyncStatusView({ status }: { status: SyncStatusLabel }) {
  return (
    <div className="app-titlebar__status" role="status" aria-live="polite" data-sync-tone={status.tone} title={status.label}>
      <span className="sync-dot" aria-hidden="true" />
      <span className="app-titlebar__status-label">{status.label}</span>
    </div>
  );
}

// Subscribed here rather than in the root, so that a request starting or ending re-renders the
// status alone and not every screen.
export function LiveSyncStatus({ store }: { store?: SyncStatusStore }) {
  return <SyncStatusView status={useSyncStatus(store)} />;
}

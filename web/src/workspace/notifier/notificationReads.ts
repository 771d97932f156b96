// The notifier's reads of every workspace's notifications, through the native command that
// exchanges its own short session per call. All workspaces share one limiter of 4 reads.
import { invokeCommand } from "../../shared/bridge";
import { WORKSPACE_API_BASE_URL } from "../../shared/settings";

export const READ_COMMAND = "tavelo_workspace_notification_read";
export const MAX_READS = 4;
export const SCOPE_CLOSED = "Notification scope closed.";
export const READ_ONLY = "Notification access is read-only and workspace scoped.";
export const INVALID_QUERY = "Invalid notification query.";
export const UNSUPPORTED_QUERY = "Unsupported notification query.";
export const MEMBERSHIP_UNAVAILABLE = "Workspace membership is unavailable.";
export const MEMBERSHIP_CHANGED = "Workspace membership changed.";

export type NotificationRead =
  | { kind: "context" }
  | { kind: "inbox"; cursor: string | null }
  | { kind: "preference" }
  | { kind: "conversationPreference"; conversationId: string };

export type NotificationRequest = (method: string, path: string) => Promise<unknown>;

const scopeClosed = () => new DOMException(SCOPE_CLOSED, "AbortError");

export type ReadLimiter = <T>(task: () => Promise<T>, signal?: AbortSignal) => Promise<T>;

// Runs at most `limit` tasks at once; the rest wait in order. An abort rejects at once and
// drops a waiting task; a running one keeps its slot until it really ends.
export function createReadLimiter(limit = MAX_READS): ReadLimiter {
  let running = 0;
  const waiting: (() => void)[] = [];
  const next = () => {
    running -= 1;
    waiting.shift()?.();
  };
  return <T>(task: () => Promise<T>, signal?: AbortSignal) =>
    new Promise<T>((resolve, reject) => {
      if (signal?.aborted) {
        reject(scopeClosed());
        return;
      }
      const onAbort = () => {
        const index = waiting.indexOf(start);
        if (index >= 0) waiting.splice(index, 1);
        reject(scopeClosed());
      };
      function start() {
        running += 1;
        let result: Promise<T>;
        try {
          result = task();
        } catch (failure) {
          result = Promise.reject(failure);
        }
        result.then(resolve, reject).finally(() => {
          signal?.removeEventListener("abort", onAbort);
          next();
        });
      }
      signal?.addEventListener("abort", onAbort, { once: true });
      if (running < limit) start();
      else waiting.push(start);
    });
}

export const notificationReadLimiter = createReadLimiter();

const ID_RULE = /^[A-Za-z0-9_-]+$/;

// Whether a conversation id can be named in a notification read at all.
export const isReadableConversationId = (id: string) => ID_RULE.test(id);

// Maps a Workspace API notification call onto the native read it stands for.
export function notificationReadFor(workspaceId: string, method: string, path: string, origin = WORKSPACE_API_BASE_URL): NotificationRead {
  const base = `/api/workspaces/v1/${encodeURIComponent(workspaceId)}/notifications`;
  let url: URL;
  try {
    url = new URL(path, origin);
  } catch {
    throw new Error(READ_ONLY);
  }
  if (method !== "GET" || url.origin !== new URL(origin).origin || path.includes("#") || !url.pathname.startsWith(base)) {
    throw new Error(READ_ONLY);
  }
  const rest = url.pathname.slice(base.length);
  const query = url.searchParams;
  if (rest === "") {
    const keys = [...query.keys()];
    if (keys.every((key) => key === "limit" || key === "cursor") && query.getAll("cursor").length <= 1) {
      return { kind: "inbox", cursor: query.get("cursor") };
    }
    throw new Error(INVALID_QUERY);
  }
  if (url.search !== "") throw new Error(INVALID_QUERY);
  if (rest === "/preference") return { kind: "preference" };
  const conversation = /^\/conversations\/([^/]+)\/preference$/.exec(rest);
  if (conversation && ID_RULE.test(conversation[1])) return { kind: "conversationPreference", conversationId: conversation[1] };
  throw new Error(UNSUPPORTED_QUERY);
}

interface ReadResult {
  membershipId?: unknown;
  value?: unknown;
}

export async function readNotificationMembership(
  workspaceId: string,
  userId: string,
  signal?: AbortSignal,
  limiter: ReadLimiter = notificationReadLimiter,
): Promise<string> {
  const result = await limiter(
    () =>
      invokeCommand<ReadResult>(READ_COMMAND, {
        workspaceId,
        expectedUserId: userId,
        expectedMembershipId: null,
        read: { kind: "context" },
      }),
    signal,
  );
  const membershipId = result?.membershipId;
  if (typeof membershipId !== "string" || membershipId === "") throw new Error(MEMBERSHIP_UNAVAILABLE);
  return membershipId;
}

export function notificationRequestFor(
  workspaceId: string,
  userId: string,
  membershipId: string,
  signal?: AbortSignal,
  limiter: ReadLimiter = notificationReadLimiter,
): NotificationRequest {
  return async (method, path) => {
    const read = notificationReadFor(workspaceId, method, path);
    const result = await limiter(
      () =>
        invokeCommand<ReadResult>(READ_COMMAND, {
          workspaceId,
          expectedUserId: userId,
          expectedMembershipId: membershipId,
          read,
        }),
      signal,
    );
    if (result?.membershipId !== membershipId) throw new Error(MEMBERSHIP_CHANGED);
    return result.value;
  };
}

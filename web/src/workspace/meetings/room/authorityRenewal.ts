import { MeetingOperationCancelledError, isCancelled } from "./meetingErrors";
import type { MeetingJoinAuthority, RenewedAuthorityCallback } from "./meetingRoomTypes";
import { isBag, text } from "./sdkEvents";

export const RENEW_AHEAD_MS = 60_000;
export const RENEW_RETRY_MAX_MS = 5_000;
export const REAUTHORIZATION_CONTRACT = "gateway-media-reauthorization-v1";

// The instant an expiry names, cut to whole seconds; NaN when it names none.
export function wholeSecond(iso: string): number {
  const ms = Date.parse(iso);
  return Number.isFinite(ms) ? Math.floor(ms / 1000) * 1000 : Number.NaN;
}

// Hands the live media session a renewed authority; the media server must confirm the room
// and the expiry to the second.
export async function reauthorizeMeeting(meeting: unknown, authority: MeetingJoinAuthority): Promise<void> {
  const call = isBag(meeting) ? meeting : {};
  const publisher = isBag(call.pvcCall) ? call.pvcCall : call;
  const request = publisher._request;
  if (typeof request !== "function") throw new Error("Die Meeting-Verbindung unterstützt keine sichere Erneuerung.");
  const reply: unknown = await request.call(publisher, "JWT", { token: authority.token });
  const fields = isBag(reply) ? reply : {};
  const expiry = wholeSecond(text(fields.expiresAtUtc));
  if (
    text(fields.contract) !== REAUTHORIZATION_CONTRACT ||
    text(fields.roomId) !== authority.roomId ||
    !(expiry === wholeSecond(authority.expiresAtUtc))
  ) {
    throw new Error("Der Medienserver hat die erneuerte Meeting-Berechtigung nicht bestätigt.");
  }
}

export interface RenewalHost {
  renew(callback: RenewedAuthorityCallback): Promise<unknown>;
  // The joined meeting, if any, which must take the new authority first.
  joinedMeeting(): unknown;
  adopt(next: MeetingJoinAuthority): void;
  expired(): void;
}

// Renews the authority a minute before it expires, retrying until the deadline; at the
// deadline the room gives up. One timer per authority expiry.
export function startRenewalTimer(expiresAtUtc: string, host: RenewalHost): () => void {
  const deadline = wholeSecond(expiresAtUtc);
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let expiryTimer: ReturnType<typeof setTimeout> | null = null;
  if (!Number.isFinite(deadline)) return () => {};

  const passed = () => stopped || Date.now() >= deadline;
  const callback: RenewedAuthorityCallback = async (next) => {
    if (passed()) throw new MeetingOperationCancelledError();
    const meeting = host.joinedMeeting();
    if (meeting) {
      await reauthorizeMeeting(meeting, next);
      if (passed()) throw new MeetingOperationCancelledError();
    }
    host.adopt(next);
  };
  const attempt = async () => {
    timer = null;
    if (passed()) return;
    try {
      await host.renew(callback);
    } catch (error) {
      if (stopped || (isCancelled(error) && passed())) return;
      const remaining = deadline - Date.now();
      if (remaining > 0) timer = setTimeout(() => void attempt(), Math.min(remaining, RENEW_RETRY_MAX_MS));
    }
  };

  expiryTimer = setTimeout(() => {
    if (!stopped) host.expired();
  }, Math.max(0, deadline - Date.now()));
  timer = setTimeout(() => void attempt(), Math.max(0, deadline - RENEW_AHEAD_MS - Date.now()));
  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    if (expiryTimer !== null) clearTimeout(expiryTimer);
  };
}

import { text, timestampOf } from "../../shared/personalApi/fields";
import type { JsonObject } from "./callRecords";

export const REFRESH_CONTRACT = "call-control-auth-refresh-v1";

export interface LeaseIdentity {
  callId: string;
  roomId: string;
  participantId: string;
  participantType: string;
}

export interface CallControlTokenLeaseOptions {
  token: string;
  identity: LeaseIdentity;
  // POSTs /v1/call-control/auth/refresh with the given bearer and body.
  refresh: (bearer: string, body: { callId: string }) => Promise<JsonObject>;
  onToken: (token: string) => void;
  onExpired: () => void;
  renewalMarginMs?: number;
  minimumRenewalDelayMs?: number;
  retryDelayMs?: number;
}

// The `exp` claim of a JWT in milliseconds, or null when the payload cannot be read.
export function jwtExpiry(token: string): number | null {
  const payload = token.split(".")[1];
  if (!payload) return null;
  try {
    const base64 = payload.replace(/-/g, "+").replace(/_/g, "/").padEnd(Math.ceil(payload.length / 4) * 4, "=");
    const claims: unknown = JSON.parse(atob(base64));
    const exp = (claims as { exp?: unknown }).exp;
    return typeof exp === "number" && Number.isFinite(exp) ? exp * 1000 : null;
  } catch {
    return null;
  }
}

const atLeastOneSecond = (value: number | undefined, fallback: number) => Math.max(1_000, value ?? fallback);

// Keeps the call-control bearer fresh: renews ahead of expiry, one renewal at a time, and
// accepts only a renewal for the same call and participant.
export class CallControlTokenLease {
  private token: string;
  private expiresAt: number | null;
  private refreshAfter = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private renewal: Promise<string> | null = null;
  private disposed = false;
  private expired = false;
  private readonly margin: number;
  private readonly minimumDelay: number;
  private readonly retryDelay: number;

  constructor(private readonly options: CallControlTokenLeaseOptions) {
    const token = options.token.trim();
    if (token === "") throw new Error("Call-control token lease requires an initial token.");
    this.token = token;
    this.expiresAt = jwtExpiry(token);
    this.margin = atLeastOneSecond(options.renewalMarginMs, 60_000);
    this.minimumDelay = atLeastOneSecond(options.minimumRenewalDelayMs, 5_000);
    this.retryDelay = atLeastOneSecond(options.retryDelayMs, 5_000);
    this.schedule();
  }

  get currentToken(): string {
    return this.token;
  }

  getTokenValue(force = false): Promise<string> {
    if (this.disposed) return Promise.reject(new Error("Call-control token lease is disposed."));
    if (!force && this.expiresAt !== null && this.expiresAt - Date.now() > this.margin) {
      return Promise.resolve(this.token);
    }
    return this.renew();
  }

  dispose(): void {
    this.disposed = true;
    this.clearTimer();
    this.token = "";
  }

  private clearTimer() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private arm(delay: number) {
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.renew().catch(() => {});
    }, Math.max(1_000, delay));
  }

  private schedule() {
    if (this.disposed) return;
    if (this.expiresAt === null) {
      this.arm(this.minimumDelay);
      return;
    }
    const at = Math.min(Math.max(this.refreshAfter, this.expiresAt - this.margin), this.expiresAt - 1_000);
    this.arm(at - Date.now());
  }

  private renew(): Promise<string> {
    if (!this.renewal) {
      this.renewal = this.renewOnce().finally(() => {
        this.renewal = null;
      });
    }
    return this.renewal;
  }

  private async renewOnce(): Promise<string> {
    const identity = this.options.identity;
    try {
      const reply = await this.options.refresh(this.token, { callId: identity.callId });
      if (this.disposed) throw new Error("Call-control token lease is disposed.");
      const accepted = this.check(reply);
      this.token = accepted.token;
      this.expiresAt = accepted.expiresAt;
      this.refreshAfter = accepted.refreshAfter;
      this.expired = false;
      this.options.onToken(this.token);
      this.schedule();
      return this.token;
    } catch (failure) {
      if (!this.disposed) this.afterFailure();
      throw failure;
    }
  }

  private check(reply: JsonObject) {
    const tokenType = text(reply.tokenType).trim().toLowerCase();
    if (text(reply.contract).trim() !== REFRESH_CONTRACT || tokenType !== "bearer") {
      throw new Error("Call-control refresh returned an unsupported contract.");
    }
    const token = text(reply.token).trim();
    const expiresAt = timestampOf(reply.expiresAtUtc);
    if (token === "" || expiresAt === null) throw new Error("Call-control refresh returned an invalid token lease.");
    const identity = this.options.identity;
    const fields: [keyof LeaseIdentity, string, string][] = [
      ["callId", text(reply.callId).trim(), identity.callId.trim()],
      ["roomId", text(reply.roomId).trim(), identity.roomId.trim()],
      ["participantId", text(reply.participantId).trim(), identity.participantId.trim()],
      ["participantType", text(reply.participantType).trim().toLowerCase(), identity.participantType.trim().toLowerCase()],
    ];
    const mismatch = fields.find(([, got, wanted]) => got !== wanted);
    if (mismatch) throw new Error(`Call-control refresh identity mismatch for ${mismatch[0]}.`);
    return { token, expiresAt, refreshAfter: timestampOf(reply.refreshAfterUtc) ?? 0 };
  }

  private afterFailure() {
    const left = this.expiresAt === null ? 0 : this.expiresAt - Date.now();
    if (left <= 1_000) {
      this.clearTimer();
      if (!this.expired) {
        this.expired = true;
        this.options.onExpired();
      }
      return;
    }
    this.arm(Math.min(this.retryDelay, left - 1_000));
  }
}

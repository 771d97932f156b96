import { isObject, text, timestampOf } from "../../shared/personalApi/fields";
import type { JsonObject } from "./callRecords";

export interface MediaAuthority {
  token: string;
  callId: string;
  roomId: string;
  role: string;
  mediaSessionId: string;
  // null when the record has no array there.
  iceServers: unknown[] | null;
  mediaPermissions: unknown[] | null;
  expiresAtUtc: string;
  iceServersExpiresAtUtc: string;
}

export function readMediaAuthority(value: unknown): MediaAuthority {
  const record = isObject(value) ? value : {};
  return {
    token: text(record.token),
    callId: text(record.callId),
    roomId: text(record.roomId),
    role: text(record.role),
    mediaSessionId: text(record.mediaSessionId),
    iceServers: Array.isArray(record.iceServers) ? record.iceServers : null,
    mediaPermissions: Array.isArray(record.mediaPermissions) ? record.mediaPermissions : null,
    expiresAtUtc: text(record.expiresAtUtc),
    iceServersExpiresAtUtc: text(record.iceServersExpiresAtUtc),
  };
}

// `expiresAtUtc`, or the earlier ICE-server expiry when there is one; null when unreadable.
export function effectiveExpiry(authority: MediaAuthority): number | null {
  const token = timestampOf(authority.expiresAtUtc);
  if (token === null) return null;
  if (authority.iceServersExpiresAtUtc === "") return token;
  const ice = timestampOf(authority.iceServersExpiresAtUtc);
  return ice === null ? null : Math.min(token, ice);
}

export interface MediaTokenLeaseOptions {
  callId: string;
  roomId: string;
  role: string;
  // POSTs /v1/call-control/calls/{callId}/media-token.
  renew: () => Promise<JsonObject>;
  onToken: (authority: MediaAuthority) => void;
  onExpired: (message: string) => void;
  onRenewalFailed?: (failure: unknown) => void;
  renewalMarginMs?: number;
  minimumRenewalDelayMs?: number;
  retryDelayMs?: number;
}

export const MEDIA_AUTHORIZATION_EXPIRED = "Media authorization expired before it could be refreshed.";

const atLeastOneSecond = (value: number | undefined, fallback: number) => Math.max(1_000, value ?? fallback);

// The media token of one call: checked against the call, renewed ahead of its effective
// expiry, and dropped the moment it expires.
export class MediaTokenLease {
  private current: MediaAuthority | null = null;
  private expiresAt = 0;
  private disposed = false;
  private expired = false;
  private generation = 0;
  private renewal: Promise<string> | null = null;
  private expiryTimer: ReturnType<typeof setTimeout> | null = null;
  private renewalTimer: ReturnType<typeof setTimeout> | null = null;
  readonly headers: Record<string, string> = {};
  private readonly margin: number;
  private readonly minimumDelay: number;
  private readonly retryDelay: number;

  constructor(private readonly options: MediaTokenLeaseOptions) {
    this.margin = atLeastOneSecond(options.renewalMarginMs, 60_000);
    this.minimumDelay = atLeastOneSecond(options.minimumRenewalDelayMs, 5_000);
    this.retryDelay = atLeastOneSecond(options.retryDelayMs, 5_000);
  }

  get token(): string {
    return this.current?.token ?? "";
  }

  accept(value: unknown): void {
    if (this.disposed) return;
    const authority = readMediaAuthority(value);
    if (authority.token.trim() === "") throw new Error("Media token endpoint returned an empty token.");
    const options = this.options;
    if (
      authority.callId !== options.callId ||
      authority.roomId !== options.roomId ||
      authority.role.toLowerCase() !== options.role.toLowerCase() ||
      authority.mediaSessionId.trim() === "" ||
      !Array.isArray(authority.iceServers) ||
      !Array.isArray(authority.mediaPermissions)
    ) {
      throw new Error("Media token identity does not match the active call participant.");
    }
    if (timestampOf(authority.expiresAtUtc) === null) {
      throw new Error("Media authorization returned an invalid token expiry.");
    }
    if (authority.iceServersExpiresAtUtc !== "" && timestampOf(authority.iceServersExpiresAtUtc) === null) {
      throw new Error("Media authorization returned an invalid ICE-server expiry.");
    }
    const expiresAt = effectiveExpiry(authority) ?? 0;
    if (expiresAt <= Date.now()) throw new Error("Media token endpoint returned an invalid or expired token.");
    this.current = authority;
    this.expiresAt = expiresAt;
    this.headers.Authorization = `Bearer ${authority.token}`;
    options.onToken(authority);
    this.armExpiry();
    this.armRenewal(Math.max(this.minimumDelay, expiresAt - Date.now() - this.margin));
  }

  getToken(force = false): Promise<string> {
    if (this.disposed) return Promise.reject(new Error("Media token lease is disposed."));
    if (this.expired) return Promise.reject(new Error("Media token lease is expired."));
    if (!force && this.current && this.expiresAt - Date.now() > this.margin) return Promise.resolve(this.current.token);
    if (!this.renewal) {
      this.renewal = this.renewOnce().finally(() => {
        this.renewal = null;
      });
    }
    return this.renewal;
  }

  dispose(): void {
    this.disposed = true;
    this.generation += 1;
    this.stopTimers();
    this.drop();
  }

  private drop() {
    this.current = null;
    delete this.headers.Authorization;
  }

  private stopTimers() {
    if (this.expiryTimer !== null) clearTimeout(this.expiryTimer);
    if (this.renewalTimer !== null) clearTimeout(this.renewalTimer);
    this.expiryTimer = null;
    this.renewalTimer = null;
  }

  private armExpiry() {
    if (this.expiryTimer !== null) clearTimeout(this.expiryTimer);
    const token = this.current?.token;
    this.expiryTimer = setTimeout(() => {
      this.expiryTimer = null;
      if (!this.current || this.current.token !== token) return;
      if (Date.now() < this.expiresAt) {
        this.armExpiry();
        return;
      }
      this.expire();
    }, Math.max(1, this.expiresAt - Date.now()));
  }

  private expire() {
    this.expired = true;
    this.stopTimers();
    this.drop();
    this.options.onExpired(MEDIA_AUTHORIZATION_EXPIRED);
  }

  private armRenewal(delay: number) {
    if (this.renewalTimer !== null) clearTimeout(this.renewalTimer);
    this.renewalTimer = setTimeout(() => {
      this.renewalTimer = null;
      this.getToken(true).catch(() => {});
    }, delay);
  }

  private async renewOnce(): Promise<string> {
    const generation = this.generation;
    try {
      const reply = await this.options.renew();
      if (this.disposed || this.expired || generation !== this.generation) {
        throw new Error("Media token lease expired while refreshing.");
      }
      this.accept(reply);
      return this.token;
    } catch (failure) {
      if (!this.disposed && !this.expired && generation === this.generation) this.afterFailure(failure);
      throw failure;
    }
  }

  private afterFailure(failure: unknown) {
    this.options.onRenewalFailed?.(failure);
    if (!this.current) {
      this.armRenewal(this.retryDelay);
      return;
    }
    const left = this.expiresAt - Date.now();
    if (left <= 0) {
      this.expire();
      return;
    }
    this.armRenewal(Math.max(1, Math.min(this.retryDelay, left)));
  }
}

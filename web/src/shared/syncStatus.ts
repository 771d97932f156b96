// What the title bar shows about the proxied requests: one counter, success time and error per
// domain, plus the browser's online flag. Every change replaces the whole state.

export interface DomainSync {
  activeRequests: number;
  lastSuccessfulSyncAt?: number;
  lastError?: string;
}

export interface SyncState {
  online: boolean;
  domains: Record<string, DomainSync>;
}

export type SyncTone = "offline" | "syncing" | "partial" | "error" | "idle" | "synced";

export interface SyncStatusLabel {
  label: string;
  tone: SyncTone;
}

type Listener = (state: SyncState) => void;

export class SyncStatusStore {
  private state: SyncState;
  private readonly listeners = new Set<Listener>();

  constructor(online = typeof navigator === "undefined" ? true : navigator.onLine) {
    this.state = { online, domains: {} };
  }

  // Follows the window's online and offline events; returns the function that stops it.
  watchConnectivity(win: Window = window): () => void {
    const online = () => this.setOnline(true);
    const offline = () => this.setOnline(false);
    win.addEventListener("online", online);
    win.addEventListener("offline", offline);
    return () => {
      win.removeEventListener("online", online);
      win.removeEventListener("offline", offline);
    };
  }

  snapshot(): SyncState {
    return this.state;
  }

  domain(name: string): DomainSync {
    return this.state.domains[name] ?? { activeRequests: 0 };
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  setOnline(online: boolean): void {
    this.replace({ ...this.state, online });
  }

  begin(domain: string): void {
    const current = this.domain(domain);
    this.updateDomain(domain, { ...current, activeRequests: current.activeRequests + 1 });
  }

  succeed(domain: string, now = Date.now()): void {
    const current = this.domain(domain);
    this.updateDomain(domain, {
      activeRequests: Math.max(0, current.activeRequests - 1),
      lastSuccessfulSyncAt: now,
    });
  }

  fail(domain: string, error: string): void {
    const current = this.domain(domain);
    this.updateDomain(domain, {
      ...current,
      activeRequests: Math.max(0, current.activeRequests - 1),
      lastError: error,
    });
  }

  private updateDomain(name: string, value: DomainSync): void {
    this.replace({ ...this.state, domains: { ...this.state.domains, [name]: value } });
  }

  private replace(next: SyncState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener(next);
  }
}

// One store per page.
export const syncStatusStore = new SyncStatusStore();

// The domain a request path counts under; the query does not take part.
export function syncDomainOf(path: string): string {
  const bare = path.split("?", 1)[0];
  if (
    bare === "/api/mobile/messenger/conversations" ||
    bare.startsWith("/api/mobile/messenger/mutes/") ||
    bare.startsWith("/api/mobile/messenger/blacklist/") ||
    bare === "/api/mobile/messenger/reports" ||
    bare.endsWith("/archive") ||
    bare.startsWith("/api/mobile/directory/")
  ) {
    return "conversations";
  }
  if (bare.startsWith("/api/mobile/messenger/")) return "messages";
  if (bare.startsWith("/api/mobile/notifications")) return "notifications";
  if (bare.startsWith("/api/mobile/account")) return "account";
  if (bare.startsWith("/api/mobile/channels")) return "channels";
  if (bare.startsWith("/api/mobile/library")) return "library";
  if (bare.startsWith("/api/mobile/calls")) return "calls";
  return "other";
}

// Made once: the label is computed again whenever a request starts or ends.
const timeOfDayFormat = new Intl.DateTimeFormat("de-DE", { hour: "2-digit", minute: "2-digit" });

function timeOfDay(at: number): string {
  return timeOfDayFormat.format(at);
}

// The title-bar label; German in every language.
export function syncStatusLabel(state: SyncState): SyncStatusLabel {
  if (!state.online) return { label: "Offline", tone: "offline" };
  const domains = Object.values(state.domains);
  if (domains.some((d) => d.activeRequests > 0)) return { label: "Synchronisierung …", tone: "syncing" };
  if (domains.some((d) => d.lastError !== undefined)) {
    const someSucceeded = domains.some((d) => d.lastError === undefined && d.lastSuccessfulSyncAt !== undefined);
    return someSucceeded
      ? { label: "Teilweise synchronisiert", tone: "partial" }
      : { label: "Synchronisierungsfehler", tone: "error" };
  }
  const successes = domains.map((d) => d.lastSuccessfulSyncAt).filter((at): at is number => at !== undefined);
  if (successes.length === 0) return { label: "Noch nicht synchronisiert", tone: "idle" };
  return { label: `Synchronisiert · ${timeOfDay(Math.max(...successes))}`, tone: "synced" };
}

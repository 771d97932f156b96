// What the title bar shows about the proxied requests: one counter, success time and error per
// domain, plus the browser's online flag. Every change replaces the whole state.

export interface DomainSync {
  activeRequests: number;
  // Of those, the ones that have waited longer than the HTTP time-out: the service did not
  // answer, which shows as a failed sync although they still run.
  overdueRequests?: number;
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

// The native side's time-out for a whole request.
export const REQUEST_TIMEOUT_MS = 30_000;

// One started request, for ending it.
export interface SyncTicket {
  readonly domain: string;
}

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

  // Counts a request in; past the time-out it counts as overdue until it ends.
  begin(domain: string): SyncTicket {
    const current = this.domain(domain);
    this.updateDomain(domain, { ...current, activeRequests: current.activeRequests + 1 });
    const ticket: SyncTicket = { domain };
    this.overdueTimers.set(
      ticket,
      setTimeout(() => {
        this.overdueTimers.delete(ticket);
        this.overdue.add(ticket);
        const now = this.domain(domain);
        this.updateDomain(domain, { ...now, overdueRequests: (now.overdueRequests ?? 0) + 1 });
      }, REQUEST_TIMEOUT_MS),
    );
    return ticket;
  }

  // A success shows the service answers again: requests of the domain still waiting past the
  // time-out, for an answer that may never come, are done with; their late end changes nothing.
  succeed(domain: string, now = Date.now(), ticket?: SyncTicket): void {
    if (ticket && this.retired.delete(ticket)) return;
    const current = this.domain(domain);
    this.settle(ticket, current);
    let givenUp = 0;
    for (const waiting of [...this.overdue]) {
      if (waiting.domain !== domain) continue;
      this.overdue.delete(waiting);
      this.retired.add(waiting);
      givenUp += 1;
    }
    this.updateDomain(domain, {
      activeRequests: Math.max(0, current.activeRequests - 1 - givenUp),
      lastSuccessfulSyncAt: now,
    });
  }

  fail(domain: string, error: string, ticket?: SyncTicket): void {
    if (ticket && this.retired.delete(ticket)) return;
    const current = this.domain(domain);
    const overdue = this.settle(ticket, current);
    const { overdueRequests: _, ...rest } = current;
    this.updateDomain(domain, {
      ...rest,
      activeRequests: Math.max(0, current.activeRequests - 1),
      ...(overdue > 0 ? { overdueRequests: overdue } : {}),
      lastError: error,
    });
  }

  // The domain's overdue count once this request has ended.
  private settle(ticket: SyncTicket | undefined, current: DomainSync): number {
    const count = current.overdueRequests ?? 0;
    if (!ticket) return count;
    clearTimeout(this.overdueTimers.get(ticket));
    this.overdueTimers.delete(ticket);
    if (!this.overdue.delete(ticket)) return count;
    return Math.max(0, count - 1);
  }

  private readonly overdueTimers = new Map<SyncTicket, ReturnType<typeof setTimeout>>();
  private readonly overdue = new Set<SyncTicket>();
  // Overdue requests a later success of their domain has ended.
  private readonly retired = new Set<SyncTicket>();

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
  const overdue = (d: DomainSync) => (d.overdueRequests ?? 0) > 0;
  if (domains.some((d) => d.activeRequests > (d.overdueRequests ?? 0))) return { label: "Synchronisierung …", tone: "syncing" };
  if (domains.some((d) => d.lastError !== undefined || overdue(d))) {
    const someSucceeded = domains.some((d) => d.lastError === undefined && !overdue(d) && d.lastSuccessfulSyncAt !== undefined);
    return someSucceeded
      ? { label: "Teilweise synchronisiert", tone: "partial" }
      : { label: "Synchronisierungsfehler", tone: "error" };
  }
  const successes = domains.map((d) => d.lastSuccessfulSyncAt).filter((at): at is number => at !== undefined);
  if (successes.length === 0) return { label: "Noch nicht synchronisiert", tone: "idle" };
  return { label: `Synchronisiert · ${timeOfDay(Math.max(...successes))}`, tone: "synced" };
}

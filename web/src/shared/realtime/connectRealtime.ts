// One realtime connection: fetches a short-lived session, opens an XMPP session over WebSocket,
// hands on the event headlines it receives, and reconnects with back-off, before the session
// expires, whenever the window comes back and when an open connection stops answering. The
// personal and the workspace side each run one.
import { listenEvent } from "../bridge";
import { serviceNow } from "../serviceClock";
import { watchLiveness, type Liveness } from "./liveness";
import { readRealtimeSession, type RealtimeSession } from "./realtimeSession";
import { loadXmppModule, type XmppClient, type XmppStanza } from "./xmppClient";

export interface RealtimeOptions<E extends { eventId: string }> {
  loadSession: () => Promise<unknown>;
  // The caller's own rules on top of the record's (its user-name rule, its expiry bound).
  validateSession: (session: RealtimeSession) => boolean;
  parse: (body: string) => E | null | undefined;
  dispatch: (event: E) => void;
  // After every successful connect and on every resume.
  reconcile?: () => void;
}

export const CONNECT_TIMEOUT_MS = 15_000;
// A slow but live line needs longer than the first bound to connect (each step of the opening
// is a round trip): after a connect that ran out of its bound the next one has twice as long,
// and after one that came through at least twice what it took, up to this.
export const MAX_CONNECT_TIMEOUT_MS = 120_000;
export const MAX_BODY_LENGTH = 2_048;
export const SEEN_EVENT_LIMIT = 512;
const RENEW_BEFORE_EXPIRY_MS = 30_000;
const RENEWAL_RECONNECT_MS = 250;
const MIN_RENEWAL_MS = 1_000;
// The shell's word that the system woke from a sleep or its network changed: connections
// opened before may be dead without knowing it.
export const SYSTEM_WAKE_EVENT = "tavelo-system-wake";

// The back-off after the n-th failure in a row: 1, 2, 4, 8, 16, then 30 seconds.
export const backoffDelay = (failures: number) => Math.min(30_000, 1_000 * 2 ** Math.min(failures, 5));

// Starts at once; returns the function that stops the connection for good.
export function connectRealtime<E extends { eventId: string }>(options: RealtimeOptions<E>): () => void {
  let stopped = false;
  // Raised by every teardown: work of an older attempt sees itself as stale.
  let attempt = 0;
  let connecting = false;
  let failures = 0;
  // Renewals in a row of sessions that came already due for renewal: from the second on,
  // renewal backs off too, so a service handing out nearly expired sessions is not hammered.
  let shortRenewals = 0;
  let connectBound = CONNECT_TIMEOUT_MS;
  let client: XmppClient | null = null;
  let liveness: Liveness | null = null;
  let reconnectTimer: ReturnType<typeof setTimeout> | undefined;
  let renewalTimer: ReturnType<typeof setTimeout> | undefined;
  let connectTimer: ReturnType<typeof setTimeout> | undefined;
  // Insertion-ordered, so the oldest id is the first one.
  const seen = new Set<string>();

  const unavailable = () => !navigator.onLine || document.visibilityState === "hidden";

  function teardown() {
    attempt += 1;
    connecting = false;
    clearTimeout(renewalTimer);
    clearTimeout(connectTimer);
    renewalTimer = connectTimer = undefined;
    liveness?.stop();
    liveness = null;
    const old = client;
    client = null;
    if (old) old.stop().catch(() => {});
  }

  function scheduleReconnect(delay?: number) {
    let wait = delay;
    if (wait === undefined) {
      wait = backoffDelay(failures);
      failures += 1;
    }
    if (stopped || reconnectTimer !== undefined) return;
    reconnectTimer = setTimeout(
      () => {
        reconnectTimer = undefined;
        void connect();
      },
      wait + Math.floor(Math.random() * 500),
    );
  }

  function fail(owner: number) {
    if (stopped || owner !== attempt) return;
    teardown();
    scheduleReconnect();
  }

  function receive(owner: XmppClient, session: RealtimeSession, stanza: XmppStanza) {
    if (client !== owner) return;
    if (stanza.name !== "message" || stanza.attrs.type !== "headline" || stanza.attrs.from !== session.domain) return;
    const body = stanza.getChildText("body");
    if (!body || body.length > MAX_BODY_LENGTH) return;
    const event = options.parse(body);
    if (!event || seen.has(event.eventId)) return;
    seen.add(event.eventId);
    if (seen.size > SEEN_EVENT_LIMIT) seen.delete(seen.values().next().value as string);
    options.dispatch(event);
  }

  async function connect() {
    if (stopped || connecting || client || unavailable()) return;
    connecting = true;
    attempt += 1;
    const mine = attempt;
    const current = () => !stopped && mine === attempt;
    try {
      const record = await options.loadSession();
      if (!current()) return;
      // The session's lifetime is the service's word, read against the service's clock.
      const issuedAt = serviceNow();
      const session = readRealtimeSession(record, issuedAt);
      if (!session || !options.validateSession(session)) throw new Error("Invalid realtime session");
      const xmpp = await loadXmppModule();
      if (!current()) return;

      const { service, domain, resource, username, password } = session;
      const entity = xmpp.client({ service, domain, resource, username, password });
      client = entity;
      entity.reconnect.stop();
      // Headlines reach a session once the server has taken its presence. The server answers
      // stanzas in order, so the answer to a ping sent after the presence says it has: only
      // then is the reconcile read begun, and no event sent after that read is missed.
      const pingId = `ready-${mine}`;
      const ping = (id: string) =>
        entity.send(xmpp.xml("iq", { type: "get", to: domain, id }, xmpp.xml("ping", { xmlns: "urn:xmpp:ping" })));
      entity.on("online", () => {
        if (client !== entity) return;
        failures = 0;
        entity
          .send(xmpp.xml("presence"))
          .then(() => ping(pingId))
          .catch(() => fail(mine));
      });
      entity.on("stanza", (stanza) => {
        if (client === entity && stanza.name === "iq" && stanza.attrs.id === pingId && connectTimer !== undefined) {
          // An error answer (a server without ping) is an answer in order all the same.
          clearTimeout(connectTimer);
          connectTimer = undefined;
          connectBound = Math.min(MAX_CONNECT_TIMEOUT_MS, Math.max(CONNECT_TIMEOUT_MS, 2 * (performance.now() - startedAt)));
          liveness = watchLiveness(ping, () => fail(mine));
          options.reconcile?.();
          return;
        }
        if (client === entity && stanza.name === "iq" && liveness?.answered(stanza.attrs.id)) return;
        receive(entity, session, stanza);
      });
      for (const name of ["error", "offline", "disconnect"] as const) entity.on(name, () => fail(mine));

      const startedAt = performance.now();
      connectTimer = setTimeout(() => {
        if (!current()) return;
        connectBound = Math.min(MAX_CONNECT_TIMEOUT_MS, connectBound * 2);
        fail(mine);
      }, connectBound);
      const lifetime = Date.parse(session.expiresAtUtc) - issuedAt - RENEW_BEFORE_EXPIRY_MS;
      const renewIn = Math.max(MIN_RENEWAL_MS, lifetime);
      renewalTimer = setTimeout(() => {
        if (client !== entity || !current()) return;
        teardown();
        shortRenewals = lifetime < MIN_RENEWAL_MS ? shortRenewals + 1 : 0;
        scheduleReconnect(shortRenewals >= 2 ? backoffDelay(shortRenewals - 2) : RENEWAL_RECONNECT_MS);
      }, renewIn);
      await entity.start();
    } catch {
      fail(mine);
    } finally {
      if (mine === attempt) connecting = false;
    }
  }

  // `suspect`: the network changed or the system woke, so a connection opened before may be
  // dead without knowing it. A focus or a window shown again is no such sign: a slow line
  // would fail the short bound of the question, and its connection answers the regular pings.
  function resume(suspect: boolean) {
    if (stopped) return;
    if (unavailable()) {
      teardown();
      return;
    }
    clearTimeout(reconnectTimer);
    reconnectTimer = undefined;
    options.reconcile?.();
    // Ask whether the server still hears us.
    if (suspect) liveness?.probe();
    void connect();
  }
  const resumeSuspect = () => resume(true);
  const resumePlain = () => resume(false);

  window.addEventListener("online", resumeSuspect);
  window.addEventListener("offline", resumePlain);
  window.addEventListener("focus", resumePlain);
  document.addEventListener("visibilitychange", resumePlain);
  const stopWakeListening = listenEvent(SYSTEM_WAKE_EVENT, resumeSuspect);
  void connect();

  return () => {
    if (stopped) return;
    stopped = true;
    clearTimeout(reconnectTimer);
    reconnectTimer = undefined;
    teardown();
    seen.clear();
    window.removeEventListener("online", resumeSuspect);
    window.removeEventListener("offline", resumePlain);
    window.removeEventListener("focus", resumePlain);
    document.removeEventListener("visibilitychange", resumePlain);
    stopWakeListening();
  };
}

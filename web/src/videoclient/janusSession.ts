// A session on a Janus gateway over its WebSocket JSON API: transactions, plugin handles,
// keep-alives and the token sent with every request.

type JanusMessage = Record<string, unknown> & { janus?: string; transaction?: string; sender?: number };

export interface PluginEvent {
  data: Record<string, unknown>;
  jsep?: RTCSessionDescriptionInit;
}

interface Pending {
  resolve: (message: JanusMessage) => void;
  reject: (error: Error) => void;
  // Plugin requests answer with an ack first and the result as an event later.
  async: boolean;
}

const KEEPALIVE_MS = 25_000;
const REQUEST_TIMEOUT_MS = 15_000;

function transactionId(): string {
  return typeof crypto?.randomUUID === "function" ? crypto.randomUUID() : `${Date.now()}-${Math.random()}`;
}

function janusError(message: JanusMessage): Error {
  const error = (message.error ?? (message.plugindata as { data?: Record<string, unknown> })?.data) as
    | { code?: number; reason?: string; error?: string; error_code?: number }
    | undefined;
  return new Error(`Media gateway refused the request: ${error?.reason ?? error?.error ?? "unknown error"}`);
}

export class JanusSession {
  private readonly socket: WebSocket;
  private readonly pending = new Map<string, Pending>();
  private readonly handlers = new Map<number, (event: JanusMessage) => void>();
  private sessionId = 0;
  private keepalive: ReturnType<typeof setInterval> | null = null;
  private closed = false;
  private readonly closeListeners = new Set<(reason: string) => void>();
  token: string;

  private constructor(socket: WebSocket, token: string) {
    this.socket = socket;
    this.token = token;
    socket.addEventListener("message", (event) => this.receive(String(event.data)));
    socket.addEventListener("close", () => this.fail(new Error("The media gateway connection closed.")));
  }

  static async open(url: string, token: string): Promise<JanusSession> {
    const socket = new WebSocket(url, "janus-protocol");
    const opening = new Promise<void>((resolve, reject) => {
      socket.addEventListener("open", () => resolve(), { once: true });
      const unreachable = () => reject(new Error("The media gateway cannot be reached."));
      socket.addEventListener("error", unreachable, { once: true });
      socket.addEventListener("close", unreachable, { once: true });
    });
    // A gateway that accepts the connection but never answers holds no one for long.
    const timer = setTimeout(() => socket.close(), REQUEST_TIMEOUT_MS);
    try {
      await opening;
    } finally {
      clearTimeout(timer);
    }
    const session = new JanusSession(socket, token);
    try {
      const created = await session.send({ janus: "create" });
      session.sessionId = Number((created.data as { id?: number })?.id);
    } catch (failure) {
      // No session (a refused or expired token): the socket goes with it.
      session.fail(failure instanceof Error ? failure : new Error(String(failure)));
      socket.close();
      throw failure;
    }
    session.keepalive = setInterval(() => {
      session.send({ janus: "keepalive" }).catch(() => {});
    }, KEEPALIVE_MS);
    return session;
  }

  private receive(text: string) {
    let message: JanusMessage;
    try {
      message = JSON.parse(text) as JanusMessage;
    } catch {
      return;
    }
    const transaction = typeof message.transaction === "string" ? message.transaction : "";
    const pending = transaction ? this.pending.get(transaction) : undefined;
    if (pending) {
      if (message.janus === "ack" && pending.async) return;
      this.pending.delete(transaction);
      if (message.janus === "error") pending.reject(janusError(message));
      else pending.resolve(message);
      return;
    }
    // The gateway dropped the session (it missed keep-alives, for example while it was stalled).
    if (message.janus === "timeout" && Number(message.session_id) === this.sessionId) {
      this.fail(new Error("The media gateway ended the session."));
      this.socket.close();
      return;
    }
    if (typeof message.sender === "number") this.handlers.get(message.sender)?.(message);
  }

  private fail(error: Error) {
    if (this.closed) return;
    this.closed = true;
    if (this.keepalive !== null) clearInterval(this.keepalive);
    for (const pending of this.pending.values()) pending.reject(error);
    this.pending.clear();
    for (const handler of this.handlers.values()) handler({ janus: "hangup", reason: error.message });
    for (const listener of [...this.closeListeners]) listener(error.message);
  }

  // Called once when the gateway connection ends, whatever ended it.
  onClose(listener: (reason: string) => void): () => void {
    this.closeListeners.add(listener);
    return () => this.closeListeners.delete(listener);
  }

  send(body: Record<string, unknown>, async = false): Promise<JanusMessage> {
    if (this.closed) return Promise.reject(new Error("The media gateway connection closed."));
    const transaction = transactionId();
    const message = { ...body, transaction, token: this.token, ...(this.sessionId ? { session_id: this.sessionId } : {}) };
    return new Promise<JanusMessage>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(transaction);
        reject(new Error("The media gateway did not answer in time."));
      }, REQUEST_TIMEOUT_MS);
      this.pending.set(transaction, {
        resolve: (answer) => {
          clearTimeout(timer);
          resolve(answer);
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
        async,
      });
      this.socket.send(JSON.stringify(message));
    });
  }

  async attach(onEvent: (event: JanusMessage) => void): Promise<PluginHandle> {
    const answer = await this.send({ janus: "attach", plugin: "janus.plugin.videoroom" });
    const id = Number((answer.data as { id?: number })?.id);
    this.handlers.set(id, onEvent);
    return new PluginHandle(this, id);
  }

  detachHandler(id: number) {
    this.handlers.delete(id);
  }

  async destroy(): Promise<void> {
    if (this.closed) return;
    try {
      await this.send({ janus: "destroy" });
    } catch {
      // The gateway drops the session on its own when the socket closes.
    }
    this.fail(new Error("The media session ended."));
    this.socket.close();
  }
}

export class PluginHandle {
  constructor(
    private readonly session: JanusSession,
    readonly id: number,
  ) {}

  // A plugin request that answers at once ("success" with plugindata).
  async request(body: Record<string, unknown>): Promise<Record<string, unknown>> {
    const answer = await this.session.send({ janus: "message", handle_id: this.id, body });
    const data = ((answer.plugindata as { data?: Record<string, unknown> })?.data ?? {}) as Record<string, unknown>;
    if (typeof data.error === "string") throw janusError(answer);
    return data;
  }

  // A plugin request that answers with an event, possibly carrying a session description.
  async message(body: Record<string, unknown>, jsep?: RTCSessionDescriptionInit): Promise<PluginEvent> {
    const answer = await this.session.send(
      { janus: "message", handle_id: this.id, body, ...(jsep ? { jsep } : {}) },
      true,
    );
    const data = ((answer.plugindata as { data?: Record<string, unknown> })?.data ?? {}) as Record<string, unknown>;
    if (typeof data.error === "string") throw janusError(answer);
    return { data, jsep: answer.jsep as RTCSessionDescriptionInit | undefined };
  }

  trickle(candidate: RTCIceCandidate | null): void {
    const body = candidate
      ? { candidate: { candidate: candidate.candidate, sdpMid: candidate.sdpMid, sdpMLineIndex: candidate.sdpMLineIndex } }
      : { candidate: { completed: true } };
    this.session.send({ janus: "trickle", handle_id: this.id, ...body }).catch(() => {});
  }

  async detach(): Promise<void> {
    this.session.detachHandler(this.id);
    await this.session.send({ janus: "detach", handle_id: this.id }).catch(() => {});
  }
}

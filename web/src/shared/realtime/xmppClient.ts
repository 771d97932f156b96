// The XMPP-over-WebSocket client, loaded as its own script chunk on the first connection
// attempt. Only what the realtime connection uses is typed here.

export interface XmppStanza {
  name: string;
  attrs: Record<string, string | undefined>;
  getChildText(name: string): string | null;
}

export interface XmppClientOptions {
  service: string;
  domain: string;
  resource: string;
  username: string;
  password: string;
}

export interface XmppClient {
  start(): Promise<unknown>;
  stop(): Promise<unknown>;
  send(element: unknown): Promise<unknown>;
  on(event: "online" | "error" | "offline" | "disconnect", listener: () => void): unknown;
  on(event: "stanza", listener: (stanza: XmppStanza) => void): unknown;
  reconnect: { stop(): void };
}

export interface XmppModule {
  client(options: XmppClientOptions): XmppClient;
  xml(name: string, attrs?: Record<string, string>, ...children: unknown[]): unknown;
}

let loading: Promise<XmppModule> | undefined;

// A failed load is tried again by the next attempt.
export function loadXmppModule(): Promise<XmppModule> {
  loading ??= import("@xmpp/client").then(
    (module) => module as unknown as XmppModule,
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

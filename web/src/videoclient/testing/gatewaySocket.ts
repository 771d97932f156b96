// A stand-in of the web view's WebSocket for a Janus gateway: it opens at once and answers every
// request with what `reply` gives for it, under the request's transaction.
export class GatewaySocket extends EventTarget {
  static made: GatewaySocket[] = [];
  static reply: (request: Record<string, unknown>) => Record<string, unknown> = () => ({});
  closed = false;
  constructor(readonly url: string) {
    super();
    GatewaySocket.made.push(this);
    queueMicrotask(() => this.dispatchEvent(new Event("open")));
  }
  send(text: string) {
    const request = JSON.parse(text) as Record<string, unknown>;
    const answer = { ...GatewaySocket.reply(request), transaction: request.transaction };
    queueMicrotask(() => this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify(answer) })));
  }
  close() {
    if (this.closed) return;
    this.closed = true;
    this.dispatchEvent(new Event("close"));
  }
}

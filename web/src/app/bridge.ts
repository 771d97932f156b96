// The typed client of the shell's page bridge. The shell injects the transport as the one
// namespace object window.__TAVELO__; outside the shell there is none.

export type CommandArgs = Record<string, unknown>;

export interface NativeBridge {
  // Resolves with the command's JSON result; rejects with its one error text.
  invoke<T = unknown>(command: string, args?: CommandArgs): Promise<T>;
  // Subscribes to a named native event; returns the function that ends the subscription.
  listen<T = unknown>(event: string, handler: (payload: T) => void): () => void;
}

declare global {
  interface Window {
    __TAVELO__?: NativeBridge;
  }
}

export function nativeBridge(win: Window = window): NativeBridge | null {
  return win.__TAVELO__ ?? null;
}

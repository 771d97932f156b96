// The typed client of the shell's page bridge. The shell injects the transport as the one
// namespace object window.__TAVELO__; outside the shell there is none.

export type CommandArgs = Record<string, unknown>;

export interface NativeBridge {
  // Resolves with the command's JSON result; rejects with its one error text.
  invoke<T = unknown>(command: string, args?: CommandArgs): Promise<T>;
  // Subscribes to a named native event; returns the function that ends the subscription.
  listen<T = unknown>(event: string, handler: (payload: T) => void): () => void;
  // Screen readers speak the text; a shell without it speaks nothing.
  announce?(text: string): void;
  // The service's time now, in ms since the epoch, as the newest reply said it; null before one.
  serviceTime?(): number | null;
}

declare global {
  interface Window {
    __TAVELO__?: NativeBridge;
  }
}

export function nativeBridge(win: Window = window): NativeBridge | null {
  return win.__TAVELO__ ?? null;
}

// Outside the shell there is nothing to call; the failure is a text like every other.
export const NO_SHELL_TEXT = "Die Desktop-App ist nicht verfügbar.";

type FailureListener = (failure: unknown) => void;
const failureListeners = new Set<FailureListener>();

// Hears every failed command, for the few conditions the whole page must react to (a session
// the native side ended). Returns the function that stops listening.
export function onCommandFailure(listener: FailureListener): () => void {
  failureListeners.add(listener);
  return () => {
    failureListeners.delete(listener);
  };
}

// Invokes a native command with one argument object (empty for commands without arguments).
export function invokeCommand<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const native = nativeBridge();
  if (!native) return Promise.reject(new Error(NO_SHELL_TEXT));
  return native.invoke<T>(command, args).catch((failure: unknown) => {
    for (const listener of [...failureListeners]) listener(failure);
    throw failure;
  });
}

// Subscribes to a native event; outside the shell the subscription does nothing.
export function listenEvent<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  const native = nativeBridge();
  if (!native) return () => {};
  return native.listen<T>(event, handler);
}

// The display text of any failure: an error object's message, else the value as text.
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

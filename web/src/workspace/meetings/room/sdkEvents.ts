// The few shapes of the video client's objects the room relies on.
export type SdkListener = (payload: unknown) => void;

export interface SdkEmitter {
  on?(event: string, listener: SdkListener): unknown;
  off?(event: string, listener: SdkListener): unknown;
}

export type Bag = Record<string, unknown>;

export const isBag = (value: unknown): value is Bag => typeof value === "object" && value !== null;

export function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function firstText(...values: unknown[]): string {
  for (const value of values) {
    const found = text(value).trim();
    if (found) return found;
  }
  return "";
}

// Subscribes and returns the way back out.
export function listen(target: unknown, event: string, listener: SdkListener): () => void {
  const emitter = target as SdkEmitter | null;
  if (!emitter || typeof emitter.on !== "function") return () => {};
  emitter.on(event, listener);
  return () => {
    if (typeof emitter.off === "function") emitter.off(event, listener);
  };
}

export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

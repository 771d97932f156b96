import { describe, expect, it, vi } from "vitest";

import { holdWebLock } from "./webLock";

type Callback = (lock: Lock | null) => unknown;

function fakeLocks() {
  const granted: { name: string; mode?: string; result: unknown }[] = [];
  let grant: () => void = () => {};
  const locks = {
    request: vi.fn((name: string, options: LockOptions, callback: Callback) => {
      return new Promise((resolve) => {
        grant = () => {
          const result = callback({ name, mode: "exclusive" } as Lock);
          granted.push({ name, mode: options.mode, result });
          Promise.resolve(result).then(resolve);
        };
      });
    }),
  };
  return { locks: locks as unknown as LockManager, granted, grant: () => grant() };
}

describe("holdWebLock", () => {
  it("holds the exclusive lock until released", async () => {
    const { locks, granted, grant } = fakeLocks();
    const release = holdWebLock("tavelo-desktop-background-runtime", locks);
    grant();
    expect(granted[0].name).toBe("tavelo-desktop-background-runtime");
    expect(granted[0].mode).toBe("exclusive");
    let done = false;
    void Promise.resolve(granted[0].result).then(() => (done = true));
    await Promise.resolve();
    expect(done).toBe(false);
    release();
    await vi.waitFor(() => expect(done).toBe(true));
  });

  it("returns at once from a grant that comes after the release", () => {
    const { locks, granted, grant } = fakeLocks();
    holdWebLock("x", locks)();
    grant();
    expect(granted[0].result).toBeUndefined();
  });

  it("does nothing without the interface and ignores a refusal", async () => {
    expect(() => holdWebLock("x", undefined)()).not.toThrow();
    const refusing = { request: () => Promise.reject(new DOMException("denied")) } as unknown as LockManager;
    const release = holdWebLock("x", refusing);
    await Promise.resolve();
    release();
  });
});

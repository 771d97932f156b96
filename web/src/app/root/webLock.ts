export const BACKGROUND_RUNTIME_LOCK = "tavelo-desktop-background-runtime";

// Holds an exclusive Web Lock until the returned release is called. Without the Web Locks
// interface nothing happens; a refused request is ignored. A release before the grant makes the
// grant return at once.
export function holdWebLock(name: string, locks: LockManager | undefined = navigator.locks): () => void {
  if (!locks || typeof locks.request !== "function") return () => {};
  let released = false;
  let release: () => void = () => {};
  const held = new Promise<void>((resolve) => {
    release = resolve;
  });
  try {
    locks.request(name, { mode: "exclusive" }, () => (released ? undefined : held)).catch(() => {});
  } catch {
    // A lock manager that throws instead of rejecting: the page simply runs without the lock.
  }
  return () => {
    released = true;
    release();
  };
}

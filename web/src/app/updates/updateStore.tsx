import { createContext, useContext, useMemo } from "react";
import type { ReactNode } from "react";

export type UpdateStatus = "idle" | "checking" | "current" | "available" | "downloading" | "ready" | "error";

export interface DesktopUpdateValue {
  status: UpdateStatus;
  checkNow: (automatic?: boolean) => Promise<void>;
}

const DesktopUpdateContext = createContext<DesktopUpdateValue | null>(null);

// Nothing has been checked yet: the status stays idle and a check does nothing.
export function DesktopUpdateProvider({ children }: { children: ReactNode }) {
  const value = useMemo<DesktopUpdateValue>(() => ({ status: "idle", checkNow: () => Promise.resolve() }), []);
  return <DesktopUpdateContext.Provider value={value}>{children}</DesktopUpdateContext.Provider>;
}

export function useDesktopUpdate(): DesktopUpdateValue {
  const value = useContext(DesktopUpdateContext);
  if (!value) throw new Error("useDesktopUpdate must be used inside DesktopUpdateProvider");
  return value;
}

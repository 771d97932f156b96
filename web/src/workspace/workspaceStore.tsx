import { createContext, useContext, useMemo } from "react";
import type { ReactNode } from "react";

// A workspace as the list names it.
export interface WorkspaceSummary {
  workspaceId: string;
  name: string;
  slug: string;
  role: string;
  createdAtUtc: string;
  updatedAtUtc: string;
}

export interface SelectOptions {
  persist?: boolean;
}

export interface WorkspaceStoreValue {
  workspaces: WorkspaceSummary[];
  canCreateWorkspace: boolean;
  activeWorkspace: WorkspaceSummary | null;
  loading: boolean;
  // Resolves true once the workspace is active, false when another selection superseded it.
  select: (workspace: WorkspaceSummary, options?: SelectOptions) => Promise<boolean>;
  usePersonal: (options?: SelectOptions) => void;
}

const WorkspaceContext = createContext<WorkspaceStoreValue | null>(null);

// Until the workspace list is read from the service the user has no workspace and stays in the
// personal context.
export function WorkspaceProvider({ children }: { children: ReactNode }) {
  const value = useMemo<WorkspaceStoreValue>(
    () => ({
      workspaces: [],
      canCreateWorkspace: false,
      activeWorkspace: null,
      loading: false,
      select: () => Promise.resolve(false),
      usePersonal: () => {},
    }),
    [],
  );
  return <WorkspaceContext.Provider value={value}>{children}</WorkspaceContext.Provider>;
}

export function useWorkspaces(): WorkspaceStoreValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error("useWorkspaces must be used within WorkspaceProvider");
  return value;
}

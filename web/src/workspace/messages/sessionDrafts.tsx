// Unsent drafts of the signed-in session: the channel, thread and conversation screens keep
// theirs here, so a visit to another area does not lose them; another user starts empty.
import { createContext, useContext, useMemo, useState } from "react";
import type { ReactNode } from "react";

import type { ScopedDrafts } from "./scopedDrafts";

export class SessionDrafts {
  private readonly byKind = new Map<string, ScopedDrafts<unknown>>();

  constructor(readonly user: string | null) {}

  // One kind of draft; `make` runs once per kind and session.
  of<T>(kind: string, make: () => ScopedDrafts<T>): ScopedDrafts<T> {
    let drafts = this.byKind.get(kind);
    if (!drafts) {
      drafts = make() as ScopedDrafts<unknown>;
      this.byKind.set(kind, drafts);
    }
    return drafts as ScopedDrafts<T>;
  }
}

const SessionDraftsContext = createContext<SessionDrafts | null>(null);

export function SessionDraftsProvider({ user, children }: { user: string | null; children: ReactNode }) {
  const drafts = useMemo(() => new SessionDrafts(user), [user]);
  return <SessionDraftsContext.Provider value={drafts}>{children}</SessionDraftsContext.Provider>;
}

// The session's drafts of one kind; outside a session they go with the calling screen.
export function useSessionDrafts<T>(kind: string, make: () => ScopedDrafts<T>): ScopedDrafts<T> {
  const session = useContext(SessionDraftsContext);
  const [own] = useState(() => new SessionDrafts(null));
  return (session ?? own).of(kind, make);
}

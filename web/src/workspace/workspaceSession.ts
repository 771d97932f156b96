// The selection side of the workspace store, kept outside React so that every asynchronous
// step reads the current state, not the one its render saw.
import { keepUnchanged } from "../shared/keepUnchanged";
import {
  clearLease,
  identityRequest,
  itemsOf,
  leaseRequest,
  PAGE_LIMIT,
  readWorkspaceList,
  selectLease,
  WORKSPACES_BASE,
  workspacePath,
} from "./workspaceCommands";
import type { WorkspaceList } from "./workspaceCommands";
import { readSavedContext, saveContext } from "./workspaceContextRecord";
import { workspaceErrorText } from "./workspaceFailures";
import type {
  ChannelPostingPolicy,
  ChannelVisibility,
  WorkspaceBootstrap,
  WorkspaceChannel,
  WorkspaceInvitation,
  WorkspaceSearchItem,
  WorkspaceSummary,
  WorkspaceTeam,
} from "./workspaceRecords";
import { SelectionQueue } from "./selectionQueue";
import { ChannelSide } from "./channel/channelSide";

export const NO_ACTIVE_WORKSPACE = "Kein Workspace ist aktiv.";
export const PATH_OUTSIDE_CONTEXT = "Workspace-Pfad stimmt nicht mit dem aktiven Kontext überein.";
export const IDENTITY_CHANGED = "Workspace identity changed.";
const SEARCH_MIN_LENGTH = 2;
// A list read that a create, accept, select or personal switch overtook is read again, but not
// for ever while the user keeps switching: the next poll reads it then.
const LIST_READS = 3;

export type { ChannelContext, WorkspaceState } from "./workspaceState";
import type { ChannelContext, WorkspaceState } from "./workspaceState";

export const INITIAL_WORKSPACE_STATE: WorkspaceState = {
  workspaces: [],
  pendingInvitations: [],
  canCreateWorkspace: false,
  activeWorkspace: null,
  bootstrap: null,
  teams: [],
  channels: [],
  activeChannel: null,
  messages: [],
  outbox: [],
  searchResults: [],
  loading: false,
  error: "",
  listError: "",
};

export interface SelectOptions {
  persist?: boolean;
}

type Context = { kind: "personal" } | { kind: "workspace"; workspaceId: string };


// Replaces the record with the same id, or appends it.
function upsert<T>(list: T[], record: T, idOf: (item: T) => string): T[] {
  const id = idOf(record);
  return [...list.filter((item) => idOf(item) !== id), record];
}

// After a selection the open channel stays open only for the same workspace and only while
// the fresh channel list still holds it.
export function keptChannel(
  previousWorkspaceId: string | null,
  open: WorkspaceChannel | null,
  workspaceId: string,
  channels: WorkspaceChannel[],
): WorkspaceChannel | null {
  if (!open || previousWorkspaceId !== workspaceId || open.workspaceId !== workspaceId) return null;
  return channels.some((channel) => channel.channelId === open.channelId) ? open : null;
}

export class WorkspaceSession {
  private state: WorkspaceState = INITIAL_WORKSPACE_STATE;
  private readonly listeners = new Set<() => void>();
  private readonly queue = new SelectionQueue();
  // null = signed out; "" = signed in without a known user id (nothing is saved then).
  private user: string | null = null;
  // Taken on every sign-in change; answers for an earlier user are dropped.
  private userEpoch = 0;
  private started = false;
  private contextVersion = 0;
  private context: Context = { kind: "personal" };
  private channelContext: ChannelContext = { version: 0, workspaceId: null, channelId: null };
  private searchSeq = 0;
  private restoredFor: string | null = null;
  private refreshesRunning = 0;
  private selecting = false;
  private creating = 0;
  private channelLoading = false;

  // The open channel and the send queue.
  readonly channelSide = new ChannelSide({
    state: () => this.state,
    update: (patch) => this.update(patch),
    channelContext: () => this.channelContext,
    takeChannelContext: (workspaceId, channelId) => this.takeChannelContext(workspaceId, channelId),
    setChannelLoading: (loading) => {
      this.channelLoading = loading;
      this.update({});
    },
    request: (method, path, body) => this.workspaceRequest(method, path, body),
  });

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  readonly snapshot = () => this.state;

  get currentChannelContext(): ChannelContext {
    return this.channelContext;
  }

  private update(patch: Partial<WorkspaceState>) {
    // A refresh ending must not hide a selection that still runs, nor the other way round.
    const next = { ...this.state, ...patch, loading: this.refreshesRunning > 0 || this.selecting || this.creating > 0 || this.channelLoading };
    // A poll that brings the same list keeps the state, and nothing renders again.
    const kept = keepUnchanged(this.state, next);
    if (kept === this.state) return;
    this.state = kept;
    for (const listener of this.listeners) listener();
  }

  private takeContext(context: Context): number {
    this.contextVersion += 1;
    this.context = context;
    return this.contextVersion;
  }

  private takeChannelContext(workspaceId: string | null, channelId: string | null) {
    this.channelContext = { version: this.channelContext.version + 1, workspaceId, channelId };
    // A channel load of the previous context no longer decides the loading flag.
    this.channelLoading = false;
  }

  private queueClear() {
    void this.queue.run(clearLease).catch(() => {});
  }

  private persist(saved: Parameters<typeof saveContext>[1]) {
    if (this.user) saveContext(this.user, saved);
  }

  // Every change of signed-in state or user starts over in personal mode.
  setUser(user: string | null) {
    if (this.started && user === this.user) return;
    this.started = true;
    this.user = user;
    this.userEpoch += 1;
    this.restoredFor = null;
    this.update({ pendingInvitations: [], workspaces: [], canCreateWorkspace: false, listError: "" });
    this.channelSide.setUser(user);
    this.enterPersonal(false);
    if (user !== null) void this.refresh();
  }

  readonly refresh = async (): Promise<void> => {
    if (this.user === null) {
      this.update({ workspaces: [], pendingInvitations: [], canCreateWorkspace: false });
      return;
    }
    const epoch = this.userEpoch;
    this.refreshesRunning += 1;
    this.update({ error: "" });
    try {
      const list = await this.readCurrentList(epoch);
      if (!list) return;
      // Only the workspace being opened now may be dropped for missing from the list: an old
      // one that left it must not cancel the selection of another.
      const target = this.context.kind === "workspace" ? this.context.workspaceId : null;
      const delisted = target !== null && !list.workspaces.some((w) => w.workspaceId === target);
      this.update({ ...list, listError: "" });
      // The native side must not keep a workspace selected that the user no longer has, or its
      // lease and an automation grant for it would keep working.
      if (delisted) this.enterPersonal(false);
      this.restoreSavedContext();
    } catch (failure) {
      if (epoch === this.userEpoch) {
        const text = workspaceErrorText(failure);
        this.update({ error: text, listError: text });
      }
    } finally {
      this.refreshesRunning -= 1;
      this.update({});
    }
  };

  // The periodic refresh: a trigger while a read is under way (the window's focus at start
  // while the first list loads) adds no second read.
  readonly poll = (): Promise<void> => (this.refreshesRunning > 0 ? Promise.resolve() : this.refresh());

  // The whole list as it stands after the user's last create, accept, select or personal
  // switch: an answer read before one of them is read again. Null when the user changed, or
  // when the reads kept being overtaken.
  private async readCurrentList(epoch: number): Promise<WorkspaceList | null> {
    for (let read = 0; read < LIST_READS; read += 1) {
      const version = this.contextVersion;
      const list = await readWorkspaceList();
      if (epoch !== this.userEpoch) return null;
      if (version === this.contextVersion) return list;
    }
    return null;
  }

  // Once per user: reopen the workspace chosen last time, if it is still listed.
  private restoreSavedContext() {
    const user = this.user;
    if (!user || this.restoredFor === user) return;
    if (this.context.kind !== "personal" || this.state.workspaces.length === 0) return;
    this.restoredFor = user;
    const saved = readSavedContext(user);
    if (saved?.context !== "workspace") return;
    const target = this.state.workspaces.find((workspace) => workspace.workspaceId === saved.workspaceId);
    if (target) this.select(target, { persist: false }).catch(() => {});
    else saveContext(user, { context: "personal" });
  }

  readonly reloadActive = async (): Promise<void> => {
    if (!this.state.activeWorkspace) return;
    const epoch = this.userEpoch;
    const version = this.contextVersion;
    // The whole list: the active workspace may be listed on any page.
    const list = await readWorkspaceList();
    // A user change, or another selection, create or switch meanwhile, decides the context itself.
    if (epoch !== this.userEpoch || version !== this.contextVersion) return;
    this.update({ workspaces: list.workspaces, canCreateWorkspace: list.canCreateWorkspace });
    const active = this.state.activeWorkspace;
    if (!active) return;
    const listed = list.workspaces.find((workspace) => workspace.workspaceId === active.workspaceId);
    if (listed) await this.select(listed);
    else this.usePersonal();
  };

  readonly select = async (workspace: WorkspaceSummary, { persist = true }: SelectOptions = {}): Promise<boolean> => {
    const { workspaceId } = workspace;
    this.navigationApplied();
    const version = this.takeContext({ kind: "workspace", workspaceId });
    const superseded = () => version !== this.contextVersion;
    // A lease selected for an abandoned workspace must not stay selected in personal mode.
    const abandon = () => {
      if (this.context.kind === "personal") this.queueClear();
      return false;
    };
    this.selecting = true;
    this.update({ error: "" });
    try {
      const proceeded = await this.queue.run(async () => {
        if (superseded()) return false;
        await selectLease(workspaceId);
        return true;
      });
      if (!proceeded || superseded()) return abandon();
      const base = workspacePath(workspaceId);
      const bootstrap = await leaseRequest<WorkspaceBootstrap>(workspaceId, { method: "GET", path: `${base}/bootstrap` });
      if (superseded()) return abandon();
      const [teamPage, channelPage] = await Promise.all([
        leaseRequest(workspaceId, { method: "GET", path: `${base}/teams?limit=${PAGE_LIMIT}` }),
        leaseRequest(workspaceId, { method: "GET", path: `${base}/channels?limit=${PAGE_LIMIT}` }),
      ]);
      if (superseded()) return abandon();
      const teams = itemsOf<WorkspaceTeam>(teamPage);
      const channels = itemsOf<WorkspaceChannel>(channelPage);
      const previousId = this.state.activeWorkspace?.workspaceId ?? null;
      const kept = keptChannel(previousId, this.state.activeChannel, workspaceId, channels);
      this.takeChannelContext(workspaceId, kept?.channelId ?? null);
      this.selecting = false;
      this.update({
        bootstrap,
        teams,
        channels,
        ...(kept ? {} : { activeChannel: null, messages: [] }),
        ...(previousId !== workspaceId ? { searchResults: [] } : {}),
        activeWorkspace: workspace,
      });
      if (persist) this.persist({ context: "workspace", workspaceId });
      return true;
    } catch (failure) {
      if (superseded()) return abandon();
      this.queueClear();
      this.selecting = false;
      this.update({ activeWorkspace: null, bootstrap: null, error: workspaceErrorText(failure) });
      throw failure;
    }
  };

  // A choice of the user or a link, made before the saved context was restored, wins over it.
  private navigationApplied() {
    if (this.user) this.restoredFor = this.user;
  }

  readonly usePersonal = ({ persist = true }: SelectOptions = {}): void => {
    this.navigationApplied();
    this.enterPersonal(persist);
  };

  private enterPersonal(persist: boolean) {
    this.takeContext({ kind: "personal" });
    this.takeChannelContext(null, null);
    this.queueClear();
    this.selecting = false;
    this.update({
      activeWorkspace: null,
      bootstrap: null,
      activeChannel: null,
      teams: [],
      channels: [],
      messages: [],
      searchResults: [],
      error: "",
    });
    if (persist) this.persist({ context: "personal" });
  }

  readonly create = async (name: string, clientRequestId: string = crypto.randomUUID()): Promise<WorkspaceSummary> => {
    const epoch = this.userEpoch;
    // Counted as loading, so the create page cannot send the same workspace twice.
    this.creating += 1;
    this.update({ error: "" });
    let created: WorkspaceSummary;
    try {
      created = await identityRequest<WorkspaceSummary>({
        method: "POST",
        path: WORKSPACES_BASE,
        body: { name: name.trim(), clientRequestId },
      });
    } catch (failure) {
      // The create page shows the store's error; a failed creation must not pass silently.
      if (epoch === this.userEpoch) this.update({ error: workspaceErrorText(failure) });
      throw failure;
    } finally {
      this.creating -= 1;
      this.update({});
    }
    if (epoch !== this.userEpoch) throw new Error(IDENTITY_CHANGED);
    this.update({ workspaces: upsert(this.state.workspaces, created, (w) => w.workspaceId) });
    await this.select(created);
    return created;
  };

  readonly createTeam = async (
    name: string,
    isPrivate: boolean,
    clientRequestId: string = crypto.randomUUID(),
  ): Promise<WorkspaceTeam | null> => {
    const active = this.state.activeWorkspace;
    if (!active) return null;
    const version = this.contextVersion;
    const team = await this.workspaceRequest<WorkspaceTeam>("POST", `${workspacePath(active.workspaceId)}/teams`, {
      name: name.trim(),
      description: "",
      isPrivate,
      clientRequestId,
    });
    if (version === this.contextVersion) this.update({ teams: upsert(this.state.teams, team, (t) => t.teamId) });
    return team;
  };

  readonly createChannel = async (
    name: string,
    visibility: ChannelVisibility,
    teamId: string,
    postingPolicy?: ChannelPostingPolicy | null,
    clientRequestId: string = crypto.randomUUID(),
  ): Promise<WorkspaceChannel | null> => {
    const active = this.state.activeWorkspace;
    if (!active) return null;
    const version = this.contextVersion;
    const channel = await this.workspaceRequest<WorkspaceChannel>("POST", `${workspacePath(active.workspaceId)}/channels`, {
      name: name.trim(),
      description: "",
      visibility,
      teamId: teamId === "" ? null : teamId,
      ...(postingPolicy ? { postingPolicy } : {}),
      clientRequestId,
    });
    if (version === this.contextVersion) {
      this.update({ channels: upsert(this.state.channels, channel, (c) => c.channelId) });
    }
    return channel;
  };

  readonly search = async (query: string): Promise<WorkspaceSearchItem[]> => {
    const seq = ++this.searchSeq;
    const version = this.contextVersion;
    const trimmed = query.trim();
    if (trimmed.length < SEARCH_MIN_LENGTH) {
      this.update({ searchResults: [] });
      return [];
    }
    const active = this.state.activeWorkspace;
    const scope = active ? `&workspaceId=${encodeURIComponent(active.workspaceId)}` : "";
    const page = await identityRequest({
      method: "GET",
      path: `${WORKSPACES_BASE}/search/unified?q=${encodeURIComponent(trimmed)}&limit=${PAGE_LIMIT}${scope}`,
    });
    const items = itemsOf<WorkspaceSearchItem>(page);
    if (seq === this.searchSeq && version === this.contextVersion) this.update({ searchResults: items });
    return items;
  };

  readonly workspaceRequest = <T = unknown>(method: string, path: string, body?: unknown): Promise<T> => {
    const active = this.state.activeWorkspace;
    if (!active) return Promise.reject(new Error(NO_ACTIVE_WORKSPACE));
    const base = workspacePath(active.workspaceId);
    if (path !== base && !path.startsWith(`${base}/`)) return Promise.reject(new Error(PATH_OUTSIDE_CONTEXT));
    return leaseRequest<T>(active.workspaceId, { method, path, body });
  };

  readonly previewInvitation = async (workspaceId: string, invitationId: string): Promise<WorkspaceInvitation> => {
    const epoch = this.userEpoch;
    const invitation = await identityRequest<WorkspaceInvitation>({
      method: "GET",
      path: `${workspacePath(workspaceId)}/invitations/${encodeURIComponent(invitationId)}/preview`,
    });
    if (epoch !== this.userEpoch) throw new Error(IDENTITY_CHANGED);
    return invitation;
  };

  // The caller keeps the clientRequestId so that retrying an acceptance reuses it.
  readonly acceptInvitation = async (invitation: WorkspaceInvitation, clientRequestId: string): Promise<boolean> => {
    const epoch = this.userEpoch;
    const answer = await identityRequest<{ workspaceId?: string; role?: string } | null>({
      method: "POST",
      path: `${workspacePath(invitation.workspaceId)}/invitations/${encodeURIComponent(invitation.invitationId)}/accept`,
      body: { clientRequestId },
    });
    if (epoch !== this.userEpoch) return false;
    const now = new Date().toISOString();
    const summary: WorkspaceSummary = {
      workspaceId: answer?.workspaceId ?? invitation.workspaceId,
      role: answer?.role ?? "member",
      name: invitation.workspaceName,
      slug: "",
      createdAtUtc: now,
      updatedAtUtc: now,
    };
    this.update({
      pendingInvitations: this.state.pendingInvitations.filter((item) => item.invitationId !== invitation.invitationId),
      workspaces: upsert(this.state.workspaces, summary, (w) => w.workspaceId),
    });
    return this.select(summary);
  };
}

import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { fakeWorkspaceRequest } from "../testing/fakeWorkspaceRequest";
import type { WorkspaceBootstrap, WorkspaceChannel, WorkspaceMessage, WorkspaceStoreValue, WorkspaceTeam } from "../workspaceStore";
import { ChannelCreateDialog } from "./ChannelCreateDialog";
import { ChannelDirectory } from "./ChannelDirectory";
import { ChannelSettingsDialog } from "./ChannelSettingsDialog";
import { ThreadPanel } from "./ThreadPanel";
import { channelRecord } from "../testing/areaTestStore";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => state.store,
}));

const WS = "/api/workspaces/v1/ws1";
const member = (membershipId: string, role = "member", status = "active") => ({ membershipId, userId: `u-${membershipId}`, role, status, displayName: `Name ${membershipId}` });
const bootstrap = (members = [member("me", "owner")]): WorkspaceBootstrap =>
  ({ currentMembership: members[0], members, capabilities: [] }) as unknown as WorkspaceBootstrap;
const channel = (channelId: string, patch: Partial<WorkspaceChannel> = {}) => channelRecord(channelId, { teamId: "t-design", ...patch });
const teams: WorkspaceTeam[] = [
  { teamId: "t-all", name: "Alle", isDefault: true, isPrivate: false } as WorkspaceTeam,
  { teamId: "t-design", name: "Design", isDefault: false, isPrivate: true } as WorkspaceTeam,
];

afterEach(cleanup);

describe("the channel directory", () => {
  const props = (patch: Partial<Parameters<typeof ChannelDirectory>[0]> = {}) => ({
    teams,
    channels: [channel("entwuerfe"), channel("ankuendigungen", { teamId: "t-all", postingPolicy: { publisherMembershipIds: [], allowReplies: true, allowReactions: true } }), channel("lose", { teamId: "t-gone" })],
    mode: "teams" as const,
    activeChannelId: "entwuerfe",
    locale: "de" as const,
    canCreate: true,
    canInvite: true,
    unread: new Map<string, number | null>([["entwuerfe", 3], ["ankuendigungen", 0]]),
    onSelect: vi.fn(),
    onCreateTeam: vi.fn(),
    onCreateChannel: vi.fn(),
    onInviteToTeam: vi.fn(),
    ...patch,
  });

  it("lists teams with their channels and badges, folds a team, and keeps channels of unknown teams apart", () => {
    const given = props();
    render(<ChannelDirectory {...given} />);
    const current = screen.getByRole("button", { name: /entwuerfe/ });
    expect(current.getAttribute("aria-pressed")).toBe("true");
    expect(within(current).getByLabelText("3 ungelesen")).toBeTruthy();
    // Not read yet: "?"; a count of 0: no badge.
    expect(within(screen.getByRole("button", { name: /lose/ })).getByLabelText("Lesestand nicht verfügbar")).toBeTruthy();
    expect(within(screen.getByRole("button", { name: /ankuendigungen/ })).queryByText("0")).toBeNull();
    expect(within(screen.getByRole("button", { name: /ankuendigungen/ })).getByRole("img", { name: "Ankündigungen" })).toBeTruthy();
    expect(screen.getByText("Workspace-Kanäle")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Design" }));
    expect(screen.queryByRole("button", { name: /entwuerfe/ })).toBeNull();
    // A typed filter opens every matching team.
    fireEvent.change(screen.getByRole("textbox", { name: "Teams und Kanäle suchen" }), { target: { value: "ENTW" } });
    expect(screen.getByRole("button", { name: /entwuerfe/ })).toBeTruthy();
    expect(screen.queryByRole("button", { name: /ankuendigungen/ })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Person zu Team einladen: Design" }));
    fireEvent.click(screen.getByRole("button", { name: "Kanal erstellen: Design" }));
    expect(given.onInviteToTeam).toHaveBeenCalledWith("t-design");
    expect(given.onCreateChannel).toHaveBeenCalledWith("t-design");
  });

  it("offers no create or invite buttons without the rights, and shows each channel's team in channel mode", () => {
    render(<ChannelDirectory {...props({ canCreate: false, canInvite: false, mode: "channels" })} />);
    expect(screen.queryByRole("button", { name: /erstellen/ })).toBeNull();
    expect(screen.queryByRole("button", { name: /einladen/ })).toBeNull();
    expect(within(screen.getByRole("button", { name: /lose/ })).getByText("Workspace")).toBeTruthy();
    expect(within(screen.getByRole("button", { name: /entwuerfe/ })).getByText("Design")).toBeTruthy();
  });
});

describe("creating a channel", () => {
  it("sends an announcement channel with its publishers, refusing a 21st", async () => {
    const members = [member("me", "owner"), ...Array.from({ length: 21 }, (_, i) => member(`p${String(i + 1).padStart(2, "0")}`))];
    const createChannel = vi.fn(async () => null);
    const onClose = vi.fn();
    state.store = { teams, bootstrap: bootstrap(members), loading: false, createTeam: vi.fn(), createChannel } as unknown as WorkspaceStoreValue;
    render(<ChannelCreateDialog kind="channel" teamId="t-design" onClose={onClose} />);
    fireEvent.change(screen.getByPlaceholderText("Kanalname"), { target: { value: "  Neuigkeiten " } });
    fireEvent.click(screen.getByLabelText("Ankündigungskanal"));
    const boxes = within(document.querySelector(".workspace-announcement-policy") as HTMLElement)
      .getAllByRole("checkbox")
      .filter((box) => /^Name p\d+/.test(box.closest("label")?.textContent ?? ""));
    expect(boxes).toHaveLength(21);
    for (const box of boxes.slice(0, 20)) fireEvent.click(box);
    expect((boxes[20] as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("Reaktionen erlauben"));
    fireEvent.click(screen.getByRole("button", { name: "Erstellen" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(createChannel).toHaveBeenCalledWith("Neuigkeiten", "public", "t-design", {
      publisherMembershipIds: members.slice(1, 21).map((m) => m.membershipId),
      allowReplies: true,
      allowReactions: false,
    });
  });
});

describe("channel settings", () => {
  it("lists a publisher who left with the deselect hint, keeps the request id for a retry, and reloads the current settings", async () => {
    const open = channel("news", {
      permissions: { canPost: true, canReply: true, canReact: true, canManage: true },
      postingPolicy: { publisherMembershipIds: ["p1", "left"], allowReplies: true, allowReactions: true },
    });
    const ids: string[] = [];
    const updateChannelPostingPolicy = vi.fn(async (_channel: WorkspaceChannel, _policy: unknown, id: string) => {
      ids.push(id);
      throw new Error("[workspace-http-status:409] Geändert.");
    });
    const api = fakeWorkspaceRequest({ [`GET ${WS}/channels/news`]: () => ({ ...open, postingPolicy: null, updatedAtUtc: "2025-02-01T00:00:00Z" }) });
    state.store = {
      activeWorkspace: { workspaceId: "ws1" },
      bootstrap: bootstrap([member("me", "owner"), member("p1"), member("guest", "guest")]),
      workspaceRequest: api.request,
      updateChannelPostingPolicy,
    } as unknown as WorkspaceStoreValue;
    render(<ChannelSettingsDialog channel={open} onClose={() => {}} />);
    expect(screen.getByText(/Entferntes Mitglied · nicht mehr berechtigt – Auswahl entfernen/)).toBeTruthy();
    expect(screen.queryByText("Name guest")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Änderungen speichern" }));
    expect((await screen.findByRole("alert")).textContent).toContain("Geändert.");
    fireEvent.click(screen.getByRole("button", { name: "Änderungen speichern" }));
    await waitFor(() => expect(ids).toHaveLength(2));
    expect(ids[1]).toBe(ids[0]);
    expect(updateChannelPostingPolicy.mock.calls[0][1]).toEqual({ publisherMembershipIds: ["p1", "left"], allowReplies: true, allowReactions: true });

    fireEvent.click(screen.getByRole("button", { name: "Aktuelle Einstellungen laden" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect((screen.getByLabelText("Ankündigungskanal") as HTMLInputElement).checked).toBe(false);
  });

  it("names a save's transport failure in words, and settings read again take it down", async () => {
    const open = channel("news", { permissions: { canPost: true, canReply: true, canReact: true, canManage: true } });
    const api = fakeWorkspaceRequest({ [`GET ${WS}/channels/news`]: () => open });
    state.store = {
      activeWorkspace: { workspaceId: "ws1" },
      bootstrap: bootstrap(),
      workspaceRequest: api.request,
      updateChannelPostingPolicy: async () => {
        throw new Error("error sending request: Failed to connect to api.tavelo.app port 443 after 1 ms: Couldn't connect to server");
      },
    } as unknown as WorkspaceStoreValue;
    render(<ChannelSettingsDialog channel={open} onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Änderungen speichern" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen.");
    expect(alert.textContent).not.toContain("Failed to connect");
    fireEvent.click(screen.getByRole("button", { name: "Aktuelle Einstellungen laden" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

describe("the thread panel", () => {
  const parent = { messageId: "p1", workspaceId: "ws1", channelId: "c1", parentMessageId: null, senderMembershipId: "me", text: "Frage", createdAtUtc: "2025-01-01T10:00:00Z", updatedAtUtc: "2025-01-01T10:00:00Z", version: 1, isDeleted: false, isPinned: false, attachments: [] } as WorkspaceMessage;
  const reply = (messageId: string, minute: number) => ({ ...parent, messageId, parentMessageId: "p1", text: `Antwort ${messageId}`, createdAtUtc: `2025-01-01T10:0${minute}:00Z` });
  const REPLIES = `${WS}/channels/c1/messages/p1/replies`;

  it("shows the replies in time order, sends a reply and reads again, and lists a queued reply with its state", async () => {
    let replies = [reply("r2", 2), reply("r1", 1)];
    const api = fakeWorkspaceRequest({ [`GET ${REPLIES}?limit=50`]: () => ({ items: replies, nextCursor: null }) });
    api.mock.mockImplementation(async (method: string, path: string, body?: unknown) => {
      api.calls.push({ method, path, body });
      if (path.endsWith("/reactions")) return [];
      if (path === `${REPLIES}?limit=50`) return { items: replies, nextCursor: null };
      return {};
    });
    const sendMessage = vi.fn(async () => {
      replies = [...replies, reply("r3", 3)];
    });
    state.store = {
      activeWorkspace: { workspaceId: "ws1" },
      bootstrap: bootstrap([member("me", "member")]),
      workspaceRequest: api.request,
      outbox: [{ clientRequestId: "q1", workspaceId: "ws1", channelId: "c1", text: "Noch unterwegs", parentMessageId: "p1", senderMembershipId: "me", attachmentFileIds: [], createdAtUtc: "", attempts: 0, status: "queued", lastError: "" }],
      sendMessage,
      retryMessage: vi.fn(async () => {}),
      discardMessage: vi.fn(async () => {}),
    } as unknown as WorkspaceStoreValue;
    render(<ThreadPanel channel={channel("c1")} parent={parent} onClose={() => {}} />);
    await waitFor(() => expect([...document.querySelectorAll(".workspace-thread-replies [data-message-id]")].map((e) => e.getAttribute("data-message-id"))).toEqual(["r1", "r2"]));
    expect(within(document.querySelector(".workspace-thread-pending") as HTMLElement).getByText("Wartet auf Verbindung")).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Thread schließen");

    fireEvent.change(screen.getByLabelText("Im Thread antworten"), { target: { value: "  Danke  " } });
    fireEvent.click(screen.getByRole("button", { name: "Antwort senden" }));
    await waitFor(() => expect(document.querySelector('[data-message-id="r3"]')).toBeTruthy());
    expect(sendMessage).toHaveBeenCalledWith("Danke", "p1");
    expect((screen.getByLabelText("Im Thread antworten") as HTMLTextAreaElement).value).toBe("");
  });

  it("tells a reader where replies are not allowed", () => {
    state.store = {
      activeWorkspace: { workspaceId: "ws1" },
      bootstrap: bootstrap([member("me", "member")]),
      workspaceRequest: fakeWorkspaceRequest({ [`GET ${REPLIES}?limit=50`]: () => ({ items: [], nextCursor: null }) }).request,
      outbox: [],
    } as unknown as WorkspaceStoreValue;
    render(<ThreadPanel channel={channel("c1", { postingPolicy: { publisherMembershipIds: [], allowReplies: false, allowReactions: true } })} parent={parent} onClose={() => {}} />);
    expect(screen.getByText("Antworten sind in diesem Thread nicht erlaubt.")).toBeTruthy();
    expect(screen.queryByLabelText("Im Thread antworten")).toBeNull();
  });
});

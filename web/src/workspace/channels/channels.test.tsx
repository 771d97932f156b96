import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { fakeWorkspaceRequest } from "../testing/fakeWorkspaceRequest";
import type { WorkspaceBootstrap, WorkspaceChannel, WorkspaceMessage, WorkspaceStoreValue } from "../workspaceStore";
import { ScopedDrafts } from "../messages/scopedDrafts";
import { ChannelComposer, EMPTY_CHANNEL_DRAFT } from "./ChannelComposer";
import type { ChannelDraft } from "./ChannelComposer";
import { mayAddReaction, mayCreate, mayPostInChannel, mayRemoveReaction, mayReply } from "./channelRights";
import { pendingSaveFor, settingsFingerprint } from "./settingsSave";
import { readReplyPages } from "./threadPaging";
import { channelRecord } from "../testing/areaTestStore";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => state.store,
}));

const bootstrap = (role: string, membershipId = "me"): WorkspaceBootstrap =>
  ({ currentMembership: { membershipId, userId: "u-me", role }, members: [], capabilities: [] }) as unknown as WorkspaceBootstrap;

const channel = (patch: Partial<WorkspaceChannel> = {}) => channelRecord("c1", { name: "allgemein", ...patch });
const announcement = (allowReplies = true, allowReactions = true) =>
  channel({ postingPolicy: { publisherMembershipIds: ["pub"], allowReplies, allowReactions } });
const parent = { isDeleted: false } as WorkspaceMessage;

describe("channel rights", () => {
  it.each<[string, WorkspaceChannel, WorkspaceBootstrap | null, [post: boolean, reply: boolean, react: boolean, unreact: boolean, create: boolean]]>([
    ["a member in an open channel", channel(), bootstrap("member"), [true, true, true, true, true]],
    ["a guest", channel(), bootstrap("guest"), [false, false, false, false, false]],
    ["no bootstrap", channel(), null, [false, false, false, false, false]],
    ["a member in an announcement channel", announcement(), bootstrap("member"), [false, true, true, true, true]],
    ["a chosen publisher", announcement(), bootstrap("member", "pub"), [true, true, true, true, true]],
    ["the channel's creator", announcement(), bootstrap("member", "creator"), [true, true, true, true, true]],
    ["an owner", announcement(), bootstrap("owner"), [true, true, true, true, true]],
    ["an admin without replies or reactions", announcement(false, false), bootstrap("admin"), [true, false, false, true, true]],
    ["the server's permissions", channel({ permissions: { canPost: false, canReply: false, canReact: false, canManage: false } }), bootstrap("owner"), [false, false, false, true, true]],
    ["a guest whom the server lets post", channel({ permissions: { canPost: true, canReply: true, canReact: true, canManage: false } }), bootstrap("guest"), [true, false, false, false, false]],
  ])("%s", (_label, ch, boot, rights) => {
    expect([
      mayPostInChannel(ch, boot),
      mayReply(ch, boot, parent),
      mayAddReaction(ch, boot),
      mayRemoveReaction(boot),
      mayCreate(boot),
    ]).toEqual(rights);
  });

  it("allows no reply to a deleted message", () => {
    expect(mayReply(channel(), bootstrap("owner"), { isDeleted: true } as WorkspaceMessage)).toBe(false);
  });
});

describe("thread paging", () => {
  const reply = (id: string, text = id) => ({ messageId: id, text }) as WorkspaceMessage;
  const pages: Record<string, unknown> = {
    "/r?limit=50": { items: [reply("a"), reply("b")], nextCursor: "c2" },
    "/r?limit=50&cursor=c2": { items: [reply("b", "edited"), reply("c")], nextCursor: "c3" },
    "/r?limit=50&cursor=c3": { items: [reply("d")], nextCursor: "c4" },
  };
  const request = vi.fn(async (_method: string, path: string) => pages[path] ?? { items: [], nextCursor: null });

  it("reads from the first page, keeps first positions and the last content", async () => {
    const read = await readReplyPages(request as never, "/r", 2);
    expect(read.replies.map((r) => `${r.messageId}:${r.text}`)).toEqual(["a:a", "b:edited", "c:c"]);
    expect(read).toMatchObject({ nextCursor: "c3", pagesRead: 2 });
  });

  it("loading older replies twice reads three pages from the start", async () => {
    request.mockClear();
    const first = await readReplyPages(request as never, "/r", 1 + 1);
    const second = await readReplyPages(request as never, "/r", first.pagesRead + 1);
    expect(second.pagesRead).toBe(3);
    expect(request.mock.calls.slice(2).map((call) => call[1])).toEqual(["/r?limit=50", "/r?limit=50&cursor=c2", "/r?limit=50&cursor=c3"]);
  });

  it("stops at a cursor that repeats the one just used", async () => {
    const repeat = vi.fn(async (_m: string, path: string) =>
      path.includes("cursor") ? { items: [reply("z")], nextCursor: "same" } : { items: [reply("y")], nextCursor: "same" },
    );
    const read = await readReplyPages(repeat as never, "/r", 5);
    expect(repeat).toHaveBeenCalledTimes(2);
    expect(read).toMatchObject({ nextCursor: null, pagesRead: 2 });
  });
});

describe("channel settings save", () => {
  it("keeps the request id for the same change and takes a new one for another", () => {
    const policy = { publisherMembershipIds: ["b", "a"], allowReplies: true, allowReactions: false };
    const first = pendingSaveFor(null, settingsFingerprint("t1", policy));
    const same = pendingSaveFor(first, settingsFingerprint("t1", { ...policy, publisherMembershipIds: ["a", "b"] }));
    expect(same.clientRequestId).toBe(first.clientRequestId);
    for (const other of [settingsFingerprint("t2", policy), settingsFingerprint("t1", null), settingsFingerprint("t1", { ...policy, allowReplies: false })]) {
      expect(pendingSaveFor(first, other).clientRequestId).not.toBe(first.clientRequestId);
    }
  });
});

describe("composer", () => {
  afterEach(() => {
    cleanup();
    removeFakeBridge();
  });

  it("uploads only eight of twelve pasted images when two files are attached", async () => {
    const BASE = "/api/workspaces/v1/ws1/files";
    let plans = 0;
    const api = fakeWorkspaceRequest({
      [`GET ${BASE}?limit=100`]: () => ({ items: [{ fileId: "f1", name: "a.pdf" }, { fileId: "f2", name: "b.pdf" }], nextCursor: null }),
      [`POST ${BASE}/upload-plan`]: () => {
        plans += 1;
        return { uploadUrl: "https://tavelo-workspaces.s3.amazonaws.com/x", requiredHeaders: {}, file: { fileId: `new${plans}` }, version: { versionId: `v${plans}`, versionNumber: 1 } };
      },
    });
    for (let i = 1; i <= 12; i += 1) api.routes[`POST ${BASE}/new${i}/versions/v${i}/complete`] = () => ({ fileId: `new${i}`, name: `bild-${i}.png` });
    let staged = 0;
    installFakeBridge({
      tavelo_stage_clipboard_file: (args) => {
        staged += 1;
        const request = args.request as { fileName: string };
        return { uploadToken: `t${staged}`, fileName: request.fileName, contentType: "image/png", sizeBytes: 1, sha256: "00" };
      },
      tavelo_upload_file: () => ({ objectVersionId: "o" }),
    });
    state.store = {
      activeWorkspace: { workspaceId: "ws1" },
      bootstrap: bootstrap("member"),
      workspaceRequest: api.request,
      sendMessage: vi.fn(),
      reportChannelDraft: vi.fn(),
    } as unknown as WorkspaceStoreValue;
    render(<ChannelComposer channel={channel()} drafts={new ScopedDrafts<ChannelDraft>(EMPTY_CHANNEL_DRAFT)} />);
    fireEvent.click(await screen.findByRole("button", { name: "Workspace-Datei anhängen (2)" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "a.pdf" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "b.pdf" }));
    const images = Array.from({ length: 12 }, (_, i) => new File([new Uint8Array([i + 1])], `bild-${i + 1}.png`, { type: "image/png" }));
    fireEvent.paste(screen.getByRole("textbox", { name: "Nachricht an #allgemein" }), {
      clipboardData: { items: images.map((file) => ({ kind: "file", getAsFile: () => file })) },
    });
    await waitFor(() => expect(document.querySelectorAll(".composer-attachments li")).toHaveLength(10));
    expect(staged).toBe(8);
    expect(plans).toBe(8);
  });

  it("hands every draft change to the store, which reports the user's typing", async () => {
    const reportChannelDraft = vi.fn();
    state.store = {
      activeWorkspace: { workspaceId: "ws1" },
      bootstrap: bootstrap("member"),
      workspaceRequest: fakeWorkspaceRequest({ "GET /api/workspaces/v1/ws1/files?limit=100": () => ({ items: [], nextCursor: null }) }).request,
      sendMessage: vi.fn(),
      reportChannelDraft,
    } as unknown as WorkspaceStoreValue;
    render(<ChannelComposer channel={channel()} drafts={new ScopedDrafts<ChannelDraft>(EMPTY_CHANNEL_DRAFT)} />);
    fireEvent.change(screen.getByRole("textbox", { name: "Nachricht an #allgemein" }), { target: { value: "Hallo" } });
    await waitFor(() => expect(reportChannelDraft).toHaveBeenLastCalledWith("Hallo"));
    expect(reportChannelDraft).toHaveBeenCalledWith("");
  });
});

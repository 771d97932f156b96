import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { closeDurableRecords } from "../../shared/durableStorage";

import { removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import type { WorkspaceMessage } from "../workspaceRecords";
import { WorkspaceSession } from "../workspaceSession";
import { channel, installWorkspaceShell, summary, workspaceRoutes } from "../testing/workspaceTestService";
import { renderHook } from "@testing-library/react";

import { dispatchWorkspaceEvent, dispatchWorkspaceReconnect, hasWorkspaceListeners } from "../realtime/workspaceEvents";
import { LEGACY_ENTRY, OFFLINE_NOTICE, OFFLINE_STORAGE_NOT_READY, QUEUE_UPDATE_FAILED, retryDelayMs } from "./channelSide";
import { useChannelLoops } from "./useChannelLoops";
import { mergeWorkspaceMessages } from "./mergeWorkspaceMessages";
import { OUTBOX_LIMIT, WorkspaceOfflineStore, WorkspaceOutboxFullError } from "./workspaceOfflineStore";
import type { OutboxEntry } from "./workspaceOfflineStore";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
// Settles until `done` holds (each queue write is a storage transaction), a bounded number of times.
async function settleUntil(done: () => boolean) {
  for (let round = 0; round < 200 && !done(); round += 1) await settle();
}
const A = summary("ws-a");
const base = "/api/workspaces/v1/ws-a";
const general = channel("ws-a", "general");
const membership = { membershipId: "m-1", workspaceId: "ws-a", userId: "u1", role: "member", status: "active", authorizationVersion: 1 };

const message = (messageId: string, over: Partial<WorkspaceMessage> = {}): WorkspaceMessage => ({
  messageId,
  workspaceId: "ws-a",
  channelId: "general",
  parentMessageId: null,
  senderMembershipId: "m-1",
  text: messageId,
  createdAtUtc: `2024-05-01T08:00:0${messageId.length % 10}Z`,
  updatedAtUtc: "2024-05-01T08:00:00Z",
  version: 1,
  isDeleted: false,
  isPinned: false,
  attachments: [],
  ...over,
});

type Route = (body: unknown) => unknown;
let fake: FakeNativeBridge;

async function openGeneral(lease: Record<string, Route> = {}) {
  const routes = {
    ...workspaceRoutes([A]),
    [`GET ${base}/bootstrap`]: () => ({ workspace: A, currentMembership: membership, members: [membership], capabilities: [] }),
    [`GET ${base}/channels/general/messages?limit=100`]: () => ({ items: [] }),
    ...lease,
  };
  fake = installWorkspaceShell(routes);
  const session = new WorkspaceSession();
  session.setUser("u1");
  await settle();
  await session.select(A);
  await session.channelSide.openChannel(general);
  return session;
}

const posts = () =>
  fake
    .callsOf("tavelo_workspace_request")
    .map((args) => args.request as { method: string; path: string; body?: Record<string, unknown> })
    .filter((request) => request.method === "POST" && request.path === `${base}/channels/general/messages`);

const offlineStore = () => new WorkspaceOfflineStore("u1");

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal("indexedDB", new IDBFactory());
});
afterEach(() => {
  removeFakeBridge();
  closeDurableRecords();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("opening a channel", () => {
  it("shows the cache at once, then the merged answer, which it caches", async () => {
    offlineStore().saveMessages("ws-a", "general", [message("cached")]);
    const session = await openGeneral({ [`GET ${base}/channels/general/messages?limit=100`]: () => ({ items: [message("fresh")] }) });
    expect(session.snapshot().messages.map((m) => m.messageId).sort()).toEqual(["cached", "fresh"]);
    expect(offlineStore().loadMessages("ws-a", "general")?.map((m) => m.messageId).sort()).toEqual(["cached", "fresh"]);
    expect(session.snapshot()).toMatchObject({ activeChannel: general, loading: false, error: "" });
  });

  it.each([
    ["with a cache, the offline notice", true, OFFLINE_NOTICE],
    ["without one, the failure", false, "Netzwerkfehler"],
  ])("a failed load shows %s", async (_case, cached, error) => {
    if (cached) offlineStore().saveMessages("ws-a", "general", [message("cached")]);
    const session = await openGeneral({
      [`GET ${base}/channels/general/messages?limit=100`]: () => {
        throw "Netzwerkfehler";
      },
    });
    expect(session.snapshot()).toMatchObject({ error, loading: false });
    expect(session.snapshot().messages).toHaveLength(cached ? 1 : 0);
  });

  it("discards a cache saved 31 days ago", () => {
    const store = offlineStore();
    store.saveMessages("ws-a", "general", [message("old")]);
    expect(store.loadMessages("ws-a", "general", Date.now() + 31 * 86_400_000)).toBeNull();
    expect(localStorage.getItem(store.messagesKey("ws-a", "general"))).toBeNull();
  });

  it("an answer for a channel that is no longer open is dropped", async () => {
    let answer: (value: unknown) => void = () => {};
    const session = await openGeneral({
      [`GET ${base}/channels/slow/messages?limit=100`]: () => new Promise((resolve) => (answer = resolve)),
    });
    const slow = session.channelSide.openChannel(channel("ws-a", "slow"));
    await session.channelSide.openChannel(general);
    answer({ items: [message("late", { channelId: "slow" })] });
    await slow;
    expect(session.snapshot().activeChannel?.channelId).toBe("general");
    expect(session.snapshot().messages).toEqual([]);
  });
});

describe("re-opening the open channel", () => {
  it("keeps a message delivered while the re-open was under way", async () => {
    let answer: (value: unknown) => void = () => {};
    let reads = 0;
    const session = await openGeneral({
      [`GET ${base}/channels/general/messages?limit=100`]: () => {
        reads += 1;
        return reads === 1 ? { items: [message("old")] } : new Promise((resolve) => (answer = resolve));
      },
      [`POST ${base}/channels/general/messages`]: () => message("mine"),
    });
    const reopening = session.channelSide.openChannel(general);
    await session.channelSide.sendMessage("mine");
    await vi.waitFor(() => expect(session.snapshot().messages.map((m) => m.messageId)).toContain("mine"));
    // The service's page was read before the message arrived there.
    answer({ items: [message("old")] });
    await reopening;
    expect(session.snapshot().messages.map((m) => m.messageId).sort()).toEqual(["mine", "old"]);
    expect(offlineStore().loadMessages("ws-a", "general")?.map((m) => m.messageId).sort()).toEqual(["mine", "old"]);
  });

  it("reads the open channel again once the realtime connection is back, and not after the loops stopped", async () => {
    let page = [message("before")];
    const session = await openGeneral({ [`GET ${base}/channels/general/messages?limit=100`]: () => ({ items: page }) });
    const loops = renderHook(() => useChannelLoops(session, "ws-a", "general"));
    page = [message("before"), message("during-outage")];
    dispatchWorkspaceReconnect("ws-a");
    await vi.waitFor(() => expect(session.snapshot().messages.map((m) => m.messageId)).toContain("during-outage"));
    expect(session.snapshot().messages.map((m) => m.messageId)).toContain("before");
    loops.unmount();
    const reads = fake.callsOf("tavelo_workspace_request").length;
    dispatchWorkspaceReconnect("ws-a");
    await settle();
    expect(fake.callsOf("tavelo_workspace_request").length).toBe(reads);
  });
});

describe("merging messages", () => {
  it("keeps the higher version, on equal versions the later update, newest first, at most 100", () => {
    const older = message("m", { version: 2, updatedAtUtc: "2024-05-01T09:00:00Z", text: "a" });
    const later = message("m", { version: 2, updatedAtUtc: "2024-05-01T10:00:00Z", text: "b" });
    expect(mergeWorkspaceMessages([later], [older])[0].text).toBe("b");
    expect(mergeWorkspaceMessages([older], [later])[0].text).toBe("b");
    expect(mergeWorkspaceMessages([message("m", { version: 3, text: "c" })], [later])[0].text).toBe("c");
    const many = Array.from({ length: 120 }, (_, i) => message(`x${i}`, { createdAtUtc: `2024-05-01T08:${String(i % 60).padStart(2, "0")}:${String(Math.floor(i / 60)).padStart(2, "0")}Z` }));
    const merged = mergeWorkspaceMessages(many, []);
    expect(merged).toHaveLength(100);
    expect(merged[0].createdAtUtc >= merged[99].createdAtUtc).toBe(true);
  });
});

describe("the send queue", () => {
  const staged = (id: string): Omit<OutboxEntry, "attempts" | "status" | "lastError"> => ({
    clientRequestId: id,
    workspaceId: "ws-a",
    channelId: "general",
    text: id,
    parentMessageId: null,
    senderMembershipId: "m-1",
    attachmentFileIds: [],
    createdAtUtc: "2024-05-01T08:00:00Z",
  });

  it("refuses a 201st entry and keeps the 200, but re-staging one of them is allowed", async () => {
    const store = offlineStore();
    for (let i = 0; i < OUTBOX_LIMIT; i += 1) await store.stage(staged(`e${i}`));
    await expect(store.stage(staged("one-more"))).rejects.toThrow(WorkspaceOutboxFullError);
    await expect(store.stage(staged("one-more"))).rejects.toThrow("workspace_outbox_full");
    expect(store.readQueue()).toHaveLength(OUTBOX_LIMIT);
    const queue = await store.stage({ ...staged("e5"), text: "again" });
    expect(queue).toHaveLength(OUTBOX_LIMIT);
    expect(queue.at(-1)).toMatchObject({ clientRequestId: "e5", text: "again", attempts: 0, status: "queued" });
  });

  it("reads only deliverable entries, and an unreadable queue as empty", async () => {
    const key = "tavelo.workspace.offline.v1:u1:outbox";
    const good = { ...staged("ok"), attempts: 0, status: "queued", lastError: "" };
    localStorage.setItem(
      key,
      JSON.stringify([
        good,
        { ...good, clientRequestId: 7 },
        { ...good, text: "   " },
        { ...good, text: " ", attachmentFileIds: ["f-1"] },
        { ...good, text: "x".repeat(8001) },
        { ...good, attachmentFileIds: "f-1" },
        { ...good, attachmentFileIds: undefined, clientRequestId: "no-list" },
        null,
      ]),
    );
    expect((await offlineStore().ready()).map((entry) => [entry.clientRequestId, entry.attachmentFileIds])).toEqual([
      ["ok", []],
      ["ok", ["f-1"]],
      ["no-list", []],
    ]);
    closeDurableRecords();
    vi.stubGlobal("indexedDB", new IDBFactory());
    localStorage.setItem(key, "{not json");
    expect(await offlineStore().ready()).toEqual([]);
  });

  // A killed engine keeps nothing of local storage's last seconds: a restart (a new store)
  // finds what showed as queued from durable storage alone, and a queue an earlier version
  // kept in local storage is taken in once.
  it("a queued message is on disk before it shows, and a restart finds it once", async () => {
    const key = "tavelo.workspace.offline.v1:u1:outbox";
    localStorage.setItem(key, JSON.stringify([{ ...staged("earlier"), attempts: 2, status: "queued", lastError: "500" }]));
    const store = offlineStore();
    expect((await store.ready()).map((entry) => entry.clientRequestId)).toEqual(["earlier"]);
    expect(localStorage.getItem(key)).toBeNull();
    await store.stage(staged("shown"));
    localStorage.clear();
    const restarted = offlineStore();
    expect((await restarted.ready()).map((entry) => [entry.clientRequestId, entry.attempts])).toEqual([
      ["earlier", 2],
      ["shown", 0],
    ]);
    await restarted.remove("earlier");
    expect((await offlineStore().ready()).map((entry) => entry.clientRequestId)).toEqual(["shown"]);
  });

  it("sends at once with the entry's request id and membership, then leaves the queue", async () => {
    const sent = message("sent");
    const session = await openGeneral({ [`POST ${base}/channels/general/messages`]: () => sent });
    await session.channelSide.sendMessage("  Hallo  ", undefined, ["f-1", "f-1", "f-2"]);
    const [entry] = session.snapshot().outbox;
    expect(entry).toMatchObject({ text: "Hallo", attachmentFileIds: ["f-1", "f-2"], senderMembershipId: "m-1" });
    await settleUntil(() => session.snapshot().outbox.length === 0);
    expect(posts().map((post) => post.body)).toEqual([
      { text: "Hallo", parentMessageId: null, clientRequestId: entry.clientRequestId, attachmentFileIds: ["f-1", "f-2"], expectedMembershipId: "m-1" },
    ]);
    expect(session.snapshot().outbox).toEqual([]);
    expect(session.snapshot().messages.map((m) => m.messageId)).toEqual(["sent"]);
  });

  it("ignores empty and over-long texts, and refuses without a channel or a bootstrap of the user", async () => {
    const session = await openGeneral();
    await session.channelSide.sendMessage("   ");
    await session.channelSide.sendMessage("x".repeat(8001));
    expect(session.snapshot().outbox).toEqual([]);
    session.usePersonal();
    await expect(session.channelSide.sendMessage("Hallo")).rejects.toThrow(OFFLINE_STORAGE_NOT_READY);
  });

  it("retries a network failure after 3, 6, 12, 24, 48 and then 60 seconds, and never a 422", async () => {
    expect([0, 1, 2, 3, 4, 5, 6, 9].map(retryDelayMs)).toEqual([3000, 6000, 12000, 24000, 48000, 60000, 60000, 60000]);
    vi.useFakeTimers({ toFake: ["Date"] });
    let answer = "Netzwerk nicht erreichbar";
    const session = await openGeneral({
      [`POST ${base}/channels/general/messages`]: () => {
        throw answer;
      },
    });
    await session.channelSide.sendMessage("Hallo");
    await settleUntil(() => session.snapshot().outbox[0]?.attempts === 1);
    const delays: number[] = [];
    for (let round = 0; round < 6; round += 1) {
      const [entry] = session.snapshot().outbox;
      delays.push(entry.nextAttemptAt! - Date.now());
      const before = posts().length;
      vi.setSystemTime(entry.nextAttemptAt! - 1);
      await session.channelSide.flush();
      expect(posts().length).toBe(before);
      vi.setSystemTime(entry.nextAttemptAt!);
      await session.channelSide.flush();
      expect(posts().length).toBe(before + 1);
    }
    expect(delays).toEqual([3000, 6000, 12000, 24000, 48000, 60000]);
    expect(session.snapshot().outbox[0]).toMatchObject({ status: "queued", attempts: 7, lastError: "Netzwerk nicht erreichbar" });

    answer = "[workspace-http-status:422] [invalid-text] Text ungültig";
    vi.setSystemTime(session.snapshot().outbox[0].nextAttemptAt!);
    await session.channelSide.flush();
    expect(session.snapshot().outbox[0]).toMatchObject({ status: "conflict", lastError: answer });
    const before = posts().length;
    vi.setSystemTime(Date.now() + 3_600_000);
    await session.channelSide.flush();
    expect(posts().length).toBe(before);
  });

  it("retries at once a message whose retry time was set before the wall clock went back an hour", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const session = await openGeneral({
      [`POST ${base}/channels/general/messages`]: () => {
        throw "Netzwerk nicht erreichbar";
      },
    });
    await session.channelSide.sendMessage("Hallo");
    await settleUntil(() => session.snapshot().outbox[0]?.attempts === 1);
    const before = posts().length;
    await session.channelSide.flush();
    expect(posts().length).toBe(before);
    vi.setSystemTime(Date.now() - 3_600_000);
    await session.channelSide.flush();
    expect(posts().length).toBe(before + 1);
  });

  it("a lost session keeps the message waiting without back-off, stops the walk there, and sends it once the session is back", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    let answer: string | null = "Keine gespeicherte Tavelo-Sitzung vorhanden.";
    const store = offlineStore();
    await store.stage(staged("first"));
    await store.stage(staged("second"));
    const session = await openGeneral({
      [`POST ${base}/channels/general/messages`]: (body) => {
        if (answer) throw answer;
        return message(String((body as { clientRequestId: string }).clientRequestId));
      },
    });
    await session.channelSide.flush();
    // The second entry is not tried while the session is gone.
    expect(posts().map((post) => post.body?.clientRequestId)).toEqual(["first"]);
    expect(session.snapshot().outbox[0]).toMatchObject({ status: "queued", attempts: 0, nextAttemptAt: 0, lastError: answer });

    answer = "Die Workspace-Berechtigung oder Gerätesitzung wurde geändert. Bitte Workspace erneut auswählen.";
    await session.channelSide.flush();
    expect(session.snapshot().outbox.map((entry) => entry.status)).toEqual(["queued", "queued"]);

    answer = null;
    await session.channelSide.flush();
    await session.channelSide.flush();
    expect(session.snapshot().outbox).toEqual([]);
    expect(posts().map((post) => post.body?.clientRequestId)).toEqual(["first", "first", "first", "second"]);
  });

  it("an entry without a membership is a conflict until the user retries it, which fills it in", async () => {
    const store = offlineStore();
    const legacy = staged("legacy");
    delete legacy.senderMembershipId;
    await store.stage(legacy);
    let fail = true;
    const session = await openGeneral({
      [`POST ${base}/channels/general/messages`]: () => {
        if (fail) throw "Netzwerk";
        return message("legacy-sent");
      },
    });
    await session.channelSide.flush();
    expect(posts()).toEqual([]);
    expect(session.snapshot().outbox[0]).toMatchObject({ status: "conflict", lastError: LEGACY_ENTRY, attempts: 1 });
    await session.channelSide.flush();
    expect(posts()).toEqual([]);

    fail = false;
    await session.channelSide.retryMessage("legacy");
    expect(posts().map((post) => post.body?.expectedMembershipId)).toEqual(["m-1"]);
    expect(session.snapshot().outbox).toEqual([]);
  });

  it("entries of another workspace wait; a discarded entry is not sent", async () => {
    const store = offlineStore();
    await store.stage({ ...staged("elsewhere"), workspaceId: "ws-b" });
    await store.stage(staged("dropped"));
    const session = await openGeneral({ [`POST ${base}/channels/general/messages`]: () => message("x") });
    await session.channelSide.discardMessage("dropped");
    await session.channelSide.flush();
    expect(posts()).toEqual([]);
    expect(session.snapshot().outbox.map((entry) => entry.clientRequestId)).toEqual(["elsewhere"]);
  });
});

describe("while the store lives", () => {
  it("a new message of the open channel re-reads it; one of another channel does not", async () => {
    const session = await openGeneral();
    const reads = () => fake.callsOf("tavelo_workspace_request").filter((args) => (args.request as { path: string }).path.endsWith("/messages?limit=100")).length;
    const loops = renderHook(() => useChannelLoops(session, "ws-a", "general"));
    const before = reads();
    const event = { contract: "tavelo-realtime/v1", eventId: "ev-1", workspaceId: "ws-a", occurredAtUtc: "2024-05-01T08:00:00Z" } as const;
    dispatchWorkspaceEvent({ ...event, type: "message.created", channelId: "design", messageId: "m-9" });
    dispatchWorkspaceEvent({ ...event, type: "typing.changed", channelId: "general" });
    expect(reads()).toBe(before);
    dispatchWorkspaceEvent({ ...event, type: "message.created", channelId: "general", messageId: "m-9" });
    await settle();
    expect(reads()).toBe(before + 1);
    loops.unmount();
    expect(hasWorkspaceListeners("ws-a")).toBe(false);
  });

  it("a storage failure while recording a failed send is shown", async () => {
    vi.stubGlobal("indexedDB", undefined);
    const session = await openGeneral({
      [`POST ${base}/channels/general/messages`]: () => {
        throw "Netzwerk";
      },
    });
    const original = Storage.prototype.setItem;
    let outboxWrites = 0;
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.endsWith(":outbox") && ++outboxWrites > 1) throw new Error("QuotaExceededError");
      original.call(this, key, value);
    });
    await session.channelSide.sendMessage("Hallo");
    await settle();
    expect(session.snapshot().error).toBe(QUEUE_UPDATE_FAILED);
    expect(session.snapshot().outbox).toHaveLength(1);
    setItem.mockRestore();
  });
});

describe("channel refresh and posting policy", () => {
  it("a refused refresh switches the open channel's rights off", async () => {
    const session = await openGeneral({
      [`GET ${base}/channels/general`]: () => {
        throw "[workspace-http-status:403] Kein Zugriff";
      },
    });
    await session.channelSide.refreshChannel().catch((failure) => session.channelSide.reportRefreshFailure(failure));
    expect(session.snapshot().activeChannel?.permissions).toEqual({ canPost: false, canReply: false, canReact: false, canManage: false });
    expect(session.snapshot().error).toBe("[workspace-http-status:403] Kein Zugriff");
  });

  it("a policy update wins over a refresh started before it", async () => {
    let refreshed: (value: unknown) => void = () => {};
    const policy = { publisherMembershipIds: ["m-1"], allowReplies: false, allowReactions: true };
    const session = await openGeneral({
      [`GET ${base}/channels/general`]: () => new Promise((resolve) => (refreshed = resolve)),
      [`PUT ${base}/channels/general/posting-policy`]: () => ({ ...general, postingPolicy: policy }),
    });
    const refresh = session.channelSide.refreshChannel();
    await session.channelSide.updateChannelPostingPolicy(general, policy, "req-1");
    refreshed({ ...general, name: "stale" });
    await refresh;
    expect(session.snapshot().activeChannel).toMatchObject({ name: "general", postingPolicy: policy });
    expect(session.snapshot().channels[0].postingPolicy).toEqual(policy);
    await expect(session.channelSide.updateChannelPostingPolicy(channel("ws-b", "x"), null, "req-2")).rejects.toThrow(
      "Workspace context changed.",
    );
  });
});

import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deferred, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { installListLayout } from "../../shared/testing/fakeListLayout";
import { member, areaStore } from "../testing/areaTestStore";
import type { AreaRoute } from "../testing/areaTestStore";
import { OUTBOX_FULL, OUTBOX_SENT_EVENT } from "../conversations/conversationOutbox";
import type { ConversationOutbox, OutboxSnapshot } from "../conversations/conversationOutbox";
import type { WorkspaceRequest } from "../pagedRead";
import { countingUploadPlan, heldUploadPlan, installStagingBridge, pasteImages } from "../testing/pastedUploadFixture";
import type { WorkspaceMessage, WorkspaceStoreValue } from "../workspaceStore";
import { DraftStore } from "./conversationDrafts";
import { CHAT_PAGINATION_STUCK, readAllConversations, SESSION_INACTIVE } from "./conversationRecords";
import type { WorkspaceConversation } from "./conversationRecords";
import { conversationRows } from "./conversationRows";
import { mergeConversationMessages } from "./mergeConversationMessages";
import { newConversationReady } from "./NewConversationDialog";
import { useConversationMessages } from "./useConversationMessages";
import { WorkspaceConversationsScreen } from "./WorkspaceConversationsScreen";
import { SessionDraftsProvider } from "../messages/sessionDrafts";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => state.store,
}));

const WS = "/api/workspaces/v1/ws-1";
const C = `${WS}/conversations`;
const me = member("m-me", "member", "Ich");
const lena = member("m-lena", "member", "Lena");
const tom = member("m-tom", "admin", "Tom");
const gone = member("m-gone", "member", "Weg", { status: "removed" });

const conversation = (conversationId: string, kind: string, participants: string[], name: string | null = null): WorkspaceConversation => ({
  conversationId,
  workspaceId: "ws-1",
  kind,
  name,
  participantMembershipIds: participants,
});
const message = (messageId: string, createdAtUtc: string, over: Partial<WorkspaceMessage> = {}): WorkspaceMessage => ({
  messageId,
  workspaceId: "ws-1",
  channelId: "c-lena",
  parentMessageId: null,
  senderMembershipId: "m-lena",
  text: messageId,
  createdAtUtc,
  updatedAtUtc: createdAtUtc,
  version: 1,
  isDeleted: false,
  isPinned: false,
  attachments: [],
  ...over,
});

beforeEach(() => {
  vi.stubGlobal("indexedDB", new IDBFactory());
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.unstubAllGlobals();
});

describe("conversation rows", () => {
  const direct = conversation("c-lena", "direct", ["m-me", "m-lena"]);
  const group = conversation("c-group", "group", ["m-me", "m-lena", "m-tom"], "Runde");
  const threeWayDirect = conversation("c-odd", "direct", ["m-me", "m-tom", "m-lena"]);
  const foreign = conversation("c-foreign", "direct", ["m-lena", "m-tom"]);
  const otherWorkspace = { ...conversation("c-other", "group", ["m-me", "m-tom"], "Fremd"), workspaceId: "ws-2" };
  const all = [group, threeWayDirect, direct, foreign, otherWorkspace];
  const members = [me, tom, lena, gone, lena];

  it.each([
    ["may send", true, ["member:m-tom", "member:m-lena", "conversation:c-group", "conversation:c-odd"]],
    ["may not send", false, ["member:m-lena", "conversation:c-group", "conversation:c-odd"]],
  ])("colleagues first in bootstrap order, then the other conversations in server order (%s)", (_case, maySend, keys) => {
    const rows = conversationRows(all, members, "ws-1", "m-me", maySend);
    expect(rows.map((row) => row.key)).toEqual(keys);
    expect(rows.find((row) => row.key === "member:m-lena")?.conversation?.conversationId).toBe("c-lena");
  });

  it.each<[string, readonly string[], string, boolean]>([
    ["direct with one", ["m-a"], "", true],
    ["direct with two", ["m-a", "m-b"], "", false],
    ["group with two and a name", ["m-a", "m-b"], " Ab ", true],
    ["group with a one-letter name", ["m-a", "m-b"], "  A ", false],
    ["group with one other", ["m-a"], "Team", false],
  ])("a new %s may start: %s", (label, chosen, name, ready) => {
    expect(newConversationReady(label.startsWith("group") ? "group" : "direct", chosen, name)).toBe(ready);
  });
});

describe("conversation reads", () => {
  it("reads every page and fails on a cursor that comes back", async () => {
    const pages: Record<string, unknown> = {
      [`${C}?limit=100`]: { items: [conversation("a", "direct", [])], nextCursor: "2" },
      [`${C}?limit=100&cursor=2`]: { items: [conversation("b", "direct", [])], nextCursor: null },
    };
    const request = async <T,>(_m: string, path: string) => pages[path] as T;
    expect((await readAllConversations(request, C)).map((c) => c.conversationId)).toEqual(["a", "b"]);
    pages[`${C}?limit=100&cursor=2`] = { items: [], nextCursor: "2" };
    await expect(readAllConversations(request, C)).rejects.toThrow(CHAT_PAGINATION_STUCK);
  });

  it("merges by id with the newer or equal version, ordered by instant then id, unreadable times keeping their place", () => {
    const kept = [message("b", "2024-05-01T10:00:00+02:00"), message("x", "kaputt"), message("a", "2024-05-01T09:00:00Z", { text: "new", version: 2 })];
    const merged = mergeConversationMessages(kept, [
      message("a", "2024-05-01T09:00:00Z", { text: "old", version: 1 }),
      message("c", "2024-05-01T07:59:00Z"),
      message("b", "2024-05-01T08:00:00Z", { text: "same version wins", version: 1 }),
    ]);
    expect(merged.map((m) => `${m.messageId}:${m.text}`)).toEqual(["c:c", "x:x", "b:same version wins", "a:new"]);
  });
});

describe("conversation messages", () => {
  const noHints = () => () => {};
  const deferred = () => {
    let resolve!: (value: unknown) => void;
    const promise = new Promise((r) => (resolve = r));
    return { promise, resolve };
  };

  function stubOutbox(stage: ConversationOutbox["stage"]) {
    const snapshot: OutboxSnapshot = { items: [], error: null };
    return {
      scope: '["u","ws-1","m-me"]',
      stage: vi.fn(stage),
      subscribe: () => () => {},
      getSnapshot: () => snapshot,
      refresh: async () => [],
    } as unknown as ConversationOutbox;
  }

  it("ignores a refresh that started before a delivery arrived; the next one merges", async () => {
    const reads = [deferred(), deferred()];
    let n = 0;
    const request = vi.fn(async () => reads[n++].promise) as unknown as WorkspaceRequest;
    const outbox = stubOutbox(async () => ({}) as never);
    const drafts = new DraftStore();
    const hook = renderHook(() => useConversationMessages(`${C}/c-lena`, "ws-1", "c-lena", request, drafts, outbox, true, noHints));
    await waitFor(() => expect(request).toHaveBeenCalledTimes(1));
    act(() => {
      window.dispatchEvent(new CustomEvent(OUTBOX_SENT_EVENT, { detail: { scope: outbox.scope, conversationId: "c-lena", message: message("sent", "2024-05-01T09:00:00Z") } }));
    });
    await act(async () => reads[0].resolve({ items: [message("late", "2024-05-01T08:00:00Z")], nextCursor: null }));
    expect(hook.result.current.messages.map((m) => m.messageId)).toEqual(["sent"]);
    void hook.result.current.refresh();
    await act(async () => reads[1].resolve({ items: [message("late", "2024-05-01T08:00:00Z")], nextCursor: null }));
    expect(hook.result.current.messages.map((m) => m.messageId)).toEqual(["late", "sent"]);
  });

  it("stages with the kept request id while the body is unchanged, a new one once it changes, and keeps a draft edited meanwhile", async () => {
    let fail = true;
    const staging = deferred();
    const outbox = stubOutbox(async () => {
      if (fail) throw new Error(OUTBOX_FULL);
      await staging.promise;
      return {} as never;
    });
    const request = vi.fn(async () => ({ items: [] }) as never);
    const drafts = new DraftStore();
    const hook = renderHook(() => useConversationMessages(`${C}/c-lena`, "ws-1", "c-lena", request, drafts, outbox, true, noHints));
    const stage = outbox.stage as unknown as ReturnType<typeof vi.fn>;
    const idOf = (call: number) => stage.mock.calls[call][2];

    act(() => hook.result.current.setDraft({ text: " Hallo " }));
    await act(() => hook.result.current.send());
    expect(hook.result.current.error).toEqual(new Error(OUTBOX_FULL));
    await act(() => hook.result.current.send());
    expect(idOf(1)).toBe(idOf(0));
    expect(stage.mock.calls[0][1]).toEqual({ text: "Hallo", parentMessageId: null, attachmentFileIds: [] });

    fail = false;
    act(() => hook.result.current.setDraft({ text: "Hallo Lena" }));
    let sending!: Promise<void>;
    act(() => {
      sending = hook.result.current.send();
    });
    expect(idOf(2)).not.toBe(idOf(0));
    act(() => hook.result.current.setDraft({ text: "Hallo Lena, und" }));
    await act(async () => {
      staging.resolve(undefined);
      await sending;
    });
    expect(hook.result.current.draft).toMatchObject({ text: "Hallo Lena, und", sending: false, pendingSend: null, sendError: null });
  });
});

describe("chats screen", () => {
  const bootstrap = (over: Record<string, unknown> = {}) => () => ({
    workspace: { workspaceId: "ws-1" },
    currentMembership: me,
    members: [me, lena, tom],
    capabilities: [],
    serverTimeUtc: "2024-05-01T08:00:00Z",
    ...over,
  });

  function mount(routes: Record<string, AreaRoute>, target: Parameters<typeof WorkspaceConversationsScreen>[0]["navigationTarget"] = null) {
    const service = areaStore({
      current: me,
      members: [me, lena, tom],
      routes: {
        [`GET ${WS}/bootstrap`]: bootstrap(),
        [`GET ${C}?limit=100`]: () => ({ items: [conversation("c-lena", "direct", ["m-me", "m-lena"])], nextCursor: null }),
        [`GET ${WS}/files?limit=100`]: () => ({ items: [] }),
        [`GET ${C}/c-lena/messages?limit=100`]: () => ({ items: [message("msg-1", "2024-05-01T08:00:00Z", { text: "Hallo du" })], nextCursor: null }),
        ...routes,
      },
    });
    state.store = service.value;
    const closed = vi.fn();
    render(<WorkspaceConversationsScreen navigationTarget={target} onLinkedMessageClosed={closed} presence={[{ membershipId: "m-lena", availability: "online" }]} />);
    return { ...service, closed };
  }

  const row = (key: string) => document.querySelector(`[data-row-key="${key}"]`) as HTMLButtonElement;
  // Lena's row once the list has brought her conversation.
  const listed = () => waitFor(() => expect(document.querySelector('[data-row-key="member:m-lena"][data-conversation-id="c-lena"]')).toBeTruthy());

  it("opens a colleague's conversation, sends through the outbox and shows the delivered message", async () => {
    const posted: unknown[] = [];
    const service = mount({
      [`POST ${C}/c-lena/messages`]: (body) => {
        posted.push(body);
        return message("msg-2", "2024-05-01T09:00:00Z", { senderMembershipId: "m-me", text: "Bis gleich" });
      },
    });
    await listed();
    fireEvent.click(row("member:m-lena"));
    await waitFor(() => expect(document.querySelector('[data-message-id="msg-1"]')?.textContent).toContain("Hallo du"));
    expect(screen.getByText("Online")).toBeTruthy();
    const field = screen.getByRole("textbox", { name: "Nachricht schreiben" });
    fireEvent.change(field, { target: { value: "  Bis gleich " } });
    fireEvent.click(screen.getByRole("button", { name: "Senden" }));
    await waitFor(() => expect(document.querySelector('[data-message-id="msg-2"]')).toBeTruthy());
    expect(posted).toEqual([
      { text: "Bis gleich", parentMessageId: null, attachmentFileIds: [], clientRequestId: expect.any(String), expectedMembershipId: "m-me" },
    ]);
    expect((field as HTMLTextAreaElement).value).toBe("");
    expect(document.querySelector('[data-message-id="msg-2"]')?.getAttribute("data-direction")).toBe("outgoing");
    expect(service.writes().filter((w) => w.method === "POST")).toHaveLength(1);
  });

  it("names a list read's transport failure in words, and the next read that gets through takes it down", async () => {
    let reads = 0;
    mount({
      [`GET ${C}?limit=100`]: () => {
        if (++reads === 1) throw "error sending request: CONNECT tunnel failed, response 407";
        return { items: [conversation("c-lena", "direct", ["m-me", "m-lena"])], nextCursor: null };
      },
    });
    const sentence = "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen.";
    expect((await screen.findByRole("alert")).textContent).toBe(sentence);
    act(() => void window.dispatchEvent(new Event("online")));
    await listed();
    await waitFor(() => expect(screen.queryByText(sentence)).toBeNull());
  });

  it("the conversation list is one Tab stop, with the arrows, Home and End moving inside it", async () => {
    mount({});
    await listed();
    const rows = () => Array.from(document.querySelectorAll<HTMLButtonElement>(".thread-row"));
    const stops = () => rows().filter((button) => button.tabIndex === 0);
    expect(rows().length).toBeGreaterThan(1);
    expect(stops()).toEqual([rows()[0]]);
    rows()[0].focus();
    fireEvent.keyDown(rows()[0], { key: "ArrowDown" });
    expect(document.activeElement).toBe(rows()[1]);
    expect(stops()).toEqual([rows()[1]]);
    fireEvent.keyDown(rows()[1], { key: "ArrowUp" });
    expect(document.activeElement).toBe(rows()[0]);
    fireEvent.keyDown(rows()[0], { key: "End" });
    expect(document.activeElement).toBe(rows()[rows().length - 1]);
    fireEvent.keyDown(document.activeElement!, { key: "Home" });
    expect(document.activeElement).toBe(rows()[0]);
  });

  it("keeps an unsent text for the session when the user visits another area and comes back", async () => {
    mount({});
    cleanup();
    const screenIn = (area: boolean) => (
      <SessionDraftsProvider user="u-me">
        {area ? <WorkspaceConversationsScreen navigationTarget={null} onLinkedMessageClosed={() => {}} presence={[]} /> : <p>Dateien</p>}
      </SessionDraftsProvider>
    );
    const view = render(screenIn(true));
    const typed = async () => {
      await listed();
      fireEvent.click(row("member:m-lena"));
      return (await screen.findByRole("textbox", { name: "Nachricht schreiben" })) as HTMLTextAreaElement;
    };
    fireEvent.change(await typed(), { target: { value: "Noch nicht fertig" } });
    view.rerender(screenIn(false));
    view.rerender(screenIn(true));
    expect((await typed()).value).toBe("Noch nicht fertig");
  });

  it("stops pasted uploads when the conversation closes at once, and discards what was staged", async () => {
    const { staged, discarded } = installStagingBridge();
    const plan = countingUploadPlan();
    mount({ [`POST ${WS}/files/upload-plan`]: plan.answer });
    await listed();
    fireEvent.click(row("member:m-lena"));
    pasteImages(await screen.findByRole("textbox", { name: "Nachricht schreiben" }), 5);
    fireEvent.click(screen.getByRole("button", { name: "Zurück zu Unterhaltungen" }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(plan.made).toBe(0);
    expect(staged.length).toBeLessThanOrEqual(1);
    expect(discarded).toEqual(staged);
  });

  it("neither stores nor completes a pasted file whose plan answers after the conversation closed", async () => {
    const { staged, discarded, stored } = installStagingBridge();
    const plan = heldUploadPlan();
    const api = mount({ [`POST ${WS}/files/upload-plan`]: plan.answer });
    await listed();
    fireEvent.click(row("member:m-lena"));
    pasteImages(await screen.findByRole("textbox", { name: "Nachricht schreiben" }), 1);
    await waitFor(() => expect(plan.held).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Zurück zu Unterhaltungen" }));
    plan.release();
    await waitFor(() => expect(discarded).toEqual(staged));
    expect(stored).toEqual([]);
    expect(api.requests.filter((call) => call.path.includes("/complete"))).toEqual([]);
  });

  it("keeps a refused message as a conflict until it is retried", async () => {
    let refuse = true;
    mount({
      [`POST ${C}/c-lena/messages`]: () => {
        if (refuse) throw "[workspace-http-status:422] Die Nachricht ist ungültig.";
        return message("msg-3", "2024-05-01T09:00:00Z", { senderMembershipId: "m-me", text: "Nochmal" });
      },
    });
    await listed();
    fireEvent.click(row("member:m-lena"));
    fireEvent.change(await screen.findByRole("textbox", { name: "Nachricht schreiben" }), { target: { value: "Nochmal" } });
    fireEvent.click(screen.getByRole("button", { name: "Senden" }));
    const pending = await screen.findByRole("listitem", { name: "Ausstehende Nachricht" });
    await within(pending).findByText("Senden abgelehnt. Bitte prüfen.");
    refuse = false;
    fireEvent.click(within(pending).getByRole("button", { name: "Erneut versuchen" }));
    await waitFor(() => expect(document.querySelector('[data-message-id="msg-3"]')).toBeTruthy());
    await waitFor(() => expect(screen.queryByRole("listitem", { name: "Ausstehende Nachricht" })).toBeNull());
  });

  it.each([
    ["another workspace's bootstrap", { workspace: { workspaceId: "ws-2" } }],
    ["an inactive membership", { currentMembership: { ...me, status: "suspended" } }],
  ])("%s disables sending with the session text until the next good load", async (_case, over) => {
    let reads = 0;
    const good = bootstrap();
    const bad = bootstrap(over);
    mount({ [`GET ${WS}/bootstrap`]: () => (++reads === 2 ? bad() : good()) });
    await listed();
    fireEvent.click(row("member:m-lena"));
    const field = (await screen.findByRole("textbox", { name: "Nachricht schreiben" })) as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: "Hallo" } });
    const send = screen.getByRole("button", { name: "Senden" }) as HTMLButtonElement;
    expect(send.disabled).toBe(false);
    act(() => void window.dispatchEvent(new Event("focus")));
    await screen.findByText(SESSION_INACTIVE);
    expect(send.disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Neue Unterhaltung" }) as HTMLButtonElement).disabled).toBe(true);
    // A colleague without a conversation is listed only while the user may send.
    expect(row("member:m-tom")).toBeNull();
    act(() => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(screen.queryByText(SESSION_INACTIVE)).toBeNull());
    expect(send.disabled).toBe(false);
  });

  it("starts a direct conversation from a colleague's row and a group from the dialog", async () => {
    const created: unknown[] = [];
    const service = mount({
      [`POST ${C}`]: (body) => {
        created.push(body);
        const { kind, name, participantMembershipIds } = body as WorkspaceConversation;
        return conversation(kind === "group" ? "c-new-group" : "c-tom", kind, ["m-me", ...participantMembershipIds], name);
      },
      [`GET ${C}/c-tom/messages?limit=100`]: () => ({ items: [], nextCursor: null }),
      [`GET ${C}/c-new-group/messages?limit=100`]: () => ({ items: [], nextCursor: null }),
    });
    await waitFor(() => expect(row("member:m-tom")).toBeTruthy());
    fireEvent.click(row("member:m-tom"));
    await screen.findByText("Schreibe die erste Nachricht.");
    expect(row("member:m-tom").getAttribute("data-selected")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: "Neue Unterhaltung" }));
    const dialog = screen.getByRole("dialog", { name: "Neue Unterhaltung" });
    fireEvent.click(within(dialog).getByLabelText("Gruppenchat"));
    fireEvent.click(within(dialog).getByLabelText("Lena"));
    fireEvent.click(within(dialog).getByLabelText("Tom"));
    const start = within(dialog).getByRole("button", { name: "Chat starten" }) as HTMLButtonElement;
    expect(start.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText("Gruppenname"), { target: { value: " Plan " } });
    fireEvent.click(start);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByRole("heading", { name: "Plan" })).toBeTruthy();
    expect(created).toEqual([
      { kind: "direct", name: null, participantMembershipIds: ["m-tom"], clientRequestId: expect.any(String) },
      { kind: "group", name: "Plan", participantMembershipIds: ["m-lena", "m-tom"], clientRequestId: expect.any(String) },
    ]);
    expect(service.writes().filter((write) => write.method === "POST")).toHaveLength(2);
  });

  it.each([
    ["a group conversation opens", { channelId: "c-g", workspaceId: "ws-1", kind: "group", name: "Runde" }, "Runde"],
    ["a channel id is unavailable here", { channelId: "c-g", workspaceId: "ws-1", kind: "channel", name: "allgemein" }, "Dieses Gespräch ist nicht verfügbar."],
    ["a failed read is unavailable, not the service's raw answer", null, "Dieses Gespräch ist nicht verfügbar."],
  ])("a deep link: %s", async (_case, record, shown) => {
    const { closed } = mount(
      {
        [`GET ${WS}/channels/c-g`]: () => {
          if (!record) throw "[workspace-http-status:404] [channel-not-found] Kanal fehlt.";
          return record;
        },
        [`GET ${C}/c-g/messages?limit=100`]: () => ({ items: [], nextCursor: null }),
      },
      { id: "nav-1", section: "chats", workspaceId: "ws-1", workspaceArea: "conversation", workspaceEntityId: "c-g" },
    );
    await screen.findByText(shown);
    expect(closed).toHaveBeenCalledTimes(1);
  });

  it("draws a bounded number of messages through every older page of a long conversation, and a page answering after the user scrolled on keeps what they read in place", async () => {
    // The list shows 300 px; a message is 100 px high, the older-messages button 30.
    const layout = installListLayout({
      container: ".message-scroll",
      rows: ".message-scroll__rows",
      view: 300,
      heightOf: (element) =>
        element.classList.contains("message-scroll__entry") ? 100 : element.classList.contains("message-list__older") ? 30 : 0,
    });
    const MOST_DRAWN = 30;
    const history = Array.from({ length: 600 }, (_, i) => message(`msg-${i}`, new Date(Date.UTC(2024, 4, 1, 8) + i * 60_000).toISOString()));
    const page = (n: number) => ({ items: history.slice(500 - n * 100, 600 - n * 100), nextCursor: n < 5 ? String(n + 1) : null });
    const second = deferred<void>();
    const routes: Record<string, AreaRoute> = { [`GET ${C}/c-lena/messages?limit=100`]: () => page(0) };
    routes[`GET ${C}/c-lena/messages?limit=100&cursor=1`] = () => second.promise.then(() => page(1));
    for (let n = 2; n <= 5; n += 1) routes[`GET ${C}/c-lena/messages?limit=100&cursor=${n}`] = () => page(n);
    mount(routes);
    await listed();
    fireEvent.click(row("member:m-lena"));
    const drawn = () => document.querySelectorAll(".message-scroll [data-message-id]").length;
    const older = () => screen.queryByRole("button", { name: "Ältere Nachrichten laden" });
    const topOf = (id: string) => document.querySelector(`[data-message-id="${id}"]`)?.closest(".message-scroll__entry")?.getBoundingClientRect().top;
    await waitFor(() => expect(document.querySelector('[data-message-id="msg-599"]')).toBeTruthy());
    expect(drawn()).toBeLessThanOrEqual(MOST_DRAWN);
    act(() => layout.scrollTo(0));
    fireEvent.click(older()!);
    // The user reads on while the page is on its way: a message cut off at the top.
    act(() => layout.scrollTo(160));
    const entry = Array.from(document.querySelectorAll(".message-scroll__entry")).find((e) => e.getBoundingClientRect().bottom > 0)!;
    const reading = { id: entry.querySelector("[data-message-id]")!.getAttribute("data-message-id")!, top: entry.getBoundingClientRect().top };
    expect(reading.top).toBeLessThan(0);
    second.resolve();
    await waitFor(() => expect(older()?.hasAttribute("disabled")).toBe(false));
    expect(topOf(reading.id)).toBe(reading.top);
    // Every further page, bounded by the pages the history fills; the last one takes the button away.
    for (let pages = 0; pages < 8 && older(); pages += 1) {
      fireEvent.click(older()!);
      await waitFor(() => expect(older()?.hasAttribute("disabled") ?? false).toBe(false));
      expect(drawn()).toBeLessThanOrEqual(MOST_DRAWN);
    }
    expect(older()).toBeNull();
    expect(topOf(reading.id)).toBe(reading.top);
    vi.restoreAllMocks();
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { fakeWorkspaceRequest } from "../testing/fakeWorkspaceRequest";
import { ScopedDrafts } from "../messages/scopedDrafts";
import type { OutboxEntry, WorkspaceBootstrap, WorkspaceChannel, WorkspaceMessage, WorkspaceStoreValue } from "../workspaceStore";
import { ChannelComposer, EMPTY_CHANNEL_DRAFT } from "./ChannelComposer";
import type { ChannelDraft } from "./ChannelComposer";
import { ChannelPane } from "./ChannelPane";
import { ChannelsArea } from "./ChannelsArea";
import { SessionDraftsProvider } from "../messages/sessionDrafts";
import type { WorkspaceAreaProps } from "../shell/areaProps";
import { channelRecord } from "../testing/areaTestStore";
import { countingUploadPlan, heldUploadPlan, installStagingBridge, pasteImages } from "../testing/pastedUploadFixture";
import type { TypingEntry } from "../realtime/useChannelTyping";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => state.store,
}));

const WS = "/api/workspaces/v1/ws1";
const member = (membershipId: string, role: string) => ({ membershipId, userId: `u-${membershipId}`, role, status: "active", displayName: membershipId });
const bootstrap = (role = "member", membershipId = "me"): WorkspaceBootstrap =>
  ({ currentMembership: member(membershipId, role), members: [member("me", role), member("pub", "member")], capabilities: [] }) as unknown as WorkspaceBootstrap;
const channel = channelRecord;
const message = (messageId: string, channelId: string): WorkspaceMessage => ({
  messageId,
  workspaceId: "ws1",
  channelId,
  parentMessageId: null,
  senderMembershipId: "pub",
  text: `Text ${messageId}`,
  createdAtUtc: "2025-01-01T10:00:00Z",
  updatedAtUtc: "2025-01-01T10:00:00Z",
  version: 1,
  isDeleted: false,
  isPinned: false,
  attachments: [],
});
const queued = (clientRequestId: string, patch: Partial<OutboxEntry>): OutboxEntry => ({
  clientRequestId,
  workspaceId: "ws1",
  channelId: "c1",
  text: `Entwurf ${clientRequestId}`,
  parentMessageId: null,
  senderMembershipId: "me",
  attachmentFileIds: [],
  createdAtUtc: "2025-01-01T10:05:00Z",
  attempts: 1,
  status: "queued",
  lastError: "",
  ...patch,
});

// Any read the pane's blocks make is answered empty.
function emptyReads() {
  const api = fakeWorkspaceRequest({});
  api.mock.mockImplementation(async (method: string, path: string) => {
    api.calls.push({ method, path, body: undefined });
    if (path.endsWith("/reactions")) return [];
    if (path.includes("/files")) return { items: [{ fileId: "f1", name: "plan.pdf" }], nextCursor: null };
    return { items: [], nextCursor: null };
  });
  return api;
}

function useStore(open: WorkspaceChannel, patch: Partial<WorkspaceStoreValue> = {}) {
  const api = emptyReads();
  state.store = {
    activeWorkspace: { workspaceId: "ws1", name: "Team" },
    activeChannel: open,
    bootstrap: bootstrap(),
    messages: [message("m1", "c1"), message("m2", "c2")],
    outbox: [],
    teams: [],
    workspaceRequest: api.request,
    sendMessage: vi.fn(async () => {}),
    retryMessage: vi.fn(async () => {}),
    discardMessage: vi.fn(async () => {}),
    setMessagePin: vi.fn(async () => {}),
    markRead: vi.fn(async () => {}),
    reportChannelDraft: vi.fn(),
    ...patch,
  } as unknown as WorkspaceStoreValue;
  return api;
}

function renderPane(drafts = new ScopedDrafts<ChannelDraft>(EMPTY_CHANNEL_DRAFT), typing: TypingEntry[] = []) {
  const pane = () => <ChannelPane linkedMessageId={null} onLinkedMessageClosed={() => {}} onBack={() => {}} onOpenMeeting={() => {}} typing={typing} drafts={drafts} />;
  const view = render(pane());
  return { ...view, show: (open: WorkspaceChannel, patch: Partial<WorkspaceStoreValue> = {}) => {
    state.store = { ...state.store, activeChannel: open, ...patch };
    view.rerender(pane());
  } };
}

const composerField = (name: string) => screen.queryByRole("textbox", { name: `Nachricht an #${name}` }) as HTMLTextAreaElement | null;

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("the channel pane", () => {
  it.each([
    [[{ membershipId: "me", userId: "u-me" }, { membershipId: "pub", userId: "u-pub" }], "pub schreibt …"],
    [[{ membershipId: "me", userId: "u-me" }], null],
  ])("names who else is typing, never the user herself (%j)", (typing, shown) => {
    useStore(channel("c1"));
    const { container } = renderPane(undefined, typing);
    expect(container.querySelector(".workspace-typing")?.textContent ?? null).toBe(shown);
  });

  it("keeps each channel's draft and chosen files across a thread, lost posting rights and a switch", async () => {
    useStore(channel("c1"));
    const pane = renderPane();
    fireEvent.change(composerField("c1")!, { target: { value: "Halb fertig" } });
    fireEvent.click(await screen.findByRole("button", { name: "Workspace-Datei anhängen (1)" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "plan.pdf" }));

    fireEvent.click(screen.getByRole("button", { name: "Thread öffnen" }));
    expect(composerField("c1")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Thread schließen" }));
    expect(composerField("c1")!.value).toBe("Halb fertig");

    const refused = { canPost: false, canReply: false, canReact: false, canManage: false };
    pane.show(channel("c1", { permissions: refused }));
    expect(composerField("c1")).toBeNull();
    pane.show(channel("c1"));
    expect(composerField("c1")!.value).toBe("Halb fertig");

    pane.show(channel("c2"));
    expect(composerField("c2")!.value).toBe("");
    pane.show(channel("c1"));
    expect(composerField("c1")!.value).toBe("Halb fertig");
    await waitFor(() => expect(document.querySelector(".composer-attachments li")?.textContent).toContain("plan.pdf"));
  });

  it.each([
    ["Escape", (thread: HTMLElement) => fireEvent.keyDown(thread, { key: "Escape" })],
    ["Thread schließen", () => fireEvent.click(screen.getByRole("button", { name: "Thread schließen" }))],
  ])("gives focus back to the message's own Thread öffnen once the list is back (%s)", (_how, close) => {
    useStore(channel("c1"), { messages: [message("m1", "c1"), message("m3", "c1")] });
    renderPane();
    const opener = () => document.querySelector('[data-message-id="m3"]')!.querySelector<HTMLElement>("[data-thread-opener]")!;
    opener().focus();
    fireEvent.click(opener());
    close(screen.getByRole("region", { name: "Thread" }));
    expect(screen.queryByRole("region", { name: "Thread" })).toBeNull();
    expect(document.activeElement).toBe(opener());
  });

  it("puts focus in the message field after Senden, which waits while the message is stored and stays off with an empty draft", async () => {
    let store!: () => void;
    useStore(channel("c1"), { sendMessage: vi.fn(() => new Promise<void>((resolve) => (store = resolve))) });
    renderPane();
    fireEvent.change(composerField("c1")!, { target: { value: "Hallo" } });
    const send = screen.getByRole("button", { name: "Senden" }) as HTMLButtonElement;
    send.focus();
    fireEvent.click(send);
    expect(send.disabled).toBe(true);
    await act(async () => store());
    expect(send.disabled).toBe(true);
    await waitFor(() => expect(document.activeElement).toBe(composerField("c1")));
  });

  it("keeps the channel draft and a typed thread reply across an area switch for the session, not for another user", async () => {
    useStore(channel("c1"), { channels: [], openChannel: vi.fn(async () => {}), typing: [] });
    const props = { area: "channels", onNavigate: () => {}, linkedMessageTarget: null, onLinkedMessageHandled: () => {}, channelUnread: new Map() } as unknown as WorkspaceAreaProps;
    const view = render(<SessionDraftsProvider user="u-me"><ChannelsArea {...props} /></SessionDraftsProvider>);
    const shown = (user: string, area: boolean) =>
      view.rerender(<SessionDraftsProvider user={user}>{area ? <ChannelsArea {...props} /> : <p>Aufgaben</p>}</SessionDraftsProvider>);
    const threadField = () => document.querySelector("#workspace-thread-reply") as HTMLTextAreaElement;
    fireEvent.change(composerField("c1")!, { target: { value: "Halb fertig" } });
    fireEvent.click(screen.getByRole("button", { name: "Thread öffnen" }));
    fireEvent.change(threadField(), { target: { value: "Antwort im Thread" } });
    fireEvent.click(screen.getByRole("button", { name: "Thread schließen" }));

    shown("u-me", false);
    shown("u-me", true);
    expect(composerField("c1")!.value).toBe("Halb fertig");
    fireEvent.click(screen.getByRole("button", { name: "Thread öffnen" }));
    expect(threadField().value).toBe("Antwort im Thread");
    fireEvent.click(screen.getByRole("button", { name: "Thread schließen" }));

    shown("u-other", false);
    shown("u-other", true);
    expect(composerField("c1")!.value).toBe("");
  });

  it("restores the thread left open, with its reply, after a visit to another area, but not one another channel closed", () => {
    useStore(channel("c1"), { channels: [], openChannel: vi.fn(async () => {}), typing: [] });
    const props = { area: "channels", onNavigate: () => {}, linkedMessageTarget: null, onLinkedMessageHandled: () => {}, channelUnread: new Map() } as unknown as WorkspaceAreaProps;
    const view = render(<SessionDraftsProvider user="u-me"><ChannelsArea {...props} /></SessionDraftsProvider>);
    const shown = (area: boolean) => view.rerender(<SessionDraftsProvider user="u-me">{area ? <ChannelsArea {...props} /> : <p>Dateien</p>}</SessionDraftsProvider>);
    const threadField = () => document.querySelector("#workspace-thread-reply") as HTMLTextAreaElement | null;
    fireEvent.change(composerField("c1")!, { target: { value: "Halb fertig" } });
    fireEvent.click(screen.getByRole("button", { name: "Thread öffnen" }));
    fireEvent.change(threadField()!, { target: { value: "Antwort im Thread" } });

    shown(false);
    shown(true);
    expect(screen.getByRole("region", { name: "Thread" })).toBeTruthy();
    expect(threadField()!.value).toBe("Antwort im Thread");
    fireEvent.click(screen.getByRole("button", { name: "Thread schließen" }));
    expect(composerField("c1")!.value).toBe("Halb fertig");

    fireEvent.click(screen.getByRole("button", { name: "Thread öffnen" }));
    state.store = { ...state.store, activeChannel: channel("c2") };
    shown(true);
    state.store = { ...state.store, activeChannel: channel("c1") };
    shown(true);
    shown(false);
    shown(true);
    expect(screen.queryByRole("region", { name: "Thread" })).toBeNull();
  });

  it("closes the open thread and the settings dialog when another channel opens, and does not reopen them on the way back", async () => {
    const manage = { canPost: true, canReply: true, canReact: true, canManage: true };
    useStore(channel("c1", { permissions: manage }));
    const pane = renderPane();
    fireEvent.click(screen.getByRole("button", { name: "Thread öffnen" }));
    expect(screen.getByRole("region", { name: "Thread" })).toBeTruthy();
    pane.show(channel("c2", { permissions: manage }));
    expect(screen.queryByRole("region", { name: "Thread" })).toBeNull();
    pane.show(channel("c1", { permissions: manage }));
    expect(screen.queryByRole("region", { name: "Thread" })).toBeNull();
    expect(screen.getByText("Text m1")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Kanal verwalten" }));
    expect(screen.getByRole("heading", { name: /Kanal verwalten/ })).toBeTruthy();
    pane.show(channel("c2", { permissions: manage }));
    expect(screen.queryByRole("heading", { name: /Kanal verwalten/ })).toBeNull();
  });

  it.each([
    ["a member of an open channel writes", channel("c1"), bootstrap("member"), true],
    ["a guest only reads", channel("c1"), bootstrap("guest"), false],
    ["a reader of an announcement channel only reads", channel("c1", { postingPolicy: { publisherMembershipIds: ["pub"], allowReplies: true, allowReactions: true } }), bootstrap("member"), false],
    ["a chosen publisher writes", channel("c1", { postingPolicy: { publisherMembershipIds: ["pub"], allowReplies: true, allowReactions: true } }), bootstrap("member", "pub"), true],
  ])("%s", (_case, open, boot, writes) => {
    useStore(open, { bootstrap: boot });
    renderPane();
    expect(composerField("c1") !== null).toBe(writes);
    const note = screen.queryByText(/In diesem Kanal veröffentlichen nur die ausgewählten Publisher/);
    expect(note !== null).toBe(!writes);
  });

  it("shows queued messages with plain failure texts, never the transport's own words, and reports a refused retry", async () => {
    const retryMessage = vi.fn(async () => {
      throw new Error("Workspace offline storage is not ready.");
    });
    useStore(channel("c1"), {
      retryMessage,
      outbox: [
        queued("offline", { lastError: "error sending request: Failed to connect to 127.0.0.1 port 47443: Couldn't connect to server" }),
        queued("refused", { status: "conflict", lastError: "[workspace-http-status:422] [validation-failed] Der Text ist zu lang." }),
        queued("signed-out", { lastError: "Keine gespeicherte Tavelo-Sitzung vorhanden." }),
        queued("proxy", { lastError: "error sending request: CONNECT tunnel failed, response 407" }),
      ],
    });
    renderPane();
    expect(screen.getAllByText("Wartet auf Verbindung")).toHaveLength(3);
    expect(
      screen.getByText(
        "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen. Die Nachricht wird automatisch erneut gesendet.",
      ),
    ).toBeTruthy();
    expect(screen.getByText("Konflikt")).toBeTruthy();
    expect(screen.getByText("Keine Verbindung. Die Nachricht wird gesendet, sobald die Verbindung wieder besteht.")).toBeTruthy();
    expect(screen.getByText("Der Text ist zu lang.")).toBeTruthy();
    expect(screen.getByText("Die Anmeldung ist abgelaufen. Die Nachricht wird nach der nächsten Anmeldung gesendet.")).toBeTruthy();
    expect(document.body.textContent).not.toContain("error sending request");

    fireEvent.click(screen.getAllByRole("button", { name: "Erneut senden" })[0]);
    expect((await screen.findByRole("alert")).textContent).toBe("Workspace offline storage is not ready.");
    expect(retryMessage).toHaveBeenCalledWith("offline");
  });
});

describe("the channel pane's action error line", () => {
  it.each([
    ["Anheften", "setMessagePin"],
    ["Als gelesen markieren", "markRead"],
    ["Erneut senden", "retryMessage"],
    ["Verwerfen", "discardMessage"],
  ] as const)("after %s shows the readable text, and leaves on a new attempt, on another channel and for a late answer", async (name, method) => {
    const answers: { resolve: () => void; reject: (failure: Error) => void }[] = [];
    const action = vi.fn(() => new Promise<void>((resolve, reject) => answers.push({ resolve, reject })));
    useStore(channel("c1"), { [method]: action, outbox: [queued("q1", {}), queued("q2", { channelId: "c2" })] });
    const pane = renderPane();
    const click = () => fireEvent.click(screen.getByRole("button", { name }));
    const line = () => screen.queryByRole("alert")?.textContent ?? null;
    const fail = async () => {
      await act(async () => answers.at(-1)!.reject(new Error("[workspace-http-status:500] Interner Fehler")));
    };

    click();
    await fail();
    expect(line()).toBe("Interner Fehler");
    click();
    expect(line()).toBeNull();
    await act(async () => answers.at(-1)!.resolve());
    expect(line()).toBeNull();

    click();
    await fail();
    pane.show(channel("c2"));
    expect(line()).toBeNull();

    pane.show(channel("c1"));
    click();
    pane.show(channel("c2"));
    await fail();
    expect(line()).toBeNull();
    expect(action).toHaveBeenCalledTimes(4);
  });
});

describe("pasted uploads", () => {
  // The open channel's composer on a service whose upload plans `planAnswer` makes.
  function useComposerWithUploads(planAnswer: () => unknown) {
    const BASE = `${WS}/files`;
    const api = fakeWorkspaceRequest({
      [`GET ${BASE}?limit=100`]: () => ({ items: [], nextCursor: null }),
      [`POST ${BASE}/upload-plan`]: planAnswer,
    });
    const bridge = installStagingBridge();
    useStore(channel("c1"), { workspaceRequest: api.request });
    const view = render(<ChannelComposer channel={channel("c1")} drafts={new ScopedDrafts<ChannelDraft>(EMPTY_CHANNEL_DRAFT)} />);
    const completions = () => api.calls.filter((call) => call.path.includes("/complete"));
    return { ...bridge, view, completions };
  }

  it("stop when the composer goes away at once, and discard what was staged", async () => {
    const plan = countingUploadPlan();
    const { staged, discarded, view, completions } = useComposerWithUploads(plan.answer);
    pasteImages(composerField("c1")!, 5);
    view.unmount();
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(plan.made).toBe(0);
    expect(discarded).toEqual(staged);
    expect(staged.length).toBeLessThanOrEqual(1);
    await waitFor(() => expect(completions()).toEqual([]));
  });

  it("whose plan answers after the composer went away neither store nor complete the file", async () => {
    const plan = heldUploadPlan();
    const { staged, discarded, stored, view, completions } = useComposerWithUploads(plan.answer);
    pasteImages(composerField("c1")!, 1);
    await waitFor(() => expect(plan.held).toHaveLength(1));
    view.unmount();
    plan.release();
    await waitFor(() => expect(discarded).toEqual(staged));
    expect(stored).toEqual([]);
    expect(completions()).toEqual([]);
  });
});

describe("the channel's message list", () => {
  // Every message is 100 px high; the list shows 300 px.
  const ROW = 100;
  const VIEW = 300;
  let scrollTop = 0;
  const listElement = () => document.querySelector(".workspace-message-list") as HTMLElement;
  const rows = () => listElement()?.querySelectorAll("article").length ?? 0;
  const bottom = () => rows() * ROW - VIEW;

  afterEach(() => vi.restoreAllMocks());

  it("opens at the newest message, keeps the place of a reader further up, and follows the user's own post", () => {
    scrollTop = 0;
    const isList = (element: Element) => element.classList.contains("workspace-message-list");
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return isList(this) ? VIEW : 0;
    });
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
      return isList(this) ? rows() * ROW : 0;
    });
    vi.spyOn(Element.prototype, "scrollTop", "get").mockImplementation(() => scrollTop);
    vi.spyOn(Element.prototype, "scrollTop", "set").mockImplementation((value: number) => {
      scrollTop = Math.max(0, Math.min(value, bottom()));
    });
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      if (this.tagName !== "ARTICLE") return { top: 0, bottom: VIEW } as DOMRect;
      const top = Array.from(listElement().querySelectorAll("article")).indexOf(this as HTMLElement) * ROW - scrollTop;
      return { top, bottom: top + ROW } as DOMRect;
    });
    const history = Array.from({ length: 12 }, (_, index) => message(`m${12 - index}`, "c1"));
    useStore(channel("c1"), { messages: history });
    const view = renderPane();
    expect(scrollTop).toBe(bottom());

    scrollTop = 0;
    fireEvent.scroll(listElement());
    view.show(channel("c1"), { messages: [message("m13", "c1"), ...history] });
    expect(scrollTop).toBe(0);

    view.show(channel("c1"), { outbox: [queued("q1", {})] });
    expect(scrollTop).toBe(bottom());
  });
});

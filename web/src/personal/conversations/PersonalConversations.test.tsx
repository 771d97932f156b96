import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import { DesktopAuthProvider } from "../../shared/session/DesktopAuthProvider";
import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { installListLayout } from "../../shared/testing/fakeListLayout";
import type { ListLayout } from "../../shared/testing/fakeListLayout";
import type { CommandArgs } from "../../shared/bridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { PersonalConversations } from "./PersonalConversations";

// Whole-view renders are slow on a busy machine; a late answer is not a fault here.
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 30_000 });

type Json = Record<string, unknown>;

const NOW = Date.now();
const iso = (msAgo: number) => new Date(NOW - msAgo).toISOString();

function conversation(id: string, overrides: Json = {}): Json {
  return {
    conversationId: id,
    counterpartDisplayName: `Person ${id}`,
    lastConversationInfo: `preview ${id}`,
    lastSendUtc: iso(60_000),
    unreadFromQuessam: 1,
    unreadFromSystem: 1,
    producerId: `p-${id}`,
    ...overrides,
  };
}

function serverMessage(id: string, index: number, overrides: Json = {}): Json {
  return {
    messageId: id,
    conversationId: "c1",
    isOutgoing: false,
    messageText: `text ${id}`,
    sendTimestampUtc: new Date(NOW - 10_000_000 + index * 1000).toISOString(),
    ...overrides,
  };
}

// A small mobile service: conversations and, per conversation, messages newest first in pages.
interface Service {
  conversations: Json[] | Json;
  // What reading every conversation (pages of 50) finds, when it differs from the rail's page.
  allConversations?: Json[];
  messages: Record<string, Json[]>;
  noMessagesMember?: boolean;
  reactions?: string[];
  offer?: Json;
}

let service: Service;
let fake: FakeNativeBridge;

function requests(method: string, prefix: string) {
  return fake
    .callsOf("tavelo_api_request")
    .map((args) => args.request as { method: string; path: string; body?: Json })
    .filter((request) => request.method === method && request.path.startsWith(prefix));
}

function answer(args: CommandArgs): unknown {
  const { method, path } = args.request as { method: string; path: string };
  const url = new URL(path, "https://api.test");
  const query = url.searchParams;
  if (method === "GET" && url.pathname === "/api/mobile/messenger/conversations") {
    return query.get("pageSize") === "50" && service.allConversations ? service.allConversations : service.conversations;
  }
  const conversationMatch = url.pathname.match(/^\/api\/mobile\/messenger\/conversations\/([^/]+)$/);
  if (method === "GET" && conversationMatch) {
    if (service.noMessagesMember) return {};
    const all = [...(service.messages[decodeURIComponent(conversationMatch[1])] ?? [])].reverse();
    const page = Number(query.get("page"));
    const size = Number(query.get("pageSize"));
    const items = all.slice((page - 1) * size, page * size).reverse();
    const hasMore = all.length > page * size;
    return { messages: { items, page, pageSize: size, hasMore, nextPage: hasMore ? page + 1 : 0 } };
  }
  if (url.pathname.startsWith("/api/mobile/calls/offers/")) return service.offer;
  if (url.pathname.endsWith("/buy-media")) {
    for (const message of service.messages.c1 ?? []) message.payMedia = [{ mediaId: "pay1", type: "image", mediaUrl: "https://cdn.test/full.png", thumbnailUrl: "https://cdn.test/thumb.png" }];
    return { message: "Medium freigeschaltet.", redirectUrl: "https://pay.tavelo.app/checkout/1" };
  }
  if (url.pathname.endsWith("/reactions")) return { reactions: service.reactions ?? [] };
  return {};
}

const signedIn = {
  authenticated: true,
  session: { userId: "u1", pseudo: "@ada" },
  delegations: [],
};

function renderView(request: NavigationRequest | null = null, api: (args: CommandArgs) => unknown = answer) {
  const onNavigationHandled = vi.fn();
  fake = installFakeBridge({ auth_status: () => signedIn, tavelo_api_request: api, tavelo_open_external_url: () => null });
  const view = (next: NavigationRequest | null) => (
    <LocaleProvider>
      <DesktopAuthProvider>
        <PersonalConversations navigationRequest={next} onNavigationHandled={onNavigationHandled} onNavigate={() => {}} />
      </DesktopAuthProvider>
    </LocaleProvider>
  );
  const rendered = render(view(request));
  return { onNavigationHandled, rerender: (next: NavigationRequest | null) => rendered.rerender(view(next)) };
}

const link = (overrides: Partial<NavigationRequest>): NavigationRequest => ({ id: "r1", section: "chats", ...overrides });

function setVisibility(state: "visible" | "hidden") {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
}

beforeEach(() => {
  localStorage.clear();
  setVisibility("visible");
  service = { conversations: [], messages: {} };
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const messageRows = () => Array.from(document.querySelectorAll("[data-message-id]")).map((row) => row.getAttribute("data-message-id"));

describe("PersonalConversations", () => {
  it("groups the rail, selects the first conversation and marks its incoming messages read", async () => {
    // A plain array is the only page: no further page is offered.
    service.conversations = [
      conversation("c1"),
      conversation("c2", { lastSendUtc: iso(21 * 86_400_000), counterpartDisplayName: "", producerPseudo: "Old" }),
    ];
    service.messages.c1 = [
      serverMessage("m1", 1, { isRead: true }),
      serverMessage("m2", 2, { isOutgoing: true }),
      serverMessage("m3", 3),
    ];
    renderView();

    const today = await screen.findByRole("region", { name: "Heute" });
    expect(within(today).getByText("Person c1")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Diese Woche" })).getByText("Old")).toBeTruthy();
    expect(screen.queryByText("Weitere Chats laden")).toBeNull();

    await waitFor(() => expect(messageRows()).toEqual(["m1", "m2", "m3"]));
    // Read marks ignore `isRead` and skip outgoing messages.
    await waitFor(() =>
      expect(requests("POST", "/api/mobile/messenger/messages").map((r) => r.path)).toEqual([
        "/api/mobile/messenger/messages/m1/read",
        "/api/mobile/messenger/messages/m3/read",
      ]),
    );
    await waitFor(() => expect(within(today).queryByText("2")).toBeNull());
  });

  it("shows a reply without messages as an empty conversation with no older page", async () => {
    service.conversations = [conversation("c1")];
    service.noMessagesMember = true;
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    expect(await screen.findByText("In dieser Unterhaltung wurden noch keine Medien geteilt.")).toBeTruthy();
    expect(screen.queryByText("Ältere Nachrichten laden")).toBeNull();
    expect(messageRows()).toEqual([]);
  });

  it("leaves the empty state with the failure when the first list load fails", async () => {
    renderView(null, () => {
      throw "Tavelo API antwortete mit Status 500.";
    });
    expect(await screen.findByText("Tavelo API antwortete mit Status 500.")).toBeTruthy();
    expect(screen.getByText("Noch keine Unterhaltung")).toBeTruthy();
  });

  it("names a transport failure's cause in the interface's language, and the next list load that succeeds takes it down", async () => {
    localStorage.setItem(LOCALE_KEY, "en");
    vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["setInterval", "clearInterval"] });
    try {
      let lists = 0;
      renderView(null, (args) => {
        const { path } = args.request as { path: string };
        if (path.startsWith("/api/mobile/messenger/conversations?") && ++lists === 1) {
          throw "error sending request: Failed to connect to 127.0.0.1 port 8890 after 0 ms: Couldn't connect to server";
        }
        return answer(args);
      });
      const sentence = "No connection to the Tavelo service. Please check the internet connection.";
      expect(await screen.findByText(sentence)).toBeTruthy();
      expect(document.body.textContent).not.toContain("Failed to connect");

      act(() => void vi.advanceTimersByTime(10_000));
      await waitFor(() => expect(lists).toBe(2));
      await waitFor(() => expect(screen.queryByText(sentence)).toBeNull());
    } finally {
      vi.useRealTimers();
    }
  });

  it("names each message by its sender (Du for one's own) and time, and each action by its message", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [
      serverMessage("m1", 1, { sendTimestampUtc: "2026-03-01T08:05:00Z", receiverReactions: ["👍"] }),
      serverMessage("m2", 2, { sendTimestampUtc: "2026-03-01T08:07:00Z", senderPseudo: "@bo" }),
      serverMessage("m3", 3, { sendTimestampUtc: "2026-03-01T08:09:00Z", isOutgoing: true, canEdit: true }),
    ];
    renderView();
    await screen.findByText("text m3");
    const time = (iso: string) => new Date(iso).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
    const names = [
      `Person c1, ${time("2026-03-01T08:05:00Z")}`,
      `@bo, ${time("2026-03-01T08:07:00Z")}`,
      `Du, ${time("2026-03-01T08:09:00Z")}`,
    ];
    expect(screen.getAllByRole("article").map((row) => row.getAttribute("aria-label"))).toEqual(names);
    const own = within(screen.getByRole("article", { name: names[2] }));
    for (const action of ["Antworten", "Mit ❤️ reagieren", "Bearbeiten", "Für mich löschen"]) {
      expect(own.getByRole("button", { name: `${action}: ${names[2]}` })).toBeTruthy();
    }
    expect(within(screen.getByRole("article", { name: names[0] })).getByRole("button", { name: `Reaktion 👍 entfernen: ${names[0]}` })).toBeTruthy();
  });

  it("shows a deleted message's media as gone, and toggles reactions to the server's list", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [
      serverMessage("m1", 1, { isDeleted: true, freeMedia: [{ mediaId: "a", type: "image" }, { mediaId: "b", type: "video" }] }),
      serverMessage("m2", 2, { receiverReactions: ["👍"] }),
    ];
    service.reactions = ["❤️"];
    renderView();
    await screen.findByText("Nachricht wurde gelöscht.");
    expect(screen.getAllByText("Medium ist nicht mehr verfügbar.")).toHaveLength(2);

    const row = document.querySelector('[data-message-id="m2"]') as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: /^Reaktion 👍 entfernen: / }));
    await waitFor(() => expect(within(row).getByText("❤️", { selector: ".message-reaction" })).toBeTruthy());
    expect(requests("DELETE", "/api/mobile/messenger/messages/m2/reactions").map((r) => r.path)).toEqual([
      "/api/mobile/messenger/messages/m2/reactions?action=%F0%9F%91%8D",
    ]);
  });

  it.each([
    ["an unchanged text", "text m1"],
    ["an empty text", "   "],
    ["a cancelled prompt", null],
  ])("editing to %s sends nothing", async (_, reply) => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [serverMessage("m1", 1, { canEdit: true })];
    vi.spyOn(window, "prompt").mockReturnValue(reply);
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: /^Bearbeiten: / }));
    expect(window.prompt).toHaveBeenCalledWith("Nachricht bearbeiten", "text m1");
    expect(requests("PATCH", "/")).toEqual([]);
  });

  it("saves an edited text and marks the message edited", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [serverMessage("m1", 1, { canEdit: true })];
    vi.spyOn(window, "prompt").mockReturnValue("  better  ");
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: /^Bearbeiten: / }));
    await screen.findByText("better");
    expect(requests("PATCH", "/")[0].body).toEqual({ messageText: "better" });
    expect(screen.getByText("· bearbeitet", { exact: false })).toBeTruthy();
  });

  it.each([
    ["an empty answer sends empty details", "  ", [{ conversationId: "c1", producerId: "p-c1", category: "other", details: "" }]],
    ["a cancelled prompt sends nothing", null, []],
  ])("reporting: %s", async (_, reply, bodies) => {
    service.conversations = [conversation("c1")];
    vi.spyOn(window, "prompt").mockReturnValue(reply);
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    fireEvent.click(screen.getByRole("button", { name: "Unterhaltung melden" }));
    await waitFor(() => expect(requests("POST", "/api/mobile/messenger/reports").map((r) => r.body)).toEqual(bodies));
    if (bodies.length > 0) expect(await screen.findByText("Meldung wurde sicher übermittelt.")).toBeTruthy();
  });

  it.each(["Benachrichtigungen stummschalten", "Kontakt blockieren"])(
    "%s without a messaging profile shows why and sends nothing",
    async (action) => {
      service.conversations = [conversation("c1", { producerId: "" })];
      renderView();
      fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
      fireEvent.click(screen.getByRole("button", { name: action }));
      expect(await screen.findByText("Für diesen Kontakt ist kein Nachrichtenprofil verfügbar.")).toBeTruthy();
      expect([...requests("POST", "/api/mobile/messenger/mutes"), ...requests("POST", "/api/mobile/messenger/blacklist")]).toEqual([]);
    },
  );

  it.each([
    ["Benachrichtigungen stummschalten", {}, "POST", "/api/mobile/messenger/mutes/p-c1", "Unterhaltung stummgeschaltet."],
    ["Benachrichtigungen aktivieren", { isMuted: true }, "DELETE", "/api/mobile/messenger/mutes/p-c1", "Benachrichtigungen aktiviert."],
    ["Kontakt blockieren", {}, "POST", "/api/mobile/messenger/blacklist/p-c1", "Kontakt blockiert."],
    ["Kontakt entsperren", { isBlocked: true }, "DELETE", "/api/mobile/messenger/blacklist/p-c1", "Kontakt entsperrt."],
  ])("%s sends its request once, says so and reloads the list", async (action, flags, method, path, notice) => {
    service.conversations = [conversation("c1", flags)];
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    const listLoads = requests("GET", "/api/mobile/messenger/conversations?").length;
    const button = screen.getByRole("button", { name: action });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(await screen.findByText(notice)).toBeTruthy();
    expect(requests(method, path)).toHaveLength(1);
    await waitFor(() => expect(requests("GET", "/api/mobile/messenger/conversations?").length).toBeGreaterThan(listLoads));
  });

  it("deleting a conversation drops it from the rail and its messages from the outbox", async () => {
    service.conversations = [conversation("c1"), conversation("c2")];
    const entry = (id: string, conversationId: string) => ({ clientMessageId: id, conversationId, body: "unterwegs", createdAtUtc: iso(1000), status: "failed", imageIds: [], memoIds: [], libraryItemIds: [], media: [] });
    localStorage.setItem("tavelo.desktop.outbox.v1:u1", JSON.stringify([entry("o1", "c1"), entry("o2", "c2")]));
    vi.spyOn(window, "confirm").mockReturnValue(true);
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    await screen.findByRole("heading", { name: "Person c1" });
    service.conversations = [conversation("c2")];
    fireEvent.click(screen.getByRole("button", { name: "Unterhaltung löschen" }));
    expect(await screen.findByText("Unterhaltung gelöscht.")).toBeTruthy();
    expect(window.confirm).toHaveBeenCalledWith("Unterhaltung mit Person c1 dauerhaft löschen?");
    expect(requests("DELETE", "/api/mobile/messenger/conversations/c1")).toHaveLength(1);
    await screen.findByRole("heading", { name: "Person c2" });
    expect(JSON.parse(localStorage.getItem("tavelo.desktop.outbox.v1:u1")!).map((e: Json) => e.clientMessageId)).toEqual(["o2"]);
  });

  it.each([
    ["another one opens", ["c1", "c2"]],
    ["it was the last one", ["c1"]],
  ])("after deleting a conversation from its inspector, when %s, focus is on the shown notice", async (_case, ids) => {
    service.conversations = ids.map((id) => conversation(id));
    vi.spyOn(window, "confirm").mockReturnValue(true);
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    await screen.findByRole("heading", { name: "Person c1" });
    service.conversations = ids.slice(1).map((id) => conversation(id));
    const remove = screen.getByRole("button", { name: "Unterhaltung löschen" });
    remove.focus();
    fireEvent.click(remove);
    const notice = await screen.findByText("Unterhaltung gelöscht.");
    await waitFor(() => expect(document.activeElement).toBe(notice));
    if (ids.length === 1) expect(screen.getByText("Noch keine Unterhaltung")).toBeTruthy();
  });

  it.each([
    ["missing", {}, true],
    ["false", { supportsAudioCalls: false, supportsVideoCalls: false }, true],
    ["true", { supportsAudioCalls: true, supportsVideoCalls: true }, false],
  ])("with the call flags %s the call buttons are disabled: %s", async (_case, flags, disabled) => {
    service.conversations = [conversation("c1", flags)];
    renderView();
    await screen.findByRole("heading", { name: "Person c1" });
    for (const name of ["Anrufen", "Videoanruf"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(disabled);
    }
  });

  it("archives and reloads the list with the German notice", async () => {
    service.conversations = [conversation("c1")];
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    const listLoads = requests("GET", "/api/mobile/messenger/conversations?").length;
    fireEvent.click(screen.getByRole("button", { name: "Unterhaltung archivieren" }));
    expect(await screen.findByText("Unterhaltung archiviert.")).toBeTruthy();
    expect(requests("PUT", "/api/mobile/messenger/conversations/c1/archive")).toHaveLength(1);
    await waitFor(() => expect(requests("GET", "/api/mobile/messenger/conversations?").length).toBeGreaterThan(listLoads));
  });
  it("buys a locked item, opens the payment page and shows the unlocked item after re-reading, also after its preview failed", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [serverMessage("m1", 1, { payMedia: [{ mediaId: "pay1", type: "image", isLocked: true, priceCoinCents: 250, blurredThumbnailUrl: "https://cdn.test/blur.png" }] })];
    renderView();
    const preview = await screen.findByRole("img", { name: "Gesperrte Medienvorschau" });
    expect(preview.getAttribute("src")).toBe("https://cdn.test/blur.png");
    // A preview that could not be loaded leaves the lock; the bought picture is another address.
    fireEvent.error(preview);
    expect(screen.queryByRole("img", { name: "Gesperrte Medienvorschau" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Für 2,5 Coins öffnen" }));
    await waitFor(() => expect(screen.getByRole("img", { name: "Nachrichtenbild" }).getAttribute("src")).toBe("https://cdn.test/thumb.png"));
    expect(requests("POST", "/api/mobile/messenger/messages/m1/buy-media")[0].body).toEqual({ messageId: "m1", attachmentId: "pay1" });
    expect(fake.callsOf("tavelo_open_external_url")).toEqual([{ url: "https://pay.tavelo.app/checkout/1" }]);
    fireEvent.click(screen.getByRole("button", { name: "Informationen einblenden" }));
    expect(screen.getAllByText("Medium freigeschaltet.").length).toBeGreaterThan(0);

    // The picture opens the full-size viewer on itself.
    fireEvent.click(screen.getByRole("img", { name: "Nachrichtenbild" }));
    const dialog = screen.getByRole("dialog", { name: "Geteilte Medien" });
    expect(within(dialog).getByRole("img", { name: "Nachrichtenbild" }).getAttribute("src")).toBe("https://cdn.test/full.png");
  });
});

describe("PersonalConversations purchases", () => {
  // A locked item in c1 whose purchase answers only once the case releases it.
  const viewWithHeldPurchase = () => {
    service.messages.c1 = [serverMessage("m1", 1, { payMedia: [{ mediaId: "pay1", type: "image", isLocked: true, priceCoinCents: 250 }] })];
    const bought = deferred<unknown>();
    renderView(null, (args) => {
      const { path } = args.request as { path: string };
      if (path.endsWith("/buy-media")) return bought.promise.then(() => answer(args));
      return answer(args);
    });
    return bought;
  };

  it("a second click while a purchase runs buys nothing more and opens one payment page", async () => {
    service.conversations = [conversation("c1")];
    const bought = viewWithHeldPurchase();
    const buy = await screen.findByRole("button", { name: "Für 2,5 Coins öffnen" });
    fireEvent.click(buy);
    fireEvent.click(buy);
    expect((buy as HTMLButtonElement).disabled).toBe(true);
    bought.resolve(null);
    await waitFor(() => expect(fake.callsOf("tavelo_open_external_url")).toHaveLength(1));
    expect(requests("POST", "/api/mobile/messenger/messages/m1/buy-media")).toHaveLength(1);
  });

  it("a purchase still on its way stays refused after opening another conversation and coming back", async () => {
    service.conversations = [conversation("c1"), conversation("c2")];
    const bought = viewWithHeldPurchase();
    fireEvent.click(await screen.findByRole("button", { name: "Für 2,5 Coins öffnen" }));
    fireEvent.click(screen.getByText("Person c2"));
    await screen.findByRole("heading", { name: "Person c2" });
    fireEvent.click(screen.getByText("Person c1"));
    const buy = (await screen.findByRole("button", { name: "Für 2,5 Coins öffnen" })) as HTMLButtonElement;
    expect(buy.disabled).toBe(true);
    fireEvent.click(buy);
    bought.resolve(null);
    await waitFor(() => expect(buy.disabled).toBe(false));
    expect(requests("POST", "/api/mobile/messenger/messages/m1/buy-media")).toHaveLength(1);
  });
});

describe("PersonalConversations actions answering late", () => {
  it.each([
    ["Unterhaltung archivieren", "/archive", "Unterhaltung archiviert."],
    ["Benachrichtigungen stummschalten", "/mutes/", "Unterhaltung stummgeschaltet."],
    ["Kontakt blockieren", "/blacklist/", "Kontakt blockiert."],
    ["Unterhaltung melden", "/reports", "Meldung wurde sicher übermittelt."],
  ])("%s of one chat answering after another was opened shows nothing there", async (action, pathPart, notice) => {
    service.conversations = [conversation("c1"), conversation("c2")];
    vi.spyOn(window, "prompt").mockReturnValue("Spam");
    const held = [deferred<void>(), deferred<void>()];
    let asked = 0;
    renderView(null, (args) => {
      const { method, path } = args.request as { method: string; path: string };
      if (method !== "GET" && path.includes(pathPart)) return held[asked++].promise.then(() => answer(args));
      return answer(args);
    });
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    await screen.findByRole("heading", { name: "Person c1" });

    // Its success answers once c2 is open.
    fireEvent.click(screen.getByRole("button", { name: action }));
    fireEvent.click(screen.getByText("Person c2"));
    await screen.findByRole("heading", { name: "Person c2" });
    const listLoads = requests("GET", "/api/mobile/messenger/conversations?").length;
    held[0].resolve();
    // The list still follows the action.
    await waitFor(() => expect(requests("GET", "/api/mobile/messenger/conversations?").length).toBeGreaterThan(listLoads));
    expect(screen.queryByText(notice)).toBeNull();

    // Back in c1, the same action fails once c2 is open again.
    fireEvent.click(screen.getByText("Person c1"));
    await screen.findByRole("heading", { name: "Person c1" });
    fireEvent.click(screen.getByRole("button", { name: action }));
    fireEvent.click(screen.getByText("Person c2"));
    await screen.findByRole("heading", { name: "Person c2" });
    held[1].reject(new Error("Dienst nicht erreichbar"));
    await waitFor(() => expect(asked).toBe(2));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByText(notice)).toBeNull();
    expect(screen.queryByText("Dienst nicht erreichbar")).toBeNull();
  });
});

describe("PersonalConversations rail", () => {
  it("sends the filter, narrows by search and merges a further page by id", async () => {
    const pages: Record<string, Json> = {
      "1": { items: [conversation("c1"), conversation("c2", { counterpartDisplayName: "Zoë Brandt" })], page: 1, pageSize: 30, hasMore: true, nextPage: 2 },
      "2": { items: [conversation("c2", { counterpartDisplayName: "Zoë B." }), conversation("c3")], page: 2, pageSize: 30, hasMore: false, nextPage: 0 },
    };
    renderView(null, (args) => {
      const { path } = args.request as { path: string };
      const url = new URL(path, "https://api.test");
      if (url.pathname === "/api/mobile/messenger/conversations") return pages[url.searchParams.get("page") ?? "1"];
      return {};
    });
    const rail = () => Array.from(document.querySelectorAll(".conversation-row__name")).map((name) => name.textContent);
    await waitFor(() => expect(rail()).toEqual(["Person c1", "Zoë Brandt"]));

    fireEvent.click(screen.getByRole("button", { name: "Weitere Chats laden" }));
    await waitFor(() => expect(rail()).toEqual(["Person c1", "Zoë B.", "Person c3"]));
    expect(screen.queryByRole("button", { name: "Weitere Chats laden" })).toBeNull();

    fireEvent.change(screen.getByRole("searchbox", { name: "Unterhaltungen durchsuchen" }), { target: { value: "  ZOË " } });
    expect(rail()).toEqual(["Zoë B."]);

    fireEvent.click(screen.getByRole("button", { name: "Ungelesen" }));
    await waitFor(() => expect(requests("GET", "/api/mobile/messenger/conversations?filter=unread")).toHaveLength(1));
    expect(screen.getByRole("button", { name: "Ungelesen" }).getAttribute("aria-pressed")).toBe("true");
  });
});

describe("PersonalConversations rail answers", () => {
  const rail = () => Array.from(document.querySelectorAll(".conversation-row__name")).map((name) => name.textContent);

  // Pages by filter and number; a held page answers once the test releases it.
  function pagedRail(pages: Record<string, Json>, held: Record<string, Promise<unknown>> = {}) {
    return (args: CommandArgs) => {
      const { path } = args.request as { path: string };
      const url = new URL(path, "https://api.test");
      if (url.pathname !== "/api/mobile/messenger/conversations") return answer(args);
      const key = `${url.searchParams.get("filter")}:${url.searchParams.get("page")}`;
      const page = pages[key] ?? { items: [], page: 1, pageSize: 30, hasMore: false, nextPage: 0 };
      const gate = held[key];
      if (!gate) return page;
      delete held[key];
      return gate.then(() => page);
    };
  }
  const page = (items: Json[], number: number, hasMore: boolean) => ({ items, page: number, pageSize: 30, hasMore, nextPage: hasMore ? number + 1 : 0 });

  it("a further page that answers after a filter change is not merged into the new filter's list", async () => {
    const more = deferred<unknown>();
    const held: Record<string, Promise<unknown>> = {};
    renderView(null, pagedRail({
      "all:1": page([conversation("c1")], 1, true),
      "all:2": page([conversation("c2")], 2, false),
      "unread:1": page([conversation("u1")], 1, false),
    }, held));
    await waitFor(() => expect(rail()).toEqual(["Person c1"]));
    held["all:2"] = more.promise;
    fireEvent.click(screen.getByRole("button", { name: "Weitere Chats laden" }));
    fireEvent.click(screen.getByRole("button", { name: "Ungelesen" }));
    await waitFor(() => expect(rail()).toEqual(["Person u1"]));
    more.resolve(null);
    await waitFor(() => expect(requests("GET", "/api/mobile/messenger/conversations?filter=all&page=2")).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(rail()).toEqual(["Person u1"]);
  });

  it("a reload that started before loading more does not cut the rail back when it answers later", async () => {
    const reload = deferred<unknown>();
    const held: Record<string, Promise<unknown>> = {};
    renderView(null, pagedRail({
      "all:1": page([conversation("c1")], 1, true),
      "all:2": page([conversation("c2")], 2, false),
    }, held));
    await waitFor(() => expect(rail()).toEqual(["Person c1"]));
    held["all:1"] = reload.promise;
    fireEvent.click(screen.getByRole("button", { name: "Chats aktualisieren" }));
    fireEvent.click(screen.getByRole("button", { name: "Weitere Chats laden" }));
    await waitFor(() => expect(rail()).toEqual(["Person c1", "Person c2"]));
    reload.resolve(null);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(rail()).toEqual(["Person c1", "Person c2"]);
  });

  it.each([
    ["deleted", async () => {
      fireEvent.click(screen.getByRole("button", { name: "Informationen einblenden" }));
      fireEvent.click(screen.getByRole("button", { name: "Unterhaltung löschen" }));
      await screen.findByText("Unterhaltung gelöscht.");
    }],
    ["left for another filter", async () => {
      fireEvent.click(screen.getByRole("button", { name: "Online" }));
      await waitFor(() => expect(requests("GET", "/api/mobile/messenger/conversations?filter=online")).toHaveLength(1));
    }],
  ])("a conversation opened from a link is no longer kept in the rail once %s", async (_case, step) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    service.conversations = [conversation("c1")];
    service.allConversations = [conversation("c1"), conversation("c9")];
    renderView(link({ conversationId: "c9" }));
    await screen.findByRole("heading", { name: "Person c9" });
    await step();
    await screen.findByRole("heading", { name: "Person c1" });
    expect(rail()).toEqual(["Person c1"]);
  });
});

describe("PersonalConversations composer", () => {
  const sends = () => requests("POST", "/api/mobile/messenger/conversations/c1/messages").map((r) => r.body as Json);

  it("sends through the outbox, keeps a failed message for retry with the same id and time, and sends the reply target", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [serverMessage("m1", 1)];
    let fail = true;
    const api = (args: CommandArgs) => {
      const { method, path } = args.request as { method: string; path: string };
      if (method === "POST" && path.endsWith("/c1/messages")) {
        if (fail) throw "Dienst nicht erreichbar.";
        return { success: true, messageId: "m-new" };
      }
      return answer(args);
    };
    renderView(null, api);
    fireEvent.click(within(await screen.findByText("text m1").then((el) => el.closest("article")!)).getByRole("button", { name: /^Antworten: / }));
    expect(screen.getByText(/Antwort auf/).textContent).toContain("Person c1");
    fireEvent.change(screen.getByRole("textbox", { name: "Nachricht" }), { target: { value: "  Hallo  " } });
    fireEvent.click(screen.getByRole("button", { name: "Nachricht senden" }));

    expect(await screen.findByText("Dienst nicht erreichbar.")).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Nachricht" }) as HTMLTextAreaElement).value).toBe("");
    expect(screen.queryByText(/Antwort auf/)).toBeNull();
    const stored = JSON.parse(localStorage.getItem("tavelo.desktop.outbox.v1:u1") ?? "[]");
    expect(stored).toMatchObject([{ body: "Hallo", status: "failed", replyToMessageId: "m1" }]);

    fail = false;
    fireEvent.click(screen.getByRole("button", { name: /^Wiederholen: / }));
    await waitFor(() => expect(sends()).toHaveLength(2));
    const [first, second] = sends();
    expect(second.clientMessageId).toBe(first.clientMessageId);
    expect(second.replyToMessageId).toBe("m1");
    expect(second.messageText).toBe("Hallo");
    await waitFor(() => expect(JSON.parse(localStorage.getItem("tavelo.desktop.outbox.v1:u1") ?? "[]")).toEqual([]));
    expect(screen.queryByRole("button", { name: /^Wiederholen: / })).toBeNull();
  });

  it("moves focus to the composer on Antworten, and closes the message search on Escape with focus on its button", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [serverMessage("m1", 1)];
    renderView(null, answer);
    const reply = within(await screen.findByText("text m1").then((el) => el.closest("article")!)).getByRole("button", { name: /^Antworten: / });
    reply.focus();
    fireEvent.click(reply);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Nachricht" }));

    const search = screen.getByRole("button", { name: "Nachrichten durchsuchen" });
    search.focus();
    fireEvent.click(search);
    const field = screen.getByRole("searchbox", { name: "In dieser Unterhaltung suchen" });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "text" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByRole("searchbox", { name: "In dieser Unterhaltung suchen" })).toBeNull();
    expect(search.getAttribute("aria-pressed")).toBe("false");
    expect(document.activeElement).toBe(search);
  });

  it("shows a message stored as sending before a restart as failed, and discards it without a call", async () => {
    service.conversations = [conversation("c1")];
    localStorage.setItem(
      "tavelo.desktop.outbox.v1:u1",
      JSON.stringify([{ clientMessageId: "k1", conversationId: "c1", body: "von gestern", createdAtUtc: iso(5_000), status: "sending", imageIds: [], memoIds: [], libraryItemIds: [], media: [] }]),
    );
    renderView();
    expect(await screen.findByText("von gestern")).toBeTruthy();
    expect(screen.getByText("Senden fehlgeschlagen")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^Verwerfen: / }));
    await waitFor(() => expect(screen.queryByText("von gestern")).toBeNull());
    expect(sends()).toEqual([]);
  });

  it("after a restart shows a message the service received while it was on its way once, as sent, and forgets its entry", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = [serverMessage("m9", 1, { isOutgoing: true, messageText: "unterwegs", clientMessageId: "k2" })];
    const entry = (id: string, body: string) => ({ clientMessageId: id, conversationId: "c1", body, createdAtUtc: iso(5_000), status: "sending", imageIds: [], memoIds: [], libraryItemIds: [], media: [] });
    localStorage.setItem("tavelo.desktop.outbox.v1:u1", JSON.stringify([entry("k2", "unterwegs"), entry("k3", "nie angekommen")]));
    renderView();
    await waitFor(() => expect(document.querySelector('[data-message-id="m9"]')).toBeTruthy());
    expect(screen.getByText("nie angekommen")).toBeTruthy();
    expect(screen.getAllByText("unterwegs")).toHaveLength(1);
    expect(screen.getAllByText("Senden fehlgeschlagen")).toHaveLength(1);
    await waitFor(() =>
      expect(JSON.parse(localStorage.getItem("tavelo.desktop.outbox.v1:u1")!).map((e: Json) => e.clientMessageId)).toEqual(["k3"]),
    );
  });

  it("stops every way of adding at four attachments, the voice memo included", async () => {
    service.conversations = [conversation("c1")];
    let picked = 0;
    renderView();
    fake.handlers.tavelo_pick_media_file = () => ({ uploadToken: `t${(picked += 1)}`, fileName: "a.png", contentType: "image/png", sizeBytes: 3, sha256: "x" });
    fake.handlers.tavelo_upload_messenger_image = (args) => ({
      success: true,
      media: { mediaId: `img-${(args.request as Json).uploadToken}`, type: "image", thumbnailUrl: "https://cdn.test/t.png" },
    });
    const attach = await screen.findByRole("button", { name: "Bild oder Video anhängen" });
    for (let i = 1; i <= 4; i += 1) {
      fireEvent.click(attach);
      await waitFor(() => expect(document.querySelectorAll(".composer-attachment")).toHaveLength(i));
    }
    expect((attach as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Sprachmemo aufnehmen" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getAllByRole("button", { name: "Anhang entfernen" })[0]);
    await waitFor(() => expect(document.querySelectorAll(".composer-attachment")).toHaveLength(3));
    expect(requests("DELETE", "/api/mobile/messenger/uploads/images/img-t1")).toHaveLength(1);
    expect((screen.getByRole("button", { name: "Sprachmemo aufnehmen" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("appends a chosen emoji to the draft and closes the menu", async () => {
    service.conversations = [conversation("c1")];
    renderView();
    fireEvent.change(await screen.findByRole("textbox", { name: "Nachricht" }), { target: { value: "Toll" } });
    fireEvent.click(screen.getByRole("button", { name: "Emoji auswählen" }));
    const items = within(screen.getByRole("menu")).getAllByRole("menuitem").map((item) => item.textContent);
    expect(items).toEqual(["😀", "😂", "❤️", "👍", "🎉", "🙏", "🔥", "✨"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Konfetti" }));
    expect((screen.getByRole("textbox", { name: "Nachricht" }) as HTMLTextAreaElement).value).toBe("Toll🎉");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("the emoji menu is reached by keyboard: focus to the first item, arrows between them, Escape back to its button", async () => {
    service.conversations = [conversation("c1")];
    renderView();
    const opener = await screen.findByRole("button", { name: "Emoji auswählen" });
    const focusedName = () => document.activeElement?.getAttribute("aria-label");
    opener.focus();
    fireEvent.click(opener);
    expect(focusedName()).toBe("Grinsendes Gesicht");
    const menu = screen.getByRole("menu", { name: "Emoji" });
    for (const [key, name] of [
      ["ArrowDown", "Tränen lachendes Gesicht"],
      ["ArrowUp", "Grinsendes Gesicht"],
      ["ArrowUp", "Funkeln"],
      ["Home", "Grinsendes Gesicht"],
      ["End", "Funkeln"],
    ]) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect(focusedName()).toBe(name);
    }
    expect(menu.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(opener);

    // ArrowUp on the button opens on the last item; choosing one goes on typing in the field.
    fireEvent.keyDown(opener, { key: "ArrowUp" });
    expect(focusedName()).toBe("Funkeln");
    fireEvent.click(document.activeElement!);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Nachricht" }));
    expect((document.activeElement as HTMLTextAreaElement).value).toBe("✨");
  });
});

describe("PersonalConversations notes", () => {
  it("keep the notes while the conversation stays open, across closing the inspector, and never send them", async () => {
    service.conversations = [conversation("c1"), conversation("c2")];
    renderView();
    const notes = () => screen.getByRole("textbox", { name: "Notizen zur Unterhaltung" }) as HTMLTextAreaElement;
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    fireEvent.change(notes(), { target: { value: "Rückruf am Freitag" } });
    fireEvent.click(screen.getByRole("button", { name: "Informationen schließen" }));
    fireEvent.click(screen.getByRole("button", { name: "Informationen einblenden" }));
    expect(notes().value).toBe("Rückruf am Freitag");

    fireEvent.click(screen.getByText("Person c2"));
    await screen.findByRole("heading", { name: "Person c2" });
    expect(notes().value).toBe("");
    expect(JSON.stringify(fake.calls)).not.toContain("Rückruf");
  });
});

describe("PersonalConversations shared media", () => {
  it("shows the newest four as tiles, the overview with its count and an item with its direction", async () => {
    service.conversations = [conversation("c1")];
    // 55 messages: page 1 holds the newest 50, so older messages exist.
    service.messages.c1 = Array.from({ length: 55 }, (_, i) =>
      serverMessage(`m${i}`, i, i >= 49 ? { freeMedia: [{ mediaId: `a${i}`, type: i === 54 ? "voice-memo" : "image", isLocked: i === 53 }] } : {}),
    );
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    const section = await screen.findByRole("region", { name: "Geteilte Medien" });
    // Four tiles and "Alle anzeigen".
    await waitFor(() => expect(within(section).getAllByRole("button", { name: /anzeigen$/ })).toHaveLength(5));
    expect(within(section).getByRole("button", { name: "Sprachnachricht anzeigen" })).toBeTruthy();
    expect(within(section).getByRole("button", { name: "Bild (gesperrt) anzeigen" })).toBeTruthy();

    const viewAll = within(section).getByRole("button", { name: "Alle anzeigen" });
    viewAll.focus();
    fireEvent.click(viewAll);
    const dialog = screen.getByRole("dialog", { name: "Geteilte Medien" });
    expect(within(dialog).getByText("6 Medien in den bisher geladenen Nachrichten")).toBeTruthy();
    expect(within(dialog).getByRole("button", { name: "Weitere Medien laden" })).toBeTruthy();

    fireEvent.click(within(dialog).getByRole("button", { name: "Sprachnachricht anzeigen" }));
    expect(within(dialog).getByText(/^Empfangen · /)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Medienübersicht schließen" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(viewAll);
  });
});

describe("PersonalConversations navigation requests", () => {
  const olderPagesRead = () =>
    requests("GET", "/api/mobile/messenger/conversations/c1?")
      .map((r) => Number(new URL(r.path, "https://api.test").searchParams.get("page")))
      .filter((page) => page > 1);
  it("opens a linked conversation that is not on the loaded page and keeps it across reloads until another is chosen", async () => {
    service.conversations = [conversation("c1")];
    service.allConversations = [conversation("c1"), conversation("c9")];
    const { onNavigationHandled } = renderView(link({ conversationId: "c9" }));
    await screen.findByRole("heading", { name: "Person c9" });
    expect(onNavigationHandled).toHaveBeenCalledWith("r1");

    const listReads = () => requests("GET", "/api/mobile/messenger/conversations?").length;
    const reloadOnce = async () => {
      const before = listReads();
      fireEvent.click(screen.getByRole("button", { name: "Chats aktualisieren" }));
      await waitFor(() => expect(listReads()).toBe(before + 1));
    };
    // The rail's page does not hold c9: a reload used to move the selection to c1.
    await reloadOnce();
    expect(screen.getByRole("heading", { name: "Person c9" })).toBeTruthy();

    fireEvent.click(screen.getByText("Person c1"));
    await screen.findByRole("heading", { name: "Person c1" });
    await reloadOnce();
    await waitFor(() => expect(screen.queryByText("Person c9")).toBeNull());
  });

  it("reports a linked conversation that no longer exists", async () => {
    service.conversations = [conversation("c1")];
    const { onNavigationHandled } = renderView(link({ conversationId: "gone" }));
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    expect(await screen.findByText("Die verknüpfte Unterhaltung ist nicht mehr verfügbar.")).toBeTruthy();
    expect(onNavigationHandled).toHaveBeenCalledTimes(1);
  });

  it("reads older pages for a linked message and focuses it", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = Array.from({ length: 120 }, (_, i) => serverMessage(`m${i}`, i));
    const { onNavigationHandled } = renderView(link({ conversationId: "c1", messageId: "m5" }));
    await waitFor(() => expect(onNavigationHandled).toHaveBeenCalledWith("r1"), { timeout: 10_000 });
    await waitFor(() => expect(document.activeElement?.getAttribute("data-message-id")).toBe("m5"));
    // Polls may re-read page 1 meanwhile; the older pages are read once each, in order.
    expect(olderPagesRead()).toEqual([2, 3]);
  });

  it("gives up on a linked message more than 20 pages back", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = Array.from({ length: 50 * 22 }, (_, i) => serverMessage(`m${i}`, i));
    const { onNavigationHandled } = renderView(link({ conversationId: "c1", messageId: "m0" }));
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    expect(await screen.findByText("Die verknüpfte Nachricht ist nicht mehr verfügbar.", {}, { timeout: 50_000 })).toBeTruthy();
    expect(onNavigationHandled).toHaveBeenCalledTimes(1);
    expect(olderPagesRead()).toEqual(Array.from({ length: 20 }, (_, i) => i + 2));
  }, 90_000); // twenty pages drawn one after another take long on a loaded two-core machine

  it("refuses a call link whose offer has expired and selects nothing else", async () => {
    service.conversations = [conversation("c1"), conversation("c2")];
    service.offer = { offerId: "o1", state: "Expired", metadata: { conversationId: "c2" } };
    const { onNavigationHandled } = renderView(link({ offerId: "o1", conversationId: "c2" }));
    fireEvent.click(await screen.findByRole("button", { name: "Informationen einblenden" }));
    expect(await screen.findByText("Dieser Anruf ist nicht mehr aktiv.")).toBeTruthy();
    expect(onNavigationHandled).toHaveBeenCalledWith("r1");
    expect(screen.getByRole("heading", { name: "Person c1" })).toBeTruthy();
  });
});

describe("PersonalConversations with a long history", () => {
  // The list shows 300 px; a message is 100 px high, the older-messages button 30.
  const VIEW = 300;
  // A few screens' worth, whatever the history's length.
  const MOST_DRAWN = 30;
  let layout: ListLayout;
  beforeEach(() => {
    layout = installListLayout({
      container: ".message-list",
      rows: ".message-list__rows",
      view: VIEW,
      heightOf: (element) => (element.tagName === "ARTICLE" ? 100 : element.classList.contains("message-list__older") ? 30 : 0),
    });
  });
  const olderPagesRead = () =>
    requests("GET", "/api/mobile/messenger/conversations/c1?")
      .map((r) => Number(new URL(r.path, "https://api.test").searchParams.get("page")))
      .filter((page) => page > 1);
  const olderButton = () => screen.queryByRole("button", { name: "Ältere Nachrichten laden" });
  const loadingOlder = () => screen.queryByRole("button", { name: "Nachrichten werden geladen …" });
  // The message the user reads: the first one reaching below the list's top, and its top.
  const reading = () => {
    const row = Array.from(document.querySelectorAll("[data-message-id]")).find((r) => r.getBoundingClientRect().bottom > 0)!;
    return { id: row.getAttribute("data-message-id")!, top: row.getBoundingClientRect().top };
  };
  const topOf = (id: string) => document.querySelector(`[data-message-id="${id}"]`)?.getBoundingClientRect().top;

  it("draws a bounded number of rows through every older page, and a page answering after the user scrolled on keeps what they read in place", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = Array.from({ length: 400 }, (_, i) => serverMessage(`m${i}`, i));
    const page2 = deferred<void>();
    let holdPage2 = true;
    renderView(null, (args) => {
      const { path } = args.request as { path: string };
      if (holdPage2 && path.startsWith("/api/mobile/messenger/conversations/c1?page=2&")) {
        holdPage2 = false;
        return page2.promise.then(() => answer(args));
      }
      return answer(args);
    });
    await waitFor(() => expect(messageRows()).toContain("m399"));
    expect(messageRows().length).toBeLessThanOrEqual(MOST_DRAWN);
    act(() => layout.scrollTo(0));
    fireEvent.click(olderButton()!);
    // The user reads on while the page is on its way: a message cut off at the top.
    act(() => layout.scrollTo(160));
    const before = reading();
    expect(before.top).toBeLessThan(0);
    page2.resolve();
    await waitFor(() => expect(olderButton()).not.toBeNull());
    expect(topOf(before.id)).toBe(before.top);
    expect(messageRows().length).toBeLessThanOrEqual(MOST_DRAWN);

    // Every further page, bounded by the pages the history fills; the last one takes the button away.
    for (let pages = 0; pages < 10 && olderButton(); pages += 1) {
      fireEvent.click(olderButton()!);
      await waitFor(() => expect(loadingOlder()).toBeNull());
      expect(messageRows().length).toBeLessThanOrEqual(MOST_DRAWN);
    }
    expect(olderButton()).toBeNull();
    expect(olderPagesRead()).toEqual([2, 3, 4, 5, 6, 7, 8]);
    expect(topOf(before.id)).toBe(before.top);
  }, 60_000);

  it("draws a linked message far up before focusing it", async () => {
    service.conversations = [conversation("c1")];
    service.messages.c1 = Array.from({ length: 120 }, (_, i) => serverMessage(`m${i}`, i));
    const { onNavigationHandled } = renderView(link({ conversationId: "c1", messageId: "m5" }));
    await waitFor(() => expect(onNavigationHandled).toHaveBeenCalledWith("r1"), { timeout: 10_000 });
    await waitFor(() => expect(document.activeElement?.getAttribute("data-message-id")).toBe("m5"));
    expect(messageRows().length).toBeLessThanOrEqual(MOST_DRAWN);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { apiRoutes, deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { LocaleProvider } from "../../shared/locale";
import { PersonalNotificationCentre } from "./PersonalNotificationCentre";
import type { PersonalNotificationCentreProps } from "./PersonalNotificationCentre";

vi.mock("../calls/CallOverlay", () => ({
  CallOverlay: (props: { conversation: { id: string; displayName: string }; mode: string }) => (
    <div role="dialog" aria-label="call overlay">{`${props.conversation.id} ${props.conversation.displayName} ${props.mode}`}</div>
  ),
}));

const M = "/api/mobile";
const NOW = Date.parse("2026-03-01T10:00:00Z");

function call(id: string, overrides: Record<string, unknown> = {}) {
  return {
    notificationId: `n-${id}`,
    type: "video_call",
    title: `Anruf ${id}`,
    body: "ruft an",
    isRead: false,
    offerId: `offer-${id}`,
    callState: " Pending ",
    callExpiresAtUtc: new Date(NOW + 30_000).toISOString(),
    producerPseudo: `@${id}`,
    ...overrides,
  };
}

let fake: FakeNativeBridge;
let list: Record<string, unknown>[];
let pushEvents: unknown[];
let initiator: Record<string, unknown>;

function mount(props: Partial<PersonalNotificationCentreProps> = {}, wrapper?: ({ children }: { children: ReactNode }) => ReactNode) {
  fake = installFakeBridge({
    tavelo_take_native_push_events: () => pushEvents.splice(0),
    tavelo_api_request: apiRoutes({
      [`GET ${M}/notifications`]: () => list,
      [`PUT ${M}/calls/receiver`]: () => ({}),
      [`POST ${M}/notifications/n-a/read`]: () => ({}),
      [`POST ${M}/notifications/n-b/read`]: () => ({}),
      [`GET ${M}/calls/offers/offer-a`]: () => ({ offerId: "offer-a", state: "pending" }),
      [`POST ${M}/calls/offers/offer-a/accept`]: () => ({
        offerId: "offer-a",
        state: "accepted",
        mode: "Video",
        metadata: { conversationId: "conv-1" },
        initiator,
      }),
      [`POST ${M}/calls/offers/offer-a/decline`]: () => ({ offerId: "offer-a", state: "declined" }),
    }),
  });
  const all: PersonalNotificationCentreProps = {
    userId: "u1",
    open: false,
    pushRegistration: null,
    onNavigate: vi.fn(),
    onUnreadCountChange: vi.fn(),
    onClose: vi.fn(),
    ...props,
  };
  const view = render(<PersonalNotificationCentre {...all} />, { wrapper });
  return { ...view, props: all };
}

const requests = (method: string, path: string) =>
  fake
    .callsOf("tavelo_api_request")
    .map((args) => args.request as { method: string; path: string; body?: Record<string, unknown> })
    .filter((request) => request.method === method && request.path === path);

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const prompt = () => document.querySelector(".incoming-call-prompt");

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  list = [];
  pushEvents = [];
  initiator = { id: "p1", pseudo: "ana", displayName: "" };
});
afterEach(() => {
  cleanup();
  // A case that chose a language gives it back even when it fails.
  localStorage.removeItem("tavelo.desktop.locale");
  removeFakeBridge();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("incoming-call prompt", () => {
  it("prompts for the first pending call and moves to the second after Später", async () => {
    list = [call("a"), call("b", { type: "call" })];
    mount();
    await settle();
    expect(prompt()?.getAttribute("data-tavelo-call-offer")).toBe("offer-a");
    expect(screen.getByText("@a")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Später" }));
    expect(prompt()?.getAttribute("data-tavelo-call-offer")).toBe("offer-b");
  });

  it("takes focus on itself, never on an action, and Escape puts the call off as Später does, focus going back", async () => {
    list = [call("a"), call("b", { type: "call" })];
    const composer = document.body.appendChild(document.createElement("textarea"));
    composer.focus();
    mount();
    await settle();
    // The user may be typing: a blank or Enter must not land on "Ablehnen".
    expect(document.activeElement).toBe(prompt());
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(prompt()?.getAttribute("data-tavelo-call-offer")).toBe("offer-b");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(prompt()).toBeNull();
    expect(document.activeElement).toBe(composer);
    composer.remove();
  });

  it.each([
    ["read", { isRead: true }],
    ["without an offer", { offerId: "" }],
    ["not a call", { type: "message" }],
    ["no longer pending", { callState: "accepted" }],
    ["already expired", { callExpiresAtUtc: new Date(NOW - 1).toISOString() }],
    ["with an unreadable expiry", { callExpiresAtUtc: "bald" }],
  ])("does not prompt for a call %s", async (_case, change) => {
    list = [call("a", change)];
    mount();
    await settle();
    expect(prompt()).toBeNull();
  });

  it("disappears within a second of the offer's expiry, without a request", async () => {
    list = [call("a", { callExpiresAtUtc: new Date(NOW + 2_500).toISOString() })];
    mount();
    await settle();
    expect(prompt()).not.toBeNull();
    const apiCalls = () => fake.callsOf("tavelo_api_request").length;
    const before = apiCalls();
    await act(() => vi.advanceTimersByTimeAsync(1_900));
    expect(prompt()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1_500));
    expect(prompt()).toBeNull();
    expect(apiCalls()).toBe(before);
  });

  it("a call that arrives with a later load prompts, and still disappears at its expiry", async () => {
    mount();
    await settle();
    // Between two loads (every 5 s), so only the clock can end it.
    list = [call("a", { callExpiresAtUtc: new Date(NOW + 27_500).toISOString() })];
    await act(() => vi.advanceTimersByTimeAsync(27_000));
    expect(prompt()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1_400));
    expect(prompt()).toBeNull();
  });

  it("accepting fetches the offer, accepts it, marks the item read and opens the call overlay", async () => {
    list = [call("a")];
    mount();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Annehmen" }));
    await settle();
    expect(requests("POST", `${M}/calls/offers/offer-a/accept`)).toHaveLength(1);
    expect(requests("POST", `${M}/notifications/n-a/read`)).toHaveLength(1);
    expect(prompt()).toBeNull();
    expect(screen.getByRole("dialog", { name: "call overlay" }).textContent).toBe("conv-1 ana audio-video");
  });

  it("an accepted call opens while the read mark is on its way, and a failed read mark shows on its own", async () => {
    list = [call("a")];
    const view = mount();
    await settle();
    const read = deferred<unknown>();
    const service = fake.handlers.tavelo_api_request;
    fake.handlers.tavelo_api_request = (args) =>
      (args.request as { path: string }).path === `${M}/notifications/n-a/read` ? read.promise : service(args);
    fireEvent.click(screen.getByRole("button", { name: "Annehmen" }));
    await settle();
    expect(screen.getByRole("dialog", { name: "call overlay" }).textContent).toBe("conv-1 ana audio-video");
    await act(async () => read.reject("Tavelo API antwortete mit Status 503."));
    expect(screen.getByRole("dialog", { name: "call overlay" })).toBeTruthy();
    view.rerender(<PersonalNotificationCentre {...view.props} open />);
    expect(screen.getByText("Tavelo API antwortete mit Status 503.")).toBeTruthy();
  });

  it.each([
    ["en", "Tavelo contact"],
    ["es", "Contacto de Tavelo"],
  ])("names a caller without a name in the user's language (%s)", async (locale, name) => {
    initiator = { id: "p1", pseudo: "", displayName: "" };
    localStorage.setItem("tavelo.desktop.locale", locale);
    list = [call("a")];
    mount({}, LocaleProvider);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: locale === "en" ? "Accept" : "Aceptar" }));
    await settle();
    expect(screen.getByRole("dialog", { name: "call overlay" }).textContent).toBe(`conv-1 ${name} audio-video`);
  });

  it.each([
    ["Tavelo API antwortete mit Status 503.", "Tavelo API antwortete mit Status 503."],
    [
      "error sending request: Failed to connect to api.tavelo.app port 443 after 3 ms: Couldn't connect to server",
      "Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen.",
    ],
  ])("a failed decline shows its text (%s as %s) and keeps the prompt", async (raw, shown) => {
    list = [call("a")];
    mount();
    await settle();
    fake.handlers.tavelo_api_request = () => {
      throw raw;
    };
    fireEvent.click(screen.getByRole("button", { name: "Ablehnen" }));
    await settle();
    expect(prompt()).not.toBeNull();
    expect(screen.getByText(shown)).toBeTruthy();
  });
});

describe("notification centre", () => {
  it("raises desktop notifications only while hidden and permitted, only for unread items not seen before", async () => {
    const shown: Array<[string, string]> = [];
    let permission = "granted";
    // Each read is a round trip to the engine's browser side: only a poll with news reads it.
    let permissionReads = 0;
    class FakeNotification {
      static get permission() {
        permissionReads += 1;
        return permission;
      }
      constructor(title: string, options: { body: string }) {
        shown.push([title, options.body]);
      }
    }
    vi.stubGlobal("Notification", FakeNotification);
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    list = [{ notificationId: "old", title: "Alt", isRead: false }];
    mount();
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(shown).toEqual([]);
    expect(permissionReads).toBe(0);
    list = [
      { notificationId: "old", title: "Alt", isRead: false },
      { notificationId: "new", title: "", body: "", isRead: false },
      { notificationId: "seen-read", title: "Gelesen", isRead: true },
    ];
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(shown).toEqual([["Tavelo", "Du hast eine neue Benachrichtigung."]]);
    expect(permissionReads).toBe(1);
    permission = "denied";
    list = [...list, { notificationId: "later", title: "Später", isRead: false }];
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(shown).toHaveLength(1);
  });

  it("reports the receiver every 20 s and inactive when a workspace takes over", async () => {
    const { rerender, props } = mount();
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    const reports = () => requests("PUT", `${M}/calls/receiver`).map((request) => request.body);
    expect(reports().map((body) => [body?.sequence, body?.active])).toEqual([
      [1, true],
      [2, true],
    ]);
    rerender(<PersonalNotificationCentre {...props} userId={undefined} />);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(reports().map((body) => [body?.sequence, body?.active])).toEqual([
      [1, true],
      [2, true],
      [3, false],
    ]);
    expect(new Set(reports().map((body) => body?.sessionId)).size).toBe(1);
  });

  it("a cycle still loading when the presence ends reports nothing after the final inactive one", async () => {
    const listed = deferred<unknown>();
    const { rerender, props } = mount();
    await settle();
    fake.handlers.tavelo_api_request = apiRoutes({
      [`GET ${M}/notifications`]: () => listed.promise,
      [`PUT ${M}/calls/receiver`]: () => ({}),
    });
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    rerender(<PersonalNotificationCentre {...props} userId={undefined} />);
    listed.resolve([]);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    const reports = requests("PUT", `${M}/calls/receiver`).map((request) => request.body?.active);
    expect(reports).toEqual([true, false]);
  });

  it("has the desktop notification's fallback texts in the user's language", async () => {
    const shown: Array<[string, string]> = [];
    vi.stubGlobal(
      "Notification",
      class {
        static permission = "granted";
        constructor(title: string, options: { body: string }) {
          shown.push([title, options.body]);
        }
      },
    );
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    localStorage.setItem("tavelo.desktop.locale", "en");
    mount({}, LocaleProvider);
    await settle();
    list = [{ notificationId: "new", isRead: false }];
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(shown).toEqual([["Tavelo", "You have a new notification."]]);
  });

  it("navigates for clicked native notifications and reloads the list for any event", async () => {
    const { props } = mount();
    await settle();
    const loads = () => requests("GET", `${M}/notifications`).length;
    const before = loads();
    pushEvents = [{ activation: "dismissed", conversationId: "c1" }];
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(props.onNavigate).not.toHaveBeenCalled();
    expect(loads()).toBe(before + 1);
    pushEvents = [{ activation: "clicked", deepLink: "tavelo://chats/c7" }];
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(props.onNavigate).toHaveBeenCalledWith(expect.objectContaining({ section: "chats", conversationId: "c7" }));
  });

  it("takes no clicks while hidden in the tray, and those a click left at once when shown", async () => {
    let visibility: DocumentVisibilityState = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    const { props } = mount();
    await settle();
    const takes = () => fake.callsOf("tavelo_take_native_push_events").length;
    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    const before = takes();
    pushEvents = [{ activation: "clicked", deepLink: "tavelo://chats/c9" }];
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(takes()).toBe(before);
    // The click itself shows the window.
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(props.onNavigate).toHaveBeenCalledWith(expect.objectContaining({ section: "chats", conversationId: "c9" }));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(takes()).toBe(before + 2);
  });

  it.each([
    ["none", "failed", "Hintergrund-Push nicht aktiv", null],
    ["", "failed", "Hintergrund-Push nicht aktiv", null],
    ["fcm", "registered", "Hintergrund-Push aktiv", "linux · FCM"],
  ])("shows the push status of provider %j without raw placeholder values", async (provider, status, title, line) => {
    mount({
      open: true,
      pushRegistration: { status, provider, platform: "linux", notificationsAuthorized: false, message: "Meldung" },
    });
    await settle();
    const box = document.querySelector(".native-push-status")!;
    expect(box.querySelector("strong")?.textContent).toBe(title);
    expect(box.querySelector(".muted")?.textContent ?? null).toBe(line);
    expect(box.textContent).not.toMatch(/NONE/);
  });

  it("a click on a desktop notification opens its entry; on a waiting call's it leaves the prompt to answer", async () => {
    const shown: Array<{ onclick: (() => void) | null }> = [];
    vi.stubGlobal(
      "Notification",
      class {
        static permission = "granted";
        onclick: (() => void) | null = null;
        constructor() {
          shown.push(this);
        }
        close() {}
      },
    );
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const { props } = mount();
    await settle();
    list = [call("a"), { notificationId: "n-b", title: "Nachricht", isRead: false, conversationId: "c3", messageId: "m4" }];
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(shown).toHaveLength(2);
    shown[0].onclick?.();
    await settle();
    expect(props.onNavigate).not.toHaveBeenCalled();
    expect(prompt()?.getAttribute("data-tavelo-call-offer")).toBe("offer-a");
    shown[1].onclick?.();
    await settle();
    expect(requests("POST", `${M}/notifications/n-b/read`)).toHaveLength(1);
    expect(props.onNavigate).toHaveBeenCalledWith(expect.objectContaining({ conversationId: "c3", messageId: "m4" }));
  });

  it.each([
    ["answered here", "Annehmen"],
    ["declined here", "Ablehnen"],
    ["ended by the caller", "declined"],
    ["ended after it was answered elsewhere", "accepted"],
    ["rung out", "timeout"],
  ])("a call's desktop notification is withdrawn once the offer is %s, and no other", async (_case, how) => {
    const shown: Array<{ title: string; closed: boolean }> = [];
    vi.stubGlobal(
      "Notification",
      class {
        static permission = "granted";
        onclick: (() => void) | null = null;
        entry: { title: string; closed: boolean };
        constructor(title: string) {
          this.entry = { title, closed: false };
          shown.push(this.entry);
        }
        close() {
          this.entry.closed = true;
        }
      },
    );
    const hidden = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    mount();
    await settle();
    list = [call("a"), { notificationId: "n-m", title: "Nachricht", isRead: false }];
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(shown.map((entry) => entry.title)).toEqual(["Anruf a", "Nachricht"]);
    expect(shown.some((entry) => entry.closed)).toBe(false);

    if (how === "Annehmen" || how === "Ablehnen") {
      // The window shown, as the tray or a second launch shows it, and the prompt answered.
      hidden.mockReturnValue("visible");
      fireEvent.click(screen.getByRole("button", { name: how }));
      await settle();
    } else if (how === "timeout") {
      await act(() => vi.advanceTimersByTimeAsync(30_000));
    } else {
      list = [call("a", { callState: how }), list[1]];
      await act(() => vi.advanceTimersByTimeAsync(5_000));
    }
    expect(shown.map((entry) => entry.closed)).toEqual([true, false]);
  });

  it("opening an entry marks it read, then navigates by its link with its ids as fallback", async () => {
    list = [{ notificationId: "n-a", title: "Nachricht", isRead: false, deepLink: "", conversationId: "c3", messageId: "m4" }];
    const { props } = mount({ open: true });
    await settle();
    expect(props.onUnreadCountChange).toHaveBeenLastCalledWith(1);
    fireEvent.click(screen.getByRole("button", { name: "Nachricht" }));
    await settle();
    expect(requests("POST", `${M}/notifications/n-a/read`)).toHaveLength(1);
    expect(props.onNavigate).toHaveBeenCalledWith(expect.objectContaining({ conversationId: "c3", messageId: "m4" }));
    expect(props.onUnreadCountChange).toHaveBeenLastCalledWith(0);
    expect(document.querySelector("article")?.getAttribute("data-unread")).toBe("false");
  });
});

describe("the notification panel", () => {
  it("is drawn in the place after the bell, takes focus, and gives it back to the bell on Escape", async () => {
    const bell = document.body.appendChild(document.createElement("button"));
    const host = document.body.appendChild(document.createElement("div"));
    bell.focus();
    const { rerender, props } = mount({ panelHost: host });
    await settle();
    rerender(<PersonalNotificationCentre {...props} open />);
    const panel = screen.getByRole("complementary", { name: "Benachrichtigungen" });
    expect(host.contains(panel)).toBe(true);
    expect(document.activeElement).toBe(panel);
    fireEvent.keyDown(panel, { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(1);
    rerender(<PersonalNotificationCentre {...props} open={false} />);
    expect(document.activeElement).toBe(bell);
    bell.remove();
    host.remove();
  });

  it("after ✓ marks an entry read, focus is on that entry, not on the page", async () => {
    list = [call("a", { type: "message", title: "Nachricht von Ana", offerId: "" })];
    const { rerender, props } = mount();
    await settle();
    rerender(<PersonalNotificationCentre {...props} open />);
    const mark = screen.getByRole("button", { name: "Nachricht von Ana als gelesen markieren" });
    mark.focus();
    fireEvent.click(mark);
    await settle();
    expect(screen.queryByRole("button", { name: "Nachricht von Ana als gelesen markieren" })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: /^Nachricht von Ana/ }));
  });
});

import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { fakeWorkspaceRequest } from "../testing/fakeWorkspaceRequest";
import type { WorkspaceMessage, WorkspaceStoreValue } from "../workspaceStore";
import { ConversationNotificationSettings } from "./ConversationNotificationSettings";
import { MessageReactions } from "./MessageReactions";
import { READ_STATE_EVENT } from "./readState";
import { UnreadBadge } from "./UnreadBadge";
import { clearPendingMarks, useAutoMarkRead } from "./useAutoMarkRead";
import { useUnreadCounts } from "./useUnreadCounts";
import { MEDIA_FORMAT_REFUSED, pastedFilesToUpload, uploadMessageMedia } from "./uploadMessageMedia";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", () => ({ useWorkspaces: () => state.store }));

const WS = "/api/workspaces/v1/ws1";
const readState = (channelId: string, unreadCount: number, membershipId = "m1", extra = {}) => ({
  workspaceId: "ws1",
  channelId,
  membershipId,
  unreadCount,
  lastReadMessageId: null,
  lastReadAtUtc: null,
  ...extra,
});

function useStore(routes: Parameters<typeof fakeWorkspaceRequest>[0], role = "member") {
  const api = fakeWorkspaceRequest(routes);
  state.store = {
    activeWorkspace: { workspaceId: "ws1" },
    bootstrap: {
      currentMembership: { membershipId: "m1", userId: "u1", role },
      members: [
        { membershipId: "m1", userId: "u1", displayName: "Mara", role, status: "active" },
        { membershipId: "m2", userId: "u2", displayName: "", role: "member", status: "active" },
      ],
    },
    workspaceRequest: api.request,
  } as unknown as WorkspaceStoreValue;
  return api;
}

beforeEach(() => clearPendingMarks());
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("unread counts", () => {
  it("shows ? before the first read, no badge at 0 and a number otherwise", () => {
    const { container, rerender } = render(<UnreadBadge count={undefined} className="badge" />);
    expect(screen.getByLabelText("Lesestand nicht verfügbar").textContent).toBe("?");
    rerender(<UnreadBadge count={0} className="badge" />);
    expect(container.textContent).toBe("");
    rerender(<UnreadBadge count={3} className="badge" />);
    expect(screen.getByLabelText("3 ungelesen")).toBeTruthy();
  });

  it("reads every id, takes read-state events of its own membership only and reads on a hint", async () => {
    const api = useStore({
      [`GET ${WS}/channels/a/read-state`]: () => readState("a", 2),
      [`GET ${WS}/channels/b/read-state`]: () => { throw "offline"; },
    });
    let hint: (channelId: string) => void = () => {};
    const subscribe = (_ws: string, callback: (id: string) => void) => {
      hint = callback;
      return () => {};
    };
    const ids = ["b", "a", "a"];
    const { result } = renderHook(() => useUnreadCounts(`${WS}/channels`, "ws1", "m1", ids, api.request, subscribe));
    await waitFor(() => expect(result.current.get("a")).toBe(2));
    expect(result.current.get("b")).toBeNull();

    act(() => window.dispatchEvent(new CustomEvent(READ_STATE_EVENT, { detail: readState("a", 9, "m-other") })));
    expect(result.current.get("a")).toBe(2);
    act(() => window.dispatchEvent(new CustomEvent(READ_STATE_EVENT, { detail: readState("a", 0) })));
    expect(result.current.get("a")).toBe(0);

    act(() => hint("a"));
    await waitFor(() => expect(api.callsTo("GET", `${WS}/channels/a/read-state`)).toHaveLength(2));
  });
});

describe("automatic mark-as-read", () => {
  const messages = [
    { messageId: "m-1", createdAtUtc: "2025-01-01T10:00:00Z" },
    { messageId: "m-2", createdAtUtc: "2025-01-01T10:01:00Z" },
  ];
  const rect = { top: 0, bottom: 100, left: 0, right: 100, width: 100, height: 100, x: 0, y: 0, toJSON: () => ({}) };

  function mount(list: typeof messages, request: ReturnType<typeof fakeWorkspaceRequest>["request"]) {
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue(rect as DOMRect);
    return renderHook(
      ({ items, element }: { items: typeof messages; element: HTMLElement | null }) =>
        ({ failure: useAutoMarkRead(`${WS}/channels/c1`, "ws1", "c1", "m1", items, element, request) }),
      {
        initialProps: { items: list, element: null as HTMLElement | null },
        wrapper: ({ children }) => children,
      },
    );
  }

  // Shows a list with these message rows and hands its element to the hook.
  function attach(hook: ReturnType<typeof mount>, ids: string[], items = messages) {
    const div = document.createElement("div");
    for (const id of ids) {
      const row = document.createElement("article");
      row.setAttribute("data-message-id", id);
      div.appendChild(row);
    }
    document.body.appendChild(div);
    hook.rerender({ items, element: div });
    return div;
  }

  it("starts marking as soon as the list is shown, without any further render", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue(rect as DOMRect);
    const api = useStore({ [`GET ${WS}/channels/c1/read-state`]: () => readState("c1", 1), [`PUT ${WS}/channels/c1/read-state`]: () => ({}) });
    function Pane() {
      const [list, setList] = useState<HTMLDivElement | null>(null);
      useAutoMarkRead(`${WS}/channels/c1`, "ws1", "c1", "m1", messages, list, api.request);
      return (
        <div ref={setList}>
          {messages.map((m) => (
            <article key={m.messageId} data-message-id={m.messageId} />
          ))}
        </div>
      );
    }
    render(<Pane />);
    await waitFor(() => expect(api.callsTo("PUT", `${WS}/channels/c1/read-state`)).toHaveLength(1));
    expect(api.callsTo("PUT", `${WS}/channels/c1/read-state`)[0].body).toMatchObject({ lastReadMessageId: "m-2" });
  });

  it("marks nothing while the window has no focus", async () => {
    vi.useFakeTimers();
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const api = useStore({ [`GET ${WS}/channels/c1/read-state`]: () => readState("c1", 1) });
    const hook = mount(messages, api.request);
    attach(hook, ["m-1", "m-2"]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(api.calls).toEqual([]);
    vi.useRealTimers();
  });

  it("re-sends a failed mark with the same request id, even after newer messages became visible", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    let fail = true;
    const api = useStore({
      [`GET ${WS}/channels/c1/read-state`]: () => readState("c1", 1),
      [`PUT ${WS}/channels/c1/read-state`]: () => {
        if (fail) throw "[workspace-http-status:503] Später.";
        return {};
      },
    });
    const hook = mount(messages, api.request);
    attach(hook, ["m-1", "m-2"]);
    await waitFor(() => expect(hook.result.current.failure).toBe("[workspace-http-status:503] Später."));
    fail = false;
    const newer = [...messages, { messageId: "m-3", createdAtUtc: "2025-01-01T10:02:00Z" }];
    document.body.lastElementChild?.remove();
    attach(hook, ["m-1", "m-2", "m-3"], newer);
    await waitFor(() => expect(api.callsTo("PUT", `${WS}/channels/c1/read-state`)).toHaveLength(2), { timeout: 6_000 });
    const [first, second] = api.callsTo("PUT", `${WS}/channels/c1/read-state`).map((c) => c.body as Record<string, string>);
    expect(second).toEqual(first);
    expect(first.lastReadMessageId).toBe("m-2");
  });
});

const message: WorkspaceMessage = {
  messageId: "msg1",
  workspaceId: "ws1",
  channelId: "c1",
  parentMessageId: null,
  senderMembershipId: "m2",
  text: "Hallo",
  createdAtUtc: "2025-01-01T10:00:00Z",
  updatedAtUtc: "2025-01-01T10:00:00Z",
  version: 1,
  isDeleted: false,
  isPinned: false,
  attachments: [],
};

describe("reactions", () => {
  const path = `${WS}/channels/c1/messages/msg1/reactions`;
  const reactions = () => [
    { messageId: "msg1", membershipId: "m1", emoji: "👍", createdAtUtc: "2025-01-01T10:00:00Z" },
    { messageId: "msg1", membershipId: "m2", emoji: "👍", createdAtUtc: "2025-01-01T10:00:00Z" },
    { messageId: "msg1", membershipId: "m2", emoji: "🎉", createdAtUtc: "2025-01-01T10:00:00Z" },
  ];

  it("removes the user's own reaction when it is chosen again", async () => {
    const api = useStore({ [`GET ${path}`]: reactions, [`DELETE ${path}`]: () => null });
    render(<MessageReactions message={message} allowAdd allowRemove />);
    const chip = await screen.findByRole("button", { name: "👍 · 2 · Eigene Reaktion entfernen" });
    expect(chip.getAttribute("title")).toBe("Mara, Teammitglied");
    fireEvent.click(chip);
    await waitFor(() => expect(api.callsTo("DELETE", path)).toHaveLength(1));
    expect(api.callsTo("DELETE", path)[0].body).toMatchObject({ emoji: "👍" });
  });

  it("shows a guest the chips but lets them change nothing", async () => {
    useStore({ [`GET ${path}`]: reactions }, "guest");
    render(<MessageReactions message={message} allowAdd={false} allowRemove={false} />);
    const chips = await screen.findAllByRole("button");
    expect(chips.map((chip) => (chip as HTMLButtonElement).disabled)).toEqual([true, true]);
    expect(screen.queryByRole("button", { name: "Reaktion auswählen" })).toBeNull();
  });
});

describe("pasted media", () => {
  it("refuses a PDF with the format text and discards its staged upload", async () => {
    const fake = installFakeBridge({
      tavelo_stage_clipboard_file: () => ({ uploadToken: "tok", fileName: "scan.pdf", contentType: "application/pdf", sizeBytes: 3, sha256: "00" }),
      tavelo_discard_upload_token: () => true,
    });
    const request = vi.fn();
    const pdf = new File([new Uint8Array([1, 2, 3])], "scan.pdf", { type: "application/pdf" });
    await expect(uploadMessageMedia(pdf, "ws1", "u1", request as never)).rejects.toThrow(MEDIA_FORMAT_REFUSED);
    expect(fake.callsOf("tavelo_discard_upload_token")).toEqual([{ uploadToken: "tok" }]);
    expect(request).not.toHaveBeenCalled();
  });

  it("takes at most as many pasted files as keep a message at 10 attachments", () => {
    expect(pastedFilesToUpload(Array.from({ length: 12 }, (_, i) => i), 2)).toHaveLength(8);
    expect(pastedFilesToUpload([1, 2], 10)).toEqual([]);
  });
});

describe("notification mode", () => {
  const path = `${WS}/notifications/conversations/c1/preference`;

  it.each([
    ["8 h", "480", (value: unknown) => Math.abs(Date.parse(String(value)) - Date.now() - 8 * 3_600_000) < 60_000],
    ["keep while no pause runs", "keep", (value: unknown) => value === null],
  ])("%s saves the matching mutedUntilUtc", async (_label, choice, check) => {
    const api = useStore({
      [`GET ${path}`]: () => ({ mode: "inherit", mutedUntilUtc: "2020-01-01T00:00:00Z", version: 7 }),
      [`PUT ${path}`]: () => ({}),
    });
    const changed = vi.fn();
    window.addEventListener("tavelo:workspace-notifications-changed", changed);
    render(<ConversationNotificationSettings conversationId="c1" displayName="#allgemein" />);
    fireEvent.click(screen.getByRole("button", { name: "Benachrichtigungen für dieses Gespräch" }));
    fireEvent.change(await screen.findByRole("combobox"), { target: { value: choice } });
    fireEvent.click(screen.getByRole("radio", { name: /Stumm/ }));
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const body = api.callsTo("PUT", path)[0].body as Record<string, unknown>;
    expect(body).toMatchObject({ mode: "muted", expectedVersion: 7 });
    expect(check(body.mutedUntilUtc)).toBe(true);
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener("tavelo:workspace-notifications-changed", changed);
  });

  it("only the latest opening's read applies: a late answer of a cancelled one changes neither the choice nor the saved version", async () => {
    const answers: ((value: unknown) => void)[] = [];
    const api = useStore({
      [`GET ${path}`]: () => new Promise((resolve) => answers.push(resolve)),
      [`PUT ${path}`]: () => ({}),
    });
    render(<ConversationNotificationSettings conversationId="c1" displayName="#allgemein" />);
    const trigger = screen.getByRole("button", { name: "Benachrichtigungen für dieses Gespräch" });
    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    fireEvent.click(trigger);
    await waitFor(() => expect(answers).toHaveLength(2));
    await act(async () => answers[1]({ mode: "inherit", mutedUntilUtc: null, version: 8 }));
    fireEvent.click(await screen.findByRole("radio", { name: /Stumm/ }));
    await act(async () => answers[0]({ mode: "allMessages", mutedUntilUtc: null, version: 7 }));
    expect((screen.getByRole("radio", { name: /Stumm/ }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await waitFor(() => expect(api.callsTo("PUT", path)).toHaveLength(1));
    expect(api.callsTo("PUT", path)[0].body).toMatchObject({ mode: "muted", expectedVersion: 8 });
  });
});

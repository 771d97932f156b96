import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { fakeWorkspaceRequest } from "../testing/fakeWorkspaceRequest";
import type { WorkspaceAttachment, WorkspaceMessage, WorkspaceStoreValue } from "../workspaceStore";
import { LinkedMessageDialog } from "./LinkedMessageDialog";
import { MessageAttachmentCard } from "./MessageAttachmentCard";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => state.store,
}));

const MESSAGES = "/api/workspaces/v1/ws1/channels/c1/messages";
const record = (messageId: string, patch: Partial<WorkspaceMessage> = {}): WorkspaceMessage => ({
  messageId,
  workspaceId: "ws1",
  channelId: "c1",
  parentMessageId: null,
  senderMembershipId: "m-lena",
  text: `Text ${messageId}`,
  createdAtUtc: "2025-01-01T10:00:00Z",
  updatedAtUtc: "2025-01-01T10:00:00Z",
  version: 1,
  isDeleted: false,
  isPinned: false,
  attachments: [],
  ...patch,
});

function useStore(routes: Parameters<typeof fakeWorkspaceRequest>[0]) {
  const api = fakeWorkspaceRequest(routes);
  state.store = {
    activeWorkspace: { workspaceId: "ws1" },
    bootstrap: { currentMembership: { membershipId: "m-me" }, members: [{ membershipId: "m-lena", displayName: "Lena" }] },
    workspaceRequest: api.request,
  } as unknown as WorkspaceStoreValue;
  return api;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the linked message dialog", () => {
  it("shows a linked reply under the message it answers", async () => {
    useStore({
      [`GET ${MESSAGES}/r1`]: () => record("r1", { parentMessageId: "p1", text: "Die Antwort" }),
      [`GET ${MESSAGES}/p1`]: () => record("p1", { text: "Die Frage" }),
    });
    render(<LinkedMessageDialog workspaceId="ws1" channelId="c1" messageId="r1" onClose={() => {}} />);
    const parent = await screen.findByRole("group", { name: "Antwort auf" });
    expect(within(parent).getByText("Die Frage")).toBeTruthy();
    expect(screen.getByText("Die Antwort")).toBeTruthy();
    expect(screen.getAllByText("Lena").length).toBeGreaterThan(0);
  });

  it("names a transport failure's cause in words, and a read asked for again takes it down", async () => {
    let reads = 0;
    useStore({
      [`GET ${MESSAGES}/m1`]: () => {
        if (++reads === 1) throw "error reading response: Recv failure: Connection reset by peer";
        return record("m1", { text: "Wieder da" });
      },
    });
    render(<LinkedMessageDialog workspaceId="ws1" channelId="c1" messageId="m1" onClose={() => {}} />);
    const sentence = "Der Tavelo-Dienst hat nicht geantwortet. Bitte später erneut versuchen.";
    expect(await screen.findByText(sentence)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Erneut versuchen" }));
    expect(await screen.findByText("Wieder da")).toBeTruthy();
    expect(screen.queryByText(sentence)).toBeNull();
  });

  it("refuses a record of another channel and loads again on request", async () => {
    let answer = record("m1", { channelId: "elsewhere" });
    useStore({ [`GET ${MESSAGES}/m1`]: () => answer });
    const onClose = vi.fn();
    render(<LinkedMessageDialog workspaceId="ws1" channelId="c1" messageId="m1" onClose={onClose} />);
    expect(await screen.findByText("Die verlinkte Nachricht ist nicht verfügbar.")).toBeTruthy();
    answer = record("m1", { isDeleted: true });
    fireEvent.click(screen.getByRole("button", { name: "Erneut versuchen" }));
    expect(await screen.findByText("Diese Nachricht wurde gelöscht.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zum Gespräch" }));
    expect(onClose).toHaveBeenCalled();
  });
});

describe("an attachment card", () => {
  const attachment = (previewKind: string): WorkspaceAttachment => ({ fileId: "f1", name: "skizze.png", sizeBytes: 1_499, versionNumber: 3, previewKind }) as WorkspaceAttachment;
  const trusted = "https://tavelo-workspaces.s3.eu-central-1.amazonaws.com/workspaces/ws1/files/f1/versions/v3?sig=1";

  it("shows size and version, previews a picture from a checked address and downloads it", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const loadUrl = vi.fn(async () => trusted);
    useStore({});
    render(<MessageAttachmentCard attachment={attachment("image")} loadUrl={loadUrl} />);
    expect(screen.getByText("1 KB · v3")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Vorschau" }));
    await waitFor(() => expect(screen.getByRole("img", { name: "skizze.png" }).getAttribute("src")).toBe(trusted));
    fireEvent.click(screen.getByRole("button", { name: "Vorschau schließen" }));
    expect(screen.queryByRole("img", { name: "skizze.png" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Herunterladen" }));
    await waitFor(() => expect(open).toHaveBeenCalledWith(trusted, "_blank", "noopener,noreferrer"));
  });

  it("names a preview's transport failure in words, and a preview that loads takes it down", async () => {
    const loadUrl = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce("error sending request: Failed to connect to api.tavelo.app port 443 after 2 ms: Couldn't connect to server")
      .mockResolvedValueOnce(trusted);
    useStore({});
    render(<MessageAttachmentCard attachment={attachment("image")} loadUrl={loadUrl} />);
    fireEvent.click(screen.getByRole("button", { name: "Vorschau" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen.");
    fireEvent.click(screen.getByRole("button", { name: "Vorschau" }));
    await waitFor(() => expect(screen.getByRole("img", { name: "skizze.png" })).toBeTruthy());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("refuses an address outside the workspace storage and offers no preview for other files", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    useStore({});
    render(<MessageAttachmentCard attachment={attachment("none")} loadUrl={async () => "https://evil.example/f1"} />);
    expect(screen.queryByRole("button", { name: "Vorschau" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Herunterladen" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Die Workspace-Dateiadresse ist nicht vertrauenswürdig.");
    expect(open).not.toHaveBeenCalled();
  });
});

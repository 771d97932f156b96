import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { CommandArgs } from "../../shared/bridge";
import { LocaleProvider } from "../../shared/locale";
import { apiRoutes, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { NewConversationDialog } from "./NewConversationDialog";

const pictures = vi.hoisted(() => ({ pending: [] as { text: string; resolve: (url: string) => void }[] }));
vi.mock("qrcode", () => ({
  toDataURL: (text: string) => new Promise<string>((resolve) => pictures.pending.push({ text, resolve })),
}));

let fake: FakeNativeBridge;
type Json = Record<string, unknown>;

function renderDialog(routes: Record<string, (body: CommandArgs) => unknown>, initialQrValue = "") {
  fake = installFakeBridge({ tavelo_api_request: apiRoutes(routes) });
  const onStarted = vi.fn();
  const onClose = vi.fn();
  render(
    <LocaleProvider>
      <NewConversationDialog onClose={onClose} onConversationStarted={onStarted} initialQrValue={initialQrValue} />
    </LocaleProvider>,
  );
  return { onStarted, onClose };
}

const apiBodies = (path: string) =>
  fake
    .callsOf("tavelo_api_request")
    .map((args) => args.request as { path: string; body?: Json })
    .filter((request) => request.path === path)
    .map((request) => request.body);

afterEach(() => {
  cleanup();
  removeFakeBridge();
  pictures.pending.length = 0;
});

describe("NewConversationDialog", () => {
  it.each([
    ["Benutzername", "ab", "abc"],
    ["E-Mail", "a@b.", "a@b.c"],
  ])("looks up a %s only from its minimum length", async (kind, short, enough) => {
    renderDialog({ "POST /api/mobile/directory/resolve": () => ({ message: "Nichts." }) });
    fireEvent.click(screen.getByRole("button", { name: kind }));
    const field = screen.getByRole("textbox", { name: "Kontakt suchen" });
    fireEvent.change(field, { target: { value: ` ${short} ` } });
    expect((screen.getByRole("button", { name: "Suchen" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(apiBodies("/api/mobile/directory/resolve")).toEqual([]);
    fireEvent.change(field, { target: { value: enough } });
    fireEvent.keyDown(field, { key: "Enter" });
    await screen.findByText("Nichts.");
    expect(apiBodies("/api/mobile/directory/resolve")).toHaveLength(1);
  });

  it("offers start and invitation together, invites with the service's normalised number and starts with the first message", async () => {
    const { onStarted, onClose } = renderDialog({
      "POST /api/mobile/directory/resolve": () => ({
        target: { displayName: "Lena", handle: "", verified: true, targetType: "user", targetId: "u3" },
        maskedValue: "+49 *** 89",
        canStartConversation: true,
        canInvite: true,
        normalizedValue: "+4915123456789",
      }),
      "POST /api/mobile/directory/invites": () => ({}),
      "POST /api/mobile/messenger/conversations/start": () => ({ success: true, conversation: { conversationId: "c-new", counterpartDisplayName: "Lena" } }),
    });
    fireEvent.click(screen.getByRole("button", { name: "Telefon" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Kontakt suchen" }), { target: { value: "0151 2345 6789" } });
    fireEvent.click(screen.getByRole("button", { name: "Suchen" }));
    expect(await screen.findByText("+49 *** 89")).toBeTruthy();
    expect(screen.getByText("Verifiziert")).toBeTruthy();
    fireEvent.change(screen.getByRole("textbox", { name: "Erste Nachricht oder Einladungstext" }), { target: { value: " Hallo " } });

    fireEvent.click(screen.getByRole("button", { name: "Einladung per SMS senden" }));
    expect(await screen.findByText("Einladung wurde gesendet.")).toBeTruthy();
    expect(apiBodies("/api/mobile/directory/invites")).toEqual([{ kind: "phone", value: "+4915123456789", message: "Hallo", imageIds: [] }]);

    fireEvent.click(screen.getByRole("button", { name: "Unterhaltung starten" }));
    await waitFor(() => expect(onStarted).toHaveBeenCalledWith(expect.objectContaining({ id: "c-new" })));
    expect(apiBodies("/api/mobile/messenger/conversations/start")[0]).toMatchObject({ targetType: "user", targetId: "u3", initialMessage: "Hallo" });
    expect(onClose).toHaveBeenCalled();
  });

  it("refuses a 513-character token without asking the service", async () => {
    renderDialog({});
    fireEvent.click(screen.getByRole("tab", { name: "QR-Code" }));
    fireEvent.change(screen.getByRole("textbox", { name: "QR-Link oder Token" }), { target: { value: "a".repeat(513) } });
    fireEvent.click(screen.getByRole("button", { name: "Einladung prüfen" }));
    expect(await screen.findByText("Bitte füge einen gültigen Tavelo-QR-Link oder Token ein.")).toBeTruthy();
    expect(fake.callsOf("tavelo_api_request")).toEqual([]);
  });

  it("opens on the QR tab with the preview of a linked invitation and accepts it", async () => {
    const { onStarted } = renderDialog(
      {
        "GET /api/mobile/directory/qr-invites/tok-1": () => ({ displayName: "", handle: "@lena", messagePreview: "Hi!", canAccept: true }),
        "POST /api/mobile/directory/qr-invites/tok-1/accept": () => ({ success: true, conversation: { conversationId: "c-qr" } }),
      },
      "https://tavelo.app/qr-invites/tok-1",
    );
    expect(screen.getByRole("tab", { name: "QR-Code" }).getAttribute("aria-selected")).toBe("true");
    expect(await screen.findByText("Tavelo Kontakt")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Einladung annehmen" }));
    await waitFor(() => expect(onStarted).toHaveBeenCalledWith(expect.objectContaining({ id: "c-qr" })));
  });

  it("shows the newest own QR code when an older picture finishes late", async () => {
    let n = 0;
    renderDialog({
      "POST /api/mobile/directory/qr-invites": () => {
        n += 1;
        return { appUrl: `https://tavelo.app/qr-invites/t${n}`, linkUrl: `https://tavelo.app/qr-invites/t${n}`, displayName: "Mara" };
      },
    });
    fireEvent.click(screen.getByRole("tab", { name: "QR-Code" }));
    fireEvent.click(screen.getByRole("button", { name: "QR-Code erstellen" }));
    await waitFor(() => expect(pictures.pending).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Neuen QR-Code erstellen" }));
    await waitFor(() => expect(pictures.pending).toHaveLength(2));
    pictures.pending[1].resolve("data:image/png;base64,second");
    pictures.pending[0].resolve("data:image/png;base64,first");
    await waitFor(() => expect(screen.getByRole("img", { name: "Tavelo QR-Code" }).getAttribute("src")).toBe("data:image/png;base64,second"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByRole("img", { name: "Tavelo QR-Code" }).getAttribute("src")).toBe("data:image/png;base64,second");
    expect(screen.getByText("https://tavelo.app/qr-invites/t2")).toBeTruthy();
  });
});


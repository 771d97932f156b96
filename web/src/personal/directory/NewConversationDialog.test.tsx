import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { CommandArgs } from "../../shared/bridge";
import { LocaleProvider } from "../../shared/locale";
import { apiRoutes, deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { NewConversationDialog } from "./NewConversationDialog";

const pictures = vi.hoisted(() => ({ pending: [] as { text: string; resolve: (url: string) => void; reject: (failure: unknown) => void }[] }));
vi.mock("qrcode", () => ({
  toDataURL: (text: string) => new Promise<string>((resolve, reject) => pictures.pending.push({ text, resolve, reject })),
}));

// The QR reader: each scan keeps its video element and decode callback; stopping and releasing
// the camera are counted.
const camera = vi.hoisted(() => ({
  scans: [] as { video: HTMLVideoElement; onResult: (result: { getText(): string } | undefined) => void; stopped: boolean }[],
  released: 0,
  failure: null as unknown,
}));
vi.mock("@zxing/browser", () => ({
  BrowserCodeReader: { releaseAllStreams: () => (camera.released += 1) },
  BrowserQRCodeReader: class {
    async decodeFromConstraints(_constraints: unknown, video: HTMLVideoElement, onResult: (result: { getText(): string } | undefined) => void) {
      if (camera.failure) throw camera.failure;
      const scan = { video, onResult, stopped: false };
      camera.scans.push(scan);
      return { stop: () => (scan.stopped = true) };
    }
  },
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
  camera.scans.length = 0;
  camera.released = 0;
  camera.failure = null;
});

describe("NewConversationDialog", () => {
  it.each([
    ["Benutzername", "ab", "abc", "Bitte gib mindestens 3 Zeichen ein."],
    ["E-Mail", "a@b.", "a@b.c", "Bitte gib mindestens 5 Zeichen ein."],
  ])("looks up a %s only from its minimum length, and says why before", async (kind, short, enough, reason) => {
    renderDialog({ "POST /api/mobile/directory/resolve": () => ({ message: "Nichts." }) });
    fireEvent.click(screen.getByRole("button", { name: kind }));
    const field = screen.getByRole("textbox", { name: "Kontakt suchen" });
    fireEvent.change(field, { target: { value: ` ${short} ` } });
    expect((screen.getByRole("button", { name: "Suchen" }) as HTMLButtonElement).disabled).toBe(true);
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(document.getElementById(field.getAttribute("aria-describedby") ?? "")?.textContent).toBe(reason);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(apiBodies("/api/mobile/directory/resolve")).toEqual([]);
    fireEvent.change(field, { target: { value: enough } });
    expect(screen.queryByText(reason)).toBeNull();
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

  it.each([
    ["Einladung abgelehnt.", "Einladung abgelehnt."],
    [
      "error sending request: CONNECT tunnel failed, response 403",
      "Der Proxy hat die Verbindung abgelehnt. Bitte die Proxy-Einstellungen prüfen.",
    ],
  ])("shows the failure of an invitation (%s as %s) and takes it away when the next attempt begins", async (raw, shown) => {
    const second = deferred<Json>();
    let attempts = 0;
    renderDialog({
      "POST /api/mobile/directory/resolve": () => ({ canInvite: true, normalizedValue: "neu@example.test" }),
      "POST /api/mobile/directory/invites": () => {
        attempts += 1;
        if (attempts === 1) throw raw;
        return second.promise;
      },
    });
    fireEvent.change(screen.getByRole("textbox", { name: "Kontakt suchen" }), { target: { value: "neu@example.test" } });
    fireEvent.click(screen.getByRole("button", { name: "Suchen" }));
    const invite = await screen.findByRole("button", { name: /^Einladung per/ });
    fireEvent.click(invite);
    expect(await screen.findByText(shown)).toBeTruthy();
    fireEvent.click(invite);
    await waitFor(() => expect(attempts).toBe(2));
    expect(screen.queryByText(shown)).toBeNull();
    await act(async () => second.resolve({}));
    expect(await screen.findByText("Einladung wurde gesendet.")).toBeTruthy();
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

  it("drops a lookup answer for a value edited meanwhile, and holds every action button while it runs", async () => {
    const lookup = deferred<Json>();
    renderDialog({ "POST /api/mobile/directory/resolve": () => lookup.promise });
    fireEvent.click(screen.getByRole("button", { name: "Telefon" }));
    const field = screen.getByRole("textbox", { name: "Kontakt suchen" });
    fireEvent.change(field, { target: { value: "+4915123456789" } });
    fireEvent.click(screen.getByRole("button", { name: "Suchen" }));
    for (const name of ["Benutzername", "E-Mail", "Telefon", "Suche …"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    fireEvent.change(field, { target: { value: "lena@example.com" } });
    lookup.resolve({ target: { displayName: "Lena", targetType: "user", targetId: "u3" }, canInvite: true, canStartConversation: true, message: "Gefunden." });
    await waitFor(() => expect((screen.getByRole("button", { name: "E-Mail" }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByText("Lena")).toBeNull();
    expect(screen.queryByText("Gefunden.")).toBeNull();
    expect(screen.queryByRole("button", { name: /Einladung per/ })).toBeNull();
  });

  it("drops a preview of an edited QR text and accepts only the token it previewed", async () => {
    const first = deferred<Json>();
    const { onStarted } = renderDialog({
      "GET /api/mobile/directory/qr-invites/tok-1": () => first.promise,
      "GET /api/mobile/directory/qr-invites/tok-2": () => ({ displayName: "Zweite", canAccept: true }),
      "POST /api/mobile/directory/qr-invites/tok-2/accept": () => ({ success: true, conversation: { conversationId: "c-2" } }),
    });
    fireEvent.click(screen.getByRole("tab", { name: "QR-Code" }));
    const input = screen.getByRole("textbox", { name: "QR-Link oder Token" });
    fireEvent.change(input, { target: { value: "tok-1" } });
    fireEvent.click(screen.getByRole("button", { name: "Einladung prüfen" }));
    fireEvent.change(input, { target: { value: "tok-2" } });
    first.resolve({ displayName: "Erste", canAccept: true });
    await waitFor(() => expect((screen.getByRole("button", { name: "Einladung prüfen" }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByText("Erste")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Einladung prüfen" }));
    fireEvent.click(await screen.findByRole("button", { name: "Einladung annehmen" }));
    await waitFor(() => expect(onStarted).toHaveBeenCalledWith(expect.objectContaining({ id: "c-2" })));
    expect(fake.callsOf("tavelo_api_request").map((args) => (args.request as { path: string }).path)).not.toContain(
      "/api/mobile/directory/qr-invites/tok-1/accept",
    );
  });

  it("holds the camera toggle and the copy button while an operation runs, and drops the first picture when the second fails", async () => {
    const second = deferred<Json>();
    let n = 0;
    renderDialog({
      "POST /api/mobile/directory/qr-invites": () => {
        n += 1;
        return n === 1 ? { appUrl: "https://tavelo.app/qr-invites/t1", linkUrl: "https://tavelo.app/qr-invites/t1" } : second.promise;
      },
    });
    fireEvent.click(screen.getByRole("tab", { name: "QR-Code" }));
    fireEvent.click(screen.getByRole("button", { name: "QR-Code erstellen" }));
    await waitFor(() => expect(pictures.pending).toHaveLength(1));
    pictures.pending[0].resolve("data:image/png;base64,first");
    await screen.findByRole("img", { name: "Tavelo QR-Code" });

    fireEvent.click(screen.getByRole("button", { name: "Neuen QR-Code erstellen" }));
    for (const name of ["Link kopieren", "QR-Code mit Kamera scannen", "Wird erstellt …"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    second.resolve({ appUrl: "https://tavelo.app/qr-invites/t2", linkUrl: "https://tavelo.app/qr-invites/t2" });
    await waitFor(() => expect(pictures.pending).toHaveLength(2));
    pictures.pending[1].reject(new Error("canvas"));
    expect(await screen.findByText("QR-Code konnte nicht dargestellt werden.")).toBeTruthy();
    expect(screen.queryByRole("img", { name: "Tavelo QR-Code" })).toBeNull();
    expect(screen.getByText("https://tavelo.app/qr-invites/t2")).toBeTruthy();
  });
});

describe("NewConversationDialog camera scanning", () => {
  const startCamera = async () => {
    fireEvent.click(screen.getByRole("tab", { name: "QR-Code" }));
    fireEvent.click(screen.getByRole("button", { name: "QR-Code mit Kamera scannen" }));
    await waitFor(() => expect(camera.scans).toHaveLength(1));
    return camera.scans[0];
  };

  it("keeps scanning past a foreign code, then stops at an invitation, releases the camera and checks it", async () => {
    renderDialog({ "GET /api/mobile/directory/qr-invites/tok-9": () => ({ displayName: "Kim", canAccept: true }) });
    const scan = await startCamera();
    expect(scan.video).toBe(screen.getByLabelText("QR-Kamera-Vorschau"));
    act(() => scan.onResult({ getText: () => "https://example.com/other" }));
    expect(await screen.findByText("Dieser QR-Code enthält keine gültige Tavelo-Einladung.")).toBeTruthy();
    expect(scan.stopped).toBe(false);

    act(() => scan.onResult({ getText: () => "https://tavelo.app/qr-invites/tok-9" }));
    expect(await screen.findByText("Kim")).toBeTruthy();
    expect(scan.stopped).toBe(true);
    expect(camera.released).toBeGreaterThan(0);
    expect(screen.queryByLabelText("QR-Kamera-Vorschau")).toBeNull();
    expect((screen.getByRole("textbox", { name: "QR-Link oder Token" }) as HTMLInputElement).value).toBe("https://tavelo.app/qr-invites/tok-9");
  });

  it("stops the camera when the contact tab opens and starts on the shown video only when asked again", async () => {
    renderDialog({});
    const scan = await startCamera();
    fireEvent.click(screen.getByRole("tab", { name: "Kontakt suchen" }));
    await waitFor(() => expect(scan.stopped).toBe(true));
    expect(camera.released).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole("tab", { name: "QR-Code" }));
    expect(screen.getByRole("button", { name: "QR-Code mit Kamera scannen" })).toBeTruthy();
    expect(camera.scans).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "QR-Code mit Kamera scannen" }));
    await waitFor(() => expect(camera.scans).toHaveLength(2));
    expect(camera.scans[1].video).toBe(screen.getByLabelText("QR-Kamera-Vorschau"));
  });

  it("switches the camera off with the failure's text when it cannot start", async () => {
    camera.failure = new Error("NotAllowedError");
    renderDialog({});
    fireEvent.click(screen.getByRole("tab", { name: "QR-Code" }));
    fireEvent.click(screen.getByRole("button", { name: "QR-Code mit Kamera scannen" }));
    expect(await screen.findByText("Kamera konnte nicht für den QR-Scan verwendet werden: NotAllowedError")).toBeTruthy();
    expect(screen.queryByLabelText("QR-Kamera-Vorschau")).toBeNull();
  });
});

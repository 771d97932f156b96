import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { fakeWorkspaceRequest } from "../testing/fakeWorkspaceRequest";
import type { WorkspaceStoreValue } from "../workspaceStore";
import { PRODUCT_WEB_ORIGIN } from "../../shared/settings";
import { WorkspaceFilesScreen } from "./WorkspaceFilesScreen";
import type { WorkspaceFile } from "./fileRecords";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", () => ({ useWorkspaces: () => state.store }));
vi.mock("../../shared/session/DesktopAuthProvider", () => ({ useDesktopAuth: () => ({ native: true }) }));

const BASE = "/api/workspaces/v1/ws1/files";
const STORAGE = "https://tavelo-workspaces.s3.eu-central-1.amazonaws.com";

const file = (fileId: string, patch: Partial<WorkspaceFile> = {}): WorkspaceFile => ({
  fileId,
  name: `${fileId}.txt`,
  folderId: null,
  isRestricted: false,
  metadataVersion: 1,
  sizeBytes: 70_000,
  currentVersionNumber: 1,
  contentType: "text/plain",
  sha256: "ab".repeat(32),
  ...patch,
});

// What opening a file reads: versions, comments, external shares and the permissions panel's page.
const openRoutes = (fileId: string) => ({
  [`GET ${BASE}/${fileId}/versions?limit=100`]: () => ({ items: [{ versionId: `${fileId}-v1`, versionNumber: 1, sizeBytes: 70_000 }] }),
  [`GET ${BASE}/${fileId}/comments?limit=100`]: () => ({ items: [] }),
  [`GET ${BASE}/${fileId}/external-shares`]: () => ({ items: [] }),
  [`GET ${BASE}/permissions/file/${fileId}?limit=100`]: () => ({ items: [], nextCursor: null }),
});

function setup(routes: Parameters<typeof fakeWorkspaceRequest>[0], role = "owner") {
  const api = fakeWorkspaceRequest({
    [`GET ${BASE}/folders?limit=100`]: () => ({ items: [], nextCursor: null }),
    [`GET ${BASE}?limit=100`]: () => ({ items: [file("f1")], nextCursor: null }),
    [`GET ${BASE}/quarantine`]: () => ({ items: [] }),
    ...openRoutes("f1"),
    [`GET ${BASE}/f1/versions?limit=100`]: () => ({ items: [{ versionId: "v1", versionNumber: 1, sizeBytes: 70_000 }] }),
    ...routes,
  });
  state.store = {
    activeWorkspace: { workspaceId: "ws1", name: "WS" },
    bootstrap: {
      currentMembership: { membershipId: "m1", userId: "u1", role },
      members: [{ membershipId: "m1", userId: "u1", role, status: "active", displayName: "Mara" }],
    },
    workspaceRequest: api.request,
  } as unknown as WorkspaceStoreValue;
  return api;
}

const clipboard = () => {
  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  return writeText;
};
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const inspectorHeading = () => document.querySelector(".workspace-file-inspector h2")?.textContent ?? null;

const bridge = (extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) =>
  installFakeBridge({ documents_status: () => ({ linked: false }), ...extra });

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("WorkspaceFilesScreen", () => {
  it("shows every entry of a folder of 101 files", async () => {
    setup({
      [`GET ${BASE}?limit=100`]: () => ({ items: Array.from({ length: 100 }, (_, i) => file(`a${i}`)), nextCursor: "next" }),
      [`GET ${BASE}?limit=100&cursor=next`]: () => ({ items: [file("last")], nextCursor: null }),
    });
    bridge();
    render(<WorkspaceFilesScreen />);
    await screen.findByText("last.txt");
    expect(document.querySelectorAll(".workspace-file-card")).toHaveLength(101);
  });

  it("reports the failed uploads of a batch and keeps the good ones", async () => {
    const names = ["a.txt", "b.exe", "c.txt", "d.exe", "e.bin"];
    const api = setup({
      [`POST ${BASE}/upload-plan`]: () => ({
        uploadUrl: `${STORAGE}/up`,
        requiredHeaders: {},
        file: { fileId: "fx" },
        version: { versionId: "vx", versionNumber: 1 },
      }),
      [`POST ${BASE}/fx/versions/vx/complete`]: () => ({}),
    });
    bridge({
      tavelo_pick_document_files: () =>
        names.map((fileName, i) => ({ uploadToken: `t${i}`, fileName, contentType: "x", sizeBytes: 1, sha256: "00" })),
      tavelo_upload_file: () => ({ objectVersionId: "obj" }),
    });
    render(<WorkspaceFilesScreen />);
    await screen.findByText("f1.txt");
    fireEvent.click(screen.getByRole("button", { name: "Dateien hinzufügen" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(
      "3 Uploads sind fehlgeschlagen. Erfolgreiche Uploads bleiben erhalten. " +
        "b.exe: Dieser Dateityp ist für Workspace-Dateien nicht freigegeben. · " +
        "d.exe: Dieser Dateityp ist für Workspace-Dateien nicht freigegeben. · " +
        "e.bin: Dieser Dateityp ist für Workspace-Dateien nicht freigegeben.",
    );
    expect(api.callsTo("POST", `${BASE}/upload-plan`)).toHaveLength(2);
  });

  it("names a transport failure's cause in the interface's language until a later load succeeds", async () => {
    localStorage.setItem(LOCALE_KEY, "en");
    let lists = 0;
    setup({
      [`GET ${BASE}?limit=100`]: () => {
        if (++lists === 1) throw "error sending request: CONNECT tunnel failed, response 407";
        return { items: [file("f1")], nextCursor: null };
      },
    });
    bridge();
    render(
      <LocaleProvider>
        <WorkspaceFilesScreen />
      </LocaleProvider>,
    );
    expect((await screen.findByRole("alert")).textContent).toBe(
      "The proxy asks for a sign-in. Please check the proxy credentials in the system settings.",
    );
    expect(document.body.textContent).not.toContain("CONNECT");
    fireEvent.click(button("Refresh file list"));
    await screen.findByText("f1.txt");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("hides sharing on a 403 and shows any other share failure", async () => {
    setup({ [`GET ${BASE}/f1/external-shares`]: () => { throw "[workspace-http-status:403] Verboten."; } });
    bridge();
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    await screen.findByRole("heading", { name: "f1.txt" });
    expect(screen.queryByRole("button", { name: "Link erstellen und kopieren" })).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    cleanup();

    setup({ [`GET ${BASE}/f1/external-shares`]: () => { throw "[workspace-http-status:500] Kaputt."; } });
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    expect((await screen.findByRole("alert")).textContent).toContain("Kaputt.");
    expect(screen.queryByRole("heading", { name: "f1.txt" })).toBeNull();
  });

  it("opens a checked download address in the browser and refuses another host", async () => {
    const plan = {
      downloadUrl: `${STORAGE}/workspaces/ws1/files/f1/versions/o-v1?versionId=s3v`,
      fileId: "f1",
      versionId: "v1",
      sizeBytes: 5,
      contentType: "text/plain",
      expiresAtUtc: new Date(Date.now() + 60_000).toISOString(),
    };
    const api = setup({ [`GET ${BASE}/f1/download`]: () => plan });
    bridge();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Herunterladen" }));
    await waitFor(() => expect(open).toHaveBeenCalledWith(plan.downloadUrl, "_blank", "noopener,noreferrer"));

    api.routes[`GET ${BASE}/f1/download`] = () => ({ ...plan, downloadUrl: "https://evil.test/workspaces/ws1/files/f1/versions/o-v1?versionId=s3v" });
    fireEvent.click(screen.getByRole("button", { name: "Herunterladen" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Die Workspace-Dateiadresse ist nicht vertrauenswürdig.");
    expect(open).toHaveBeenCalledTimes(1);
  });

  it("previews the excerpt of a long text file with the excerpt note", async () => {
    setup({});
    const bytes = "x".repeat(500);
    const fake = bridge({
      tavelo_workspace_file_preview: () => ({
        fileId: "f1",
        versionId: "v1",
        offset: 0,
        sizeBytes: 70_000,
        sha256: "",
        name: "f1.txt",
        contentType: "text/plain",
        bytesBase64: btoa(bytes),
      }),
    });
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    fireEvent.click(await screen.findByRole("button", { name: "Vorschau öffnen" }));
    await screen.findByText("Auszug: Die vollständige Datei ist über den Download verfügbar.");
    expect(document.querySelector(".workspace-file-preview__text")?.textContent).toHaveLength(500);
    expect(fake.callsOf("tavelo_workspace_file_preview")).toEqual([{ workspaceId: "ws1", fileId: "f1", versionId: "v1" }]);
  });

  it("resumes a journalled completion when the area opens", async () => {
    const api = setup({ [`POST ${BASE}/fj/versions/vj/complete`]: () => ({}) });
    bridge();
    localStorage.setItem(
      "tavelo.workspace.file-completions.v1",
      JSON.stringify([
        { userId: "u1", workspaceId: "ws1", fileId: "fj", versionId: "vj", objectVersionId: "o", clientRequestId: "r-complete", createdAtUtc: new Date().toISOString() },
      ]),
    );
    render(<WorkspaceFilesScreen />);
    await waitFor(() => expect(api.callsTo("POST", `${BASE}/fj/versions/vj/complete`)).toHaveLength(1));
    await waitFor(() => expect(localStorage.getItem("tavelo.workspace.file-completions.v1")).toBe("[]"));
  });
});

describe("answers that arrive after the user moved on", () => {
  it("puts a link created for one file neither into another file opened meanwhile nor onto the clipboard", async () => {
    const link = deferred<unknown>();
    setup({
      [`GET ${BASE}?limit=100`]: () => ({ items: [file("f1"), file("f2")], nextCursor: null }),
      ...openRoutes("f2"),
      [`POST ${BASE}/f1/external-shares`]: () => link.promise,
    });
    bridge();
    const writeText = clipboard();
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    fireEvent.click(await screen.findByRole("button", { name: "Link erstellen und kopieren" }));
    fireEvent.click(screen.getByText("f2.txt"));
    await waitFor(() => expect(inspectorHeading()).toBe("f2.txt"));

    await act(async () => link.resolve({ share: { shareId: "s1", expiresAtUtc: "2099-01-01T00:00:00Z", revokedAtUtc: null }, accessToken: "token-of-f1" }));
    expect(screen.queryByRole("textbox", { name: "Externer Link" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Widerrufen" })).toBeNull();
    expect(writeText).not.toHaveBeenCalled();
  });

  it("does not let a highlighted file that arrives late replace the file the user opened", async () => {
    const highlighted = deferred<unknown>();
    setup({
      [`GET ${BASE}/f2`]: () => highlighted.promise,
      ...openRoutes("f2"),
    });
    bridge();
    render(<WorkspaceFilesScreen highlightedFileId="f2" />);
    fireEvent.click(await screen.findByText("f1.txt"));
    await waitFor(() => expect(inspectorHeading()).toBe("f1.txt"));
    await act(async () => highlighted.resolve(file("f2")));
    expect(inspectorHeading()).toBe("f1.txt");
  });

  it("keeps uploads and folder creation disabled while a subfolder loads, then acts on that subfolder", async () => {
    const contents = deferred<unknown>();
    const api = setup({
      [`GET ${BASE}/folders?limit=100`]: () => ({ items: [{ folderId: "d1", name: "Archiv", isRestricted: false }], nextCursor: null }),
      [`GET ${BASE}/folders?limit=100&parentFolderId=d1`]: () => ({ items: [], nextCursor: null }),
      [`GET ${BASE}?limit=100&folderId=d1`]: () => contents.promise,
      [`POST ${BASE}/folders`]: () => ({}),
    });
    bridge();
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Archiv" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Neuer Ordner" }), { target: { value: "Belege" } });
    expect([button("Dateien hinzufügen").disabled, button("Ordner anlegen").disabled, button("Dateiliste aktualisieren").disabled]).toEqual([true, true, true]);

    await act(async () => contents.resolve({ items: [], nextCursor: null }));
    expect(screen.getByText("/ Archiv")).toBeTruthy();
    fireEvent.click(button("Ordner anlegen"));
    await waitFor(() => expect(api.callsTo("POST", `${BASE}/folders`)).toHaveLength(1));
    expect(api.callsTo("POST", `${BASE}/folders`)[0].body).toMatchObject({ name: "Belege", parentFolderId: "d1" });
  });

  it("stops retrying a resumed completion once the area closes", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const api = setup({
        [`POST ${BASE}/fj/versions/vj/complete`]: () => {
          throw "[workspace-http-status:409] [workspace-file-scan-pending] Scan läuft.";
        },
      });
      bridge();
      localStorage.setItem(
        "tavelo.workspace.file-completions.v1",
        JSON.stringify([
          { userId: "u1", workspaceId: "ws1", fileId: "fj", versionId: "vj", objectVersionId: "o", clientRequestId: "r-complete", createdAtUtc: new Date().toISOString() },
        ]),
      );
      const view = render(<WorkspaceFilesScreen />);
      await act(async () => vi.advanceTimersByTimeAsync(0));
      expect(api.callsTo("POST", `${BASE}/fj/versions/vj/complete`)).toHaveLength(1);
      view.unmount();
      await act(async () => vi.advanceTimersByTimeAsync(60_000));
      expect(api.callsTo("POST", `${BASE}/fj/versions/vj/complete`)).toHaveLength(1);
      expect(JSON.parse(localStorage.getItem("tavelo.workspace.file-completions.v1") ?? "[]")).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("actions that run once", () => {
  it("posts one comment for a double click, and a retry after a failure keeps its request id and the draft", async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    const api = setup({
      [`GET ${BASE}/f1/comments?limit=100`]: () => ({ items: [{ commentId: "c0", membershipId: "m-left", text: "Früher" }] }),
      [`POST ${BASE}/f1/comments`]: () => answers[api.callsTo("POST", `${BASE}/f1/comments`).length - 1].promise,
    });
    bridge();
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    fireEvent.change(await screen.findByRole("textbox", { name: "Kommentar" }), { target: { value: "  Sieht gut aus  " } });
    fireEvent.click(button("Kommentieren"));
    fireEvent.click(button("Kommentieren"));
    expect(api.callsTo("POST", `${BASE}/f1/comments`)).toHaveLength(1);

    await act(async () => answers[0].reject("[workspace-http-status:503] Später."));
    expect(screen.getByRole("alert").textContent).toBe("Später.");
    expect((screen.getByRole("textbox", { name: "Kommentar" }) as HTMLTextAreaElement).value).toBe("  Sieht gut aus  ");
    fireEvent.click(button("Kommentieren"));
    await act(async () => answers[1].resolve({ commentId: "c1", membershipId: "m1", text: "Sieht gut aus" }));

    const [first, second] = api.callsTo("POST", `${BASE}/f1/comments`).map((call) => call.body as Record<string, unknown>);
    expect(first).toEqual({ text: "Sieht gut aus", clientRequestId: expect.any(String) });
    expect(second.clientRequestId).toBe(first.clientRequestId);
    const comments = screen.getByRole("region", { name: "Kommentare" });
    expect(within(comments).getAllByRole("listitem").map((item) => item.textContent)).toEqual(["Workspace-Mitglied Früher", "Mara Sieht gut aus"]);
    expect((screen.getByRole("textbox", { name: "Kommentar" }) as HTMLTextAreaElement).value).toBe("");
  });

  it.each([
    { outcome: "a failure keeps the typed name and the checkbox", fails: true, name: " Belege ", restricted: true, loads: 1 },
    { outcome: "a success clears them and reloads the folder", fails: false, name: "", restricted: false, loads: 2 },
  ])("creates a folder: $outcome", async ({ fails, name, restricted, loads }) => {
    const api = setup({
      [`POST ${BASE}/folders`]: () => {
        if (fails) throw "[workspace-http-status:409] Gibt es schon.";
        return {};
      },
    });
    bridge();
    render(<WorkspaceFilesScreen />);
    await screen.findByText("f1.txt");
    const form = screen.getByRole("textbox", { name: "Neuer Ordner" }).closest("form")!;
    fireEvent.change(within(form).getByRole("textbox"), { target: { value: " Belege " } });
    fireEvent.click(within(form).getByRole("checkbox"));
    fireEvent.click(button("Ordner anlegen"));
    await waitFor(() => {
      expect(screen.queryByRole("alert")?.textContent ?? "").toBe(fails ? "Gibt es schon." : "");
      expect(api.callsTo("GET", `${BASE}?limit=100`)).toHaveLength(loads);
      expect((within(form).getByRole("textbox") as HTMLInputElement).value).toBe(name);
    });
    expect((within(form).getByRole("checkbox") as HTMLInputElement).checked).toBe(restricted);
    expect(api.callsTo("POST", `${BASE}/folders`).map((call) => call.body)).toEqual([
      { name: "Belege", parentFolderId: null, isRestricted: true, clientRequestId: expect.any(String) },
    ]);
  });
});

describe("the main paths", () => {
  it("walks into a folder, refreshes it and goes back, with the path line and the empty text", async () => {
    const api = setup({
      [`GET ${BASE}/folders?limit=100`]: () => ({ items: [{ folderId: "d1", name: "Archiv", isRestricted: true }], nextCursor: null }),
      [`GET ${BASE}/folders?limit=100&parentFolderId=d1`]: () => ({ items: [], nextCursor: null }),
      [`GET ${BASE}?limit=100&folderId=d1`]: () => ({ items: [], nextCursor: null }),
    });
    bridge();
    render(<WorkspaceFilesScreen />);
    const card = (await screen.findByRole("button", { name: "Archiv" })).closest("li")!;
    expect(within(card).getByText("Eingeschränkt")).toBeTruthy();
    expect(button("Zurück").disabled).toBe(true);
    fireEvent.click(within(card).getByRole("button"));
    await screen.findByText("Dieser Ordner ist leer");
    expect(screen.getByText("/ Archiv")).toBeTruthy();
    fireEvent.click(button("Dateiliste aktualisieren"));
    await waitFor(() => expect(api.callsTo("GET", `${BASE}?limit=100&folderId=d1`)).toHaveLength(2));
    await waitFor(() => expect(button("Zurück").disabled).toBe(false));
    fireEvent.click(button("Zurück"));
    await screen.findByText("f1.txt");
    expect(document.querySelector(".workspace-files__path")?.textContent).toBe("/ ");
  });

  it("renames a file from the prompt in the list and the inspector, and sends nothing for an empty or unchanged name", async () => {
    const api = setup({
      [`PATCH ${BASE}/f1`]: (body) => file("f1", { name: (body as { name: string }).name, metadataVersion: 2 }),
    });
    bridge();
    const prompt = vi.spyOn(window, "prompt");
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    await waitFor(() => expect(inspectorHeading()).toBe("f1.txt"));
    for (const answer of [null, "  ", "f1.txt"]) {
      prompt.mockReturnValueOnce(answer);
      fireEvent.click(button("Umbenennen"));
    }
    expect(prompt).toHaveBeenLastCalledWith("Neuer Dateiname", "f1.txt");
    expect(api.callsTo("PATCH", `${BASE}/f1`)).toEqual([]);
    prompt.mockReturnValueOnce(" Bericht.txt ");
    fireEvent.click(button("Umbenennen"));
    await waitFor(() => expect(inspectorHeading()).toBe("Bericht.txt"));
    expect(document.querySelector(".workspace-file-card__name")?.textContent).toBe("Bericht.txt");
    expect(api.callsTo("PATCH", `${BASE}/f1`)[0].body).toEqual({
      name: "Bericht.txt",
      folderId: null,
      isRestricted: false,
      expectedMetadataVersion: 1,
      clientRequestId: expect.any(String),
    });
  });

  it("gives focus back to Umbenennen once the native prompt is answered and the rename is done", async () => {
    const renamed = deferred<WorkspaceFile>();
    setup({ [`PATCH ${BASE}/f1`]: () => renamed.promise });
    bridge();
    // The native prompt holds focus while it is open; the page gets it back on nothing.
    vi.spyOn(window, "prompt").mockImplementation(() => {
      (document.activeElement as HTMLElement | null)?.blur();
      return "Bericht.txt";
    });
    render(<WorkspaceFilesScreen />);
    await screen.findByText("f1.txt");
    const rename = button("Umbenennen");
    rename.focus();
    fireEvent.click(rename);
    await waitFor(() => expect(rename.disabled).toBe(true));
    expect(document.activeElement).toBe(document.body);
    await act(async () => renamed.resolve(file("f1", { name: "Bericht.txt", metadataVersion: 2 })));
    await waitFor(() => expect(document.activeElement).toBe(button("Umbenennen")));
  });

  it.each([
    { name: "LIESMICH", reason: "Dieser Dateityp ist für Workspace-Dateien nicht freigegeben." },
    { name: "programm.exe", reason: "Dieser Dateityp ist für Workspace-Dateien nicht freigegeben." },
    { name: "a/b.txt", reason: "Der Name darf kein „/“ oder „\\“ enthalten." },
    { name: "..", reason: "„.“ und „..“ sind als Name nicht erlaubt." },
    { name: `${"x".repeat(300)}.txt`, reason: "Der Name darf höchstens 255 Zeichen lang sein." },
  ])("refuses the rename to $name with a reason before any request", async ({ name, reason }) => {
    const api = setup({ [`PATCH ${BASE}/f1`]: () => file("f1", { name }) });
    bridge();
    vi.spyOn(window, "prompt").mockReturnValueOnce(name);
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    await waitFor(() => expect(inspectorHeading()).toBe("f1.txt"));
    fireEvent.click(button("Umbenennen"));
    expect((await screen.findByRole("alert")).textContent).toBe(reason);
    expect(api.callsTo("PATCH", `${BASE}/f1`)).toEqual([]);
  });

  it.each(["a/b", "..", ".", "a\\b"])("refuses the folder name %s before any request", async (name) => {
    const api = setup({ [`POST ${BASE}/folders`]: () => ({}) });
    bridge();
    render(<WorkspaceFilesScreen />);
    await screen.findByText("f1.txt");
    fireEvent.change(screen.getByRole("textbox", { name: "Neuer Ordner" }), { target: { value: name } });
    fireEvent.click(button("Ordner anlegen"));
    expect((await screen.findByRole("alert")).textContent).not.toBe("");
    expect(api.callsTo("POST", `${BASE}/folders`)).toEqual([]);
  });

  it("creates and copies a link valid for seven days, lists only open shares and revokes one", async () => {
    const revoked = { shareId: "s-old", expiresAtUtc: "2099-01-01T00:00:00Z", revokedAtUtc: "2024-01-01T00:00:00Z" };
    const api = setup({
      [`GET ${BASE}/f1/external-shares`]: () => ({ items: [revoked] }),
      [`POST ${BASE}/f1/external-shares`]: (body) => ({
        share: { shareId: "s1", expiresAtUtc: (body as { expiresAtUtc: string }).expiresAtUtc, revokedAtUtc: null },
        accessToken: "tok-1",
      }),
      [`DELETE ${BASE}/f1/external-shares/s1`]: () => ({ shareId: "s1", expiresAtUtc: "2099-01-01T00:00:00Z", revokedAtUtc: "2025-01-01T00:00:00Z" }),
    });
    bridge();
    const writeText = clipboard();
    render(<WorkspaceFilesScreen />);
    fireEvent.click(await screen.findByText("f1.txt"));
    const shares = await screen.findByRole("region", { name: "Externer Link" });
    expect(within(shares).queryByRole("button", { name: "Widerrufen" })).toBeNull();
    const before = Date.now();
    fireEvent.click(within(shares).getByRole("button", { name: "Link erstellen und kopieren" }));

    const link = `${PRODUCT_WEB_ORIGIN}/messenger?workspaceFileShare=resolve#tok-1`;
    await waitFor(() => expect((within(shares).getByRole("textbox", { name: "Externer Link" }) as HTMLInputElement).value).toBe(link));
    expect(writeText).toHaveBeenCalledWith(link);
    const expires = Date.parse((api.callsTo("POST", `${BASE}/f1/external-shares`)[0].body as { expiresAtUtc: string }).expiresAtUtc);
    expect(expires - before).toBeGreaterThanOrEqual(604_800_000);
    expect(expires - Date.now()).toBeLessThanOrEqual(604_800_000);
    fireEvent.click(await within(shares).findByRole("button", { name: "Widerrufen" }));
    await waitFor(() => expect(within(shares).queryByRole("button", { name: "Widerrufen" })).toBeNull());
    expect(api.callsTo("DELETE", `${BASE}/f1/external-shares/s1`)[0].body).toEqual({ clientRequestId: expect.any(String) });
  });

  it.each([
    { role: "owner", shown: true },
    { role: "admin", shown: true },
    { role: "member", shown: false },
  ])("shows the quarantine to an $role: $shown, and deletes an entry for good", async ({ role, shown }) => {
    let items = [{ fileId: "fq", versionId: "vq", name: "Rechnung.pdf", scanStatus: "infected", sizeBytes: 2_500 }];
    const api = setup(
      {
        [`GET ${BASE}/quarantine`]: () => ({ items }),
        [`DELETE ${BASE}/quarantine/fq/versions/vq`]: () => {
          items = [];
          return {};
        },
      },
      role,
    );
    bridge();
    render(<WorkspaceFilesScreen />);
    await screen.findByText("f1.txt");
    if (!shown) {
      expect(api.callsTo("GET", `${BASE}/quarantine`)).toEqual([]);
      expect(screen.queryByRole("region", { name: "Quarantäne" })).toBeNull();
      return;
    }
    const section = await screen.findByRole("region", { name: "Quarantäne" });
    expect(within(section).getByRole("listitem").textContent).toBe("Rechnung.pdf · infected · 2.5 KBDauerhaft löschen");
    fireEvent.click(within(section).getByRole("button", { name: "Dauerhaft löschen" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Quarantäne" })).toBeNull());
    expect(api.callsTo("DELETE", `${BASE}/quarantine/fq/versions/vq`)[0].body).toEqual({ clientRequestId: expect.any(String) });
  });
});

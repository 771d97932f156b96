import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { fakeWorkspaceRequest } from "../fakeWorkspaceRequest";
import type { WorkspaceStoreValue } from "../workspaceStore";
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

function setup(routes: Parameters<typeof fakeWorkspaceRequest>[0]) {
  const api = fakeWorkspaceRequest({
    [`GET ${BASE}/folders?limit=100`]: () => ({ items: [], nextCursor: null }),
    [`GET ${BASE}?limit=100`]: () => ({ items: [file("f1")], nextCursor: null }),
    [`GET ${BASE}/quarantine`]: () => ({ items: [] }),
    [`GET ${BASE}/f1/versions?limit=100`]: () => ({ items: [{ versionId: "v1", versionNumber: 1, sizeBytes: 70_000 }] }),
    [`GET ${BASE}/f1/comments?limit=100`]: () => ({ items: [] }),
    [`GET ${BASE}/f1/external-shares`]: () => ({ items: [] }),
    [`GET ${BASE}/permissions/file/f1?limit=100`]: () => ({ items: [], nextCursor: null }),
    ...routes,
  });
  state.store = {
    activeWorkspace: { workspaceId: "ws1", name: "WS" },
    bootstrap: {
      currentMembership: { membershipId: "m1", userId: "u1", role: "owner" },
      members: [{ membershipId: "m1", userId: "u1", role: "owner", status: "active", displayName: "Mara" }],
    },
    workspaceRequest: api.request,
  } as unknown as WorkspaceStoreValue;
  return api;
}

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

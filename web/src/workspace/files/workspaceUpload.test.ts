import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { COMPLETION_JOURNAL_KEY, readJournal, recordCompletion, resumableEntries } from "./completionJournal";
import type { CompletionEntry } from "./completionJournal";
import { readAllPages, PAGING_INCOMPLETE } from "./filesApi";
import { completeUploadedVersion, NO_OBJECT_VERSION, TYPE_NOT_ALLOWED, uploadWorkspaceFile } from "./workspaceUpload";
import type { WorkspaceFile } from "./fileRecords";

const NOW = Date.parse("2025-03-01T12:00:00Z");

const entry = (patch: Partial<CompletionEntry> = {}): CompletionEntry => ({
  userId: "u1",
  workspaceId: "ws1",
  fileId: "f1",
  versionId: "v1",
  objectVersionId: "obj-1",
  clientRequestId: "req-complete",
  createdAtUtc: new Date(NOW).toISOString(),
  ...patch,
});

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

describe("completion journal", () => {
  it("keeps only well-formed entries younger than 7 days", () => {
    const old = new Date(NOW - 604_800_001).toISOString();
    const edge = new Date(NOW - 604_800_000).toISOString();
    localStorage.setItem(
      COMPLETION_JOURNAL_KEY,
      JSON.stringify([
        entry({ fileId: "expired", createdAtUtc: old }),
        entry({ fileId: "edge", createdAtUtc: edge }),
        entry({ fileId: "nullVersion", objectVersionId: "null" }),
        entry({ fileId: "", versionId: "v2" }),
        entry({ fileId: "badDate", createdAtUtc: "yesterday" }),
        { ...entry({ fileId: "noUser" }), userId: 7 },
        "text",
        entry({ fileId: "good" }),
      ]),
    );
    expect(readJournal(NOW).map((kept) => kept.fileId)).toEqual(["edge", "good"]);
  });

  it("reads a value that is no array as empty", () => {
    localStorage.setItem(COMPLETION_JOURNAL_KEY, '{"a":1}');
    expect(readJournal(NOW)).toEqual([]);
    localStorage.setItem(COMPLETION_JOURNAL_KEY, "[not json");
    expect(readJournal(NOW)).toEqual([]);
  });

  it("replaces an entry with the same key and keeps the newest 100", () => {
    for (let i = 0; i < 101; i += 1) recordCompletion(entry({ fileId: `f${i}` }), NOW);
    recordCompletion(entry({ fileId: "f50", objectVersionId: "again" }), NOW);
    const kept = readJournal(NOW);
    expect(kept).toHaveLength(100);
    expect(kept[0].fileId).toBe("f1");
    expect(kept.at(-1)).toMatchObject({ fileId: "f50", objectVersionId: "again" });
    expect(kept.filter((e) => e.fileId === "f50")).toHaveLength(1);
  });

  it("lists the entries of one user and workspace and writes the cleaned journal back", () => {
    localStorage.setItem(
      COMPLETION_JOURNAL_KEY,
      JSON.stringify([entry(), entry({ workspaceId: "ws2" }), entry({ userId: "u2" }), entry({ objectVersionId: "" })]),
    );
    expect(resumableEntries("u1", "ws1", NOW)).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(COMPLETION_JOURNAL_KEY) ?? "")).toHaveLength(3);
  });
});

const pending = "[workspace-http-status:409] [workspace-file-scan-pending] Scan läuft.";

describe("completeUploadedVersion", () => {
  it("waits 1, 2, 3, 4 and then 5 s between pending answers and sends one request id", async () => {
    vi.useFakeTimers({ now: NOW });
    recordCompletion(entry(), NOW);
    const bodies: unknown[] = [];
    const times: number[] = [];
    const request = vi.fn(async (_method: string, _path: string, body?: unknown) => {
      bodies.push(body);
      times.push(Date.now());
      if (bodies.length < 12) throw new Error(pending);
      return { ok: true };
    });
    const done = completeUploadedVersion(request as never, entry());
    await vi.runAllTimersAsync();
    await expect(done).resolves.toEqual({ ok: true });
    const waits = times.slice(1).map((time, i) => (time - times[i]) / 1000);
    expect(waits).toEqual([1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5]);
    expect(new Set(bodies.map((body) => JSON.stringify(body))).size).toBe(1);
    expect(bodies[0]).toEqual({ objectVersionId: "obj-1", clientRequestId: "req-complete" });
    expect(request.mock.calls[0][1]).toBe("/api/workspaces/v1/ws1/files/f1/versions/v1/complete");
    expect(readJournal(Date.now())).toEqual([]);
  });

  it("fails at the twelfth pending answer and keeps the entry", async () => {
    vi.useFakeTimers({ now: NOW });
    recordCompletion(entry(), NOW);
    const request = vi.fn(async () => {
      throw new Error(pending);
    });
    const done = completeUploadedVersion(request as never, entry());
    const outcome = expect(done).rejects.toThrow(pending);
    await vi.runAllTimersAsync();
    await outcome;
    expect(request).toHaveBeenCalledTimes(12);
    expect(readJournal(NOW)).toHaveLength(1);
  });

  it.each([
    ["[workspace-http-status:409] [workspace-file-quarantined] Abgelehnt.", 0],
    ["[workspace-http-status:500] Workspace API antwortete mit Status 500.", 1],
  ])("after %s the journal holds %i entries", async (text, left) => {
    const fresh = entry({ createdAtUtc: new Date().toISOString() });
    recordCompletion(fresh);
    const request = vi.fn(async () => {
      throw new Error(text);
    });
    await expect(completeUploadedVersion(request as never, fresh)).rejects.toThrow(text);
    expect(request).toHaveBeenCalledTimes(1);
    expect(readJournal()).toHaveLength(left);
  });
});

const staged = { uploadToken: "tok", fileName: "photo.png", contentType: "image/png", sizeBytes: 10, sha256: "ab".repeat(32) };
const plan = {
  uploadUrl: "https://tavelo-workspaces.s3.eu-central-1.amazonaws.com/put",
  requiredHeaders: { "x-amz-meta": "1" },
  file: { fileId: "f9" },
  version: { versionId: "v9", versionNumber: 2 },
};
const existing: WorkspaceFile = {
  fileId: "f9",
  name: "Vertrag.pdf",
  folderId: null,
  isRestricted: true,
  metadataVersion: 4,
  sizeBytes: 1,
  currentVersionNumber: 1,
  contentType: "application/pdf",
  sha256: "",
};

describe("uploadWorkspaceFile", () => {
  it("refuses a file type before any token is duplicated or any request made", async () => {
    const fake = installFakeBridge({ tavelo_duplicate_upload_token: () => "dup" });
    const request = vi.fn();
    await expect(
      uploadWorkspaceFile({
        request: request as never,
        staged: { ...staged, fileName: "tool.exe" },
        workspaceId: "ws1",
        userId: "u1",
        folderId: null,
        isRestricted: false,
        documents: { libraryKey: "lib" },
      }),
    ).rejects.toThrow(TYPE_NOT_ALLOWED);
    expect(fake.calls).toEqual([]);
    expect(request).not.toHaveBeenCalled();
  });

  it("plans a new version under the file's own name and type, then completes it", async () => {
    const fake = installFakeBridge({ tavelo_upload_file: () => ({ objectVersionId: "obj-9" }) });
    const request = vi.fn(async (_method: string, path: string, _body?: unknown) => (path.endsWith("/upload-plan") ? plan : { done: true }));
    const result = await uploadWorkspaceFile({
      request: request as never,
      staged,
      workspaceId: "ws1",
      userId: "u1",
      folderId: "fold",
      isRestricted: false,
      existing,
    });
    expect(result.completed).toEqual({ done: true });
    const planBody = request.mock.calls[0][2] as Record<string, unknown>;
    expect(planBody).toMatchObject({
      fileId: "f9",
      folderId: "fold",
      name: "Vertrag.pdf",
      contentType: "application/pdf",
      isRestricted: true,
      expectedMetadataVersion: 4,
      sizeBytes: 10,
    });
    expect(fake.callsOf("tavelo_upload_file")[0]).toEqual({
      request: { uploadToken: "tok", url: plan.uploadUrl, method: "PUT", headers: { "x-amz-meta": "1" } },
    });
    const completeBody = request.mock.calls[1][2] as Record<string, unknown>;
    expect(completeBody.clientRequestId).toBe(`${String(planBody.clientRequestId)}-complete`);
    expect(readJournal()).toEqual([]);
  });

  it.each([null, "", "null", "x".repeat(1025)])("refuses the object version %j", async (objectVersionId) => {
    installFakeBridge({ tavelo_upload_file: () => ({ objectVersionId }) });
    const request = vi.fn(async () => plan);
    await expect(
      uploadWorkspaceFile({ request: request as never, staged, workspaceId: "ws1", userId: "u1", folderId: null, isRestricted: false }),
    ).rejects.toThrow(NO_OBJECT_VERSION);
    expect(readJournal()).toEqual([]);
  });
});

describe("readAllPages", () => {
  it("follows cursors to the end of a folder of 101 entries", async () => {
    const request = vi.fn(async (_method: string, path: string) =>
      path.includes("cursor=") ? { items: [{ id: 101 }], nextCursor: null } : { items: Array.from({ length: 100 }, (_, id) => ({ id })), nextCursor: "c 1" },
    );
    const items = await readAllPages(request as never, "/files?limit=100");
    expect(items).toHaveLength(101);
    expect(request.mock.calls[1][1]).toBe("/files?limit=100&cursor=c%201");
  });

  it("fails on a cursor that repeats", async () => {
    const request = vi.fn(async () => ({ items: [{}], nextCursor: "same" }));
    await expect(readAllPages(request as never, "/files?limit=100")).rejects.toThrow(PAGING_INCOMPLETE);
    expect(request).toHaveBeenCalledTimes(2);
  });
});

describe("the copies for team documents", () => {
  const documentsBridge = (copyFails: boolean) => {
    let copies = 0;
    return installFakeBridge({
      tavelo_duplicate_upload_token: () => `dup-${(copies += 1)}`,
      tavelo_discard_upload_token: () => true,
      tavelo_upload_file: () => ({ objectVersionId: "obj-9" }),
      documents_request: (args) => {
        const { path } = (args as { request: { path: string } }).request;
        if (copyFails) throw "Team-Dokumente ist nicht erreichbar.";
        return path.endsWith("/prepare") ? { intentId: "i1", uploadUrl: "https://docs.test/put" } : {};
      },
    });
  };

  it.each([
    { when: "the workspace upload fails", planFails: true, copyFails: false, released: ["dup-1", "dup-2"] },
    { when: "both copies fail", planFails: false, copyFails: true, released: ["dup-1", "dup-2"] },
    { when: "the first copy succeeds", planFails: false, copyFails: false, released: ["dup-2"] },
  ])("releases every duplicate token no copy used when $when", async ({ planFails, copyFails, released }) => {
    const fake = documentsBridge(copyFails);
    const request = vi.fn(async (_method: string, path: string) => {
      if (planFails) throw new Error("[workspace-http-status:503] Später.");
      return path.endsWith("/upload-plan") ? plan : {};
    });
    const upload = uploadWorkspaceFile({
      request: request as never,
      staged,
      workspaceId: "ws1",
      userId: "u1",
      folderId: null,
      isRestricted: false,
      documents: { libraryKey: "lib" },
    });
    await (planFails || copyFails ? expect(upload).rejects.toThrow() : expect(upload).resolves.toBeTruthy());
    expect(fake.callsOf("tavelo_discard_upload_token").map((args) => args.uploadToken).sort()).toEqual(released);
  });
});

describe("completeUploadedVersion and the area closing", () => {
  it("stops waiting for the scan once its signal fires and keeps the entry", async () => {
    vi.useFakeTimers({ now: NOW });
    recordCompletion(entry(), NOW);
    const request = vi.fn(async () => {
      throw new Error(pending);
    });
    const closing = new AbortController();
    const done = completeUploadedVersion(request as never, entry(), closing.signal);
    const outcome = expect(done).rejects.toThrow();
    await vi.advanceTimersByTimeAsync(500);
    closing.abort();
    await vi.runAllTimersAsync();
    await outcome;
    expect(request).toHaveBeenCalledTimes(1);
    expect(readJournal(NOW)).toHaveLength(1);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { CommandArgs } from "../bridge";
import { installFakeBridge, removeFakeBridge } from "../testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../testing/fakeNativeBridge";
import { newSourceId, openDocument, saveToTeamDocuments } from "./documentsApi";

const file = {
  uploadToken: "t".repeat(43),
  fileName: "Plan.pdf",
  contentType: "application/pdf",
  sizeBytes: 1200,
  sha256: "a".repeat(64),
};
const PREPARE = "/api/tavelo-documents-connector/documents/uploads/prepare";
const COMPLETE = "/api/tavelo-documents-connector/documents/uploads/in%2F1/complete";
const PENDING = "[tavelo_documents_malware_scan_pending] Der Virenscan läuft noch.";

type Request = { method: string; path: string; body?: unknown };
const requestOf = (args: CommandArgs) => args.request as Request;

function documentsService(prepareAnswer: unknown, complete: (attempt: number) => unknown): FakeNativeBridge {
  let attempts = 0;
  return installFakeBridge({
    documents_request: (args) => {
      const { path } = requestOf(args);
      if (path === PREPARE) return prepareAnswer;
      if (path === COMPLETE) return complete(++attempts);
      throw `unexpected ${path}`;
    },
    tavelo_upload_file: () => ({ objectVersionId: null }),
  });
}

describe("saving to team documents", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  it("prepares with a stable idempotency key, uploads to the plan and completes", async () => {
    const fake = documentsService(
      { uploadUrl: "https://vault.example/put", method: "PUT", headers: { "content-type": "application/pdf" }, intentId: "in/1" },
      () => ({}),
    );
    await saveToTeamDocuments(file, "team", "", "windows:abc");
    await saveToTeamDocuments(file, "team", "f9", "windows:abc", "dup-token");

    const prepares = fake.callsOf("documents_request").map(requestOf).filter((request) => request.path === PREPARE);
    expect(prepares[0]).toEqual({
      method: "POST",
      path: PREPARE,
      body: {
        libraryKey: "team",
        folderId: null,
        title: "Plan.pdf",
        description: "",
        tags: ["tavelo", "tavelo-desktop"],
        fileName: "Plan.pdf",
        contentType: "application/pdf",
        sizeBytes: 1200,
        sha256: file.sha256,
        comment: "Aus Tavelo Desktop hinzugefügt",
        sourceId: "windows:abc",
        idempotencyKey: `tavelo:windows:abc:${file.sha256}`,
      },
    });
    expect((prepares[1].body as { folderId: string; idempotencyKey: string }).folderId).toBe("f9");
    expect((prepares[1].body as { idempotencyKey: string }).idempotencyKey).toBe(`tavelo:windows:abc:${file.sha256}`);
    expect(fake.callsOf("tavelo_upload_file")).toEqual([
      { request: { uploadToken: file.uploadToken, url: "https://vault.example/put", method: "PUT", headers: { "content-type": "application/pdf" } } },
      { request: { uploadToken: "dup-token", url: "https://vault.example/put", method: "PUT", headers: { "content-type": "application/pdf" } } },
    ]);
  });

  it("falls back to url and PUT, and fails without any upload address", async () => {
    const fake = documentsService({ url: "https://vault.example/alt", intentId: "in/1" }, () => ({}));
    await saveToTeamDocuments(file, "team", "", "windows:abc");
    expect(fake.callsOf("tavelo_upload_file")[0]).toMatchObject({ request: { url: "https://vault.example/alt", method: "PUT" } });

    const bare = documentsService({ intentId: "in/1" }, () => ({}));
    await expect(saveToTeamDocuments(file, "team", "", "windows:abc")).rejects.toThrow(
      "Team-Dokumente hat keine Uploadadresse geliefert.",
    );
    expect(bare.callsOf("tavelo_upload_file")).toEqual([]);
  });

  it("refuses a prepare answer without an intent id before uploading anything", async () => {
    const fake = documentsService({ uploadUrl: "https://vault.example/put" }, () => ({}));
    await expect(saveToTeamDocuments(file, "team", "", "windows:abc")).rejects.toThrow(
      "Team-Dokumente hat keine Upload-Kennung geliefert.",
    );
    expect(fake.callsOf("tavelo_upload_file")).toEqual([]);
    expect(fake.callsOf("documents_request")).toHaveLength(1);
  });

  it("retries a pending malware scan every two seconds and completes on the fifth try", async () => {
    const fake = documentsService({ uploadUrl: "https://vault.example/put", intentId: "in/1" }, (attempt) => {
      if (attempt < 5) throw PENDING;
      return {};
    });
    const done = saveToTeamDocuments(file, "team", "", "windows:abc");
    await vi.advanceTimersByTimeAsync(8_000);
    await expect(done).resolves.toBeUndefined();
    expect(fake.callsOf("documents_request").map(requestOf).filter((request) => request.path === COMPLETE)).toHaveLength(5);
  });

  it("gives up on a scan still pending after three minutes, and at once on any other failure", async () => {
    documentsService({ uploadUrl: "https://vault.example/put", intentId: "in/1" }, () => {
      throw PENDING;
    });
    const pending = saveToTeamDocuments(file, "team", "", "windows:abc");
    const outcome = pending.catch((failure: unknown) => failure);
    await vi.advanceTimersByTimeAsync(182_000);
    expect(await outcome).toBe(PENDING);

    const fake = documentsService({ uploadUrl: "https://vault.example/put", intentId: "in/1" }, () => {
      throw "Datei abgelehnt.";
    });
    await expect(saveToTeamDocuments(file, "team", "", "windows:abc")).rejects.toBe("Datei abgelehnt.");
    expect(fake.callsOf("documents_request")).toHaveLength(2);
  });

  it.each([
    ["ahead an hour", 60 * 60_000],
    ["back an hour", -60 * 60_000],
  ])("waits three minutes for a pending scan with the wall clock stepped %s meanwhile", async (_name, step) => {
    const fake = documentsService({ uploadUrl: "https://vault.example/put", intentId: "in/1" }, () => {
      throw PENDING;
    });
    const outcome = saveToTeamDocuments(file, "team", "", "windows:abc").catch((failure: unknown) => failure);
    await vi.advanceTimersByTimeAsync(3_000);
    vi.setSystemTime(Date.now() + step);
    await vi.advanceTimersByTimeAsync(182_000);
    expect(await outcome).toBe(PENDING);
    const completes = fake.callsOf("documents_request").map(requestOf).filter((request) => request.path === COMPLETE);
    expect(completes.length).toBeGreaterThanOrEqual(90);
    expect(completes.length).toBeLessThanOrEqual(92);
  });
});

describe("opening a document", () => {
  afterEach(removeFakeBridge);

  it("downloads the highest version and refuses a document without versions", async () => {
    const fake = installFakeBridge({
      documents_request: (args) => {
        const { path } = requestOf(args);
        if (path.endsWith("/documents/d%201")) return { versions: [{ id: "v1", versionNumber: 1 }, { id: "v3", versionNumber: 3 }, { id: "v2", versionNumber: 2 }] };
        if (path.endsWith("/documents/d%201/versions/v3/download")) return { downloadUrl: "https://vault.example/get" };
        if (path.endsWith("/documents/empty")) return { versions: [] };
        throw `unexpected ${path}`;
      },
      documents_open_download: () => null,
    });
    await openDocument("d 1");
    expect(fake.callsOf("documents_open_download")).toEqual([{ url: "https://vault.example/get" }]);

    await expect(openDocument("empty")).rejects.toThrow("Keine Dokumentversion verfügbar.");
    expect(fake.callsOf("documents_open_download")).toHaveLength(1);
  });
});

it("names the source by platform and a hyphen-free UUID", () => {
  expect(newSourceId("Mozilla/5.0 (Macintosh; Intel Mac OS X)")).toMatch(/^macos:[0-9a-f]{32}$/);
  expect(newSourceId("Mozilla/5.0 (X11; Linux x86_64)")).toMatch(/^windows:[0-9a-f]{32}$/);
});

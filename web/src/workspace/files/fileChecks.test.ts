import { describe, expect, it } from "vitest";

import { contentTypeForFileName, formatFileSize, previewKindOf } from "./contentTypes";
import { readErrorCode } from "./errorCode";
import { checkPreviewAuthority, checkWorkspaceStorageUrl, PREVIEW_UNAVAILABLE, UNTRUSTED_STORAGE_URL } from "./storageUrl";
import type { DownloadPlan } from "./storageUrl";

describe("contentTypeForFileName", () => {
  it.each([
    ["report.PDF", "application/pdf"],
    ["archive.tar.gz", "application/gzip"],
    ["notes.md", "text/markdown"],
    ["clip.M4V", "video/mp4"],
    ["a.7z", "application/x-7z-compressed"],
    ["book.m4b", "audio/mp4"],
    ["README", null],
    ["script.exe", null],
    ["trailing.", null],
    ["proto.constructor", null],
  ])("%s → %s", (name, type) => {
    expect(contentTypeForFileName(name)).toBe(type);
  });

  it("reads preview kinds from content types with parameters", () => {
    expect(previewKindOf(" Text/Plain; charset=utf-8")).toBe("text");
    expect(previewKindOf("image/heic")).toBeNull();
    expect(previewKindOf("video/quicktime")).toBe("video");
    expect(previewKindOf(undefined)).toBeNull();
  });

  it("formats sizes in decimal units", () => {
    expect([formatFileSize(999), formatFileSize(1_000), formatFileSize(2_345_678)]).toEqual(["999 B", "1.0 KB", "2.3 MB"]);
  });
});

describe("readErrorCode", () => {
  it.each([
    ["[workspace-http-status:409] [workspace-file-scan-pending] Scan läuft.", "workspace-file-scan-pending"],
    ["[workspace-http-status:500] Workspace API antwortete mit Status 500.", null],
    ["Netzwerkfehler", null],
    ["[Bad-Case] [ok-code]", "ok-code"],
    [`[${"a".repeat(129)}]`, null],
  ])("%s → %s", (text, code) => {
    expect(readErrorCode(new Error(text))).toBe(code);
  });
});

const HOST = "https://tavelo-workspaces.s3.eu-central-1.amazonaws.com";

describe("checkWorkspaceStorageUrl", () => {
  it.each([
    `${HOST}/a`,
    "https://tavelo-workspaces.s3.amazonaws.com/a",
    "https://tavelo-workspaces.s3-eu-central-1.amazonaws.com/a",
    "https://TAVELO-WORKSPACES.s3.amazonaws.com/a?x=1",
  ])("admits %s", (url) => {
    expect(checkWorkspaceStorageUrl(url)).toMatch(/^https:\/\/tavelo-workspaces\./);
  });

  it.each([
    "http://tavelo-workspaces.s3.amazonaws.com/a",
    "https://tavelo-workspaces.s3.amazonaws.com:443/a",
    "https://tavelo-workspaces.s3.amazonaws.com:8443/a",
    "https://user:pw@tavelo-workspaces.s3.amazonaws.com/a",
    "https://@tavelo-workspaces.s3.amazonaws.com/a",
    "https://tavelo-workspaces.s3.amazonaws.com/a#",
    "https://tavelo-workspaces.s3.amazonaws.com/a#part",
    "https://other-bucket.s3.amazonaws.com/a",
    "https://tavelo-workspaces.s3.eu-west-1.amazonaws.com/a",
    "https://tavelo-workspaces.s3.amazonaws.com.evil.test/a",
    "not a url",
  ])("refuses %s", (url) => {
    expect(() => checkWorkspaceStorageUrl(url)).toThrow(UNTRUSTED_STORAGE_URL);
  });
});

describe("checkPreviewAuthority", () => {
  const now = Date.parse("2025-01-01T00:00:00Z");
  const plan = (patch: Partial<DownloadPlan> = {}): DownloadPlan => ({
    downloadUrl: `${HOST}/workspaces/ws1/files/f1/versions/obj-v1?versionId=abc`,
    fileId: "f1",
    versionId: "v1",
    sizeBytes: 1000,
    contentType: "image/png",
    expiresAtUtc: "2025-01-01T00:05:00Z",
    ...patch,
  });

  it("admits the plan of the requested version", () => {
    expect(checkPreviewAuthority(plan(), "ws1", "f1", "image", now)).toContain("/versions/obj-v1");
  });

  it.each<[string, Partial<DownloadPlan>]>([
    ["another file", { fileId: "f2" }],
    ["a path of another file", { downloadUrl: `${HOST}/workspaces/ws1/files/f2/versions/obj-v1?versionId=abc` }],
    ["a nested object", { downloadUrl: `${HOST}/workspaces/ws1/files/f1/versions/x/obj-v1?versionId=abc` }],
    ["another version suffix", { downloadUrl: `${HOST}/workspaces/ws1/files/f1/versions/obj-v2?versionId=abc` }],
    ["two versionId parameters", { downloadUrl: `${HOST}/workspaces/ws1/files/f1/versions/obj-v1?versionId=a&versionId=b` }],
    ["an empty versionId", { downloadUrl: `${HOST}/workspaces/ws1/files/f1/versions/obj-v1?versionId=` }],
    ["an expired plan", { expiresAtUtc: "2024-12-31T23:59:59Z" }],
    ["an oversize image", { sizeBytes: 20_971_521 }],
    ["a negative size", { sizeBytes: -1 }],
    ["another kind", { contentType: "video/mp4" }],
  ])("refuses %s", (_label, patch) => {
    expect(() => checkPreviewAuthority(plan(patch), "ws1", "f1", "image", now)).toThrow(PREVIEW_UNAVAILABLE);
  });

  it("refuses another host with the storage text", () => {
    const other = plan({ downloadUrl: "https://evil.test/workspaces/ws1/files/f1/versions/obj-v1?versionId=abc" });
    expect(() => checkPreviewAuthority(other, "ws1", "f1", "image", now)).toThrow(UNTRUSTED_STORAGE_URL);
  });

  it("admits a large video", () => {
    const video = plan({ sizeBytes: 50_000_000, contentType: "video/mp4" });
    expect(() => checkPreviewAuthority(video, "ws1", "f1", "video", now)).not.toThrow();
  });
});

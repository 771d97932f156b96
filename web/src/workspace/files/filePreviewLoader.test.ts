import { describe, expect, it } from "vitest";

import { PREVIEW_REFUSED, readTextPreview } from "./filePreviewLoader";

const bytes = (length: number) => btoa("a".repeat(length));
const reply = (patch: Record<string, unknown> = {}) => ({
  fileId: "f1",
  versionId: "v1",
  sizeBytes: 70_000,
  contentType: "text/plain; charset=utf-8",
  bytesBase64: bytes(65_536),
  ...patch,
});

describe("readTextPreview", () => {
  it("shows 65,536 bytes of a 70,000-byte file as an excerpt", () => {
    const preview = readTextPreview(reply(), "f1");
    expect(preview.text).toHaveLength(65_536);
    expect(preview.truncated).toBe(true);
  });

  it("reads an empty file as empty, not truncated", () => {
    expect(readTextPreview(reply({ sizeBytes: 0, bytesBase64: "" }), "f1")).toEqual({ text: "", truncated: false });
  });

  it("decodes UTF-8", () => {
    const utf8 = btoa(String.fromCharCode(...new TextEncoder().encode("Grüße")));
    expect(readTextPreview(reply({ sizeBytes: 7, bytesBase64: utf8 }), "f1")).toEqual({ text: "Grüße", truncated: false });
  });

  it.each([
    ["another file", { fileId: "f2" }],
    ["a type without text preview", { contentType: "application/pdf" }],
    ["more Base64 than 87,384 characters", { bytesBase64: bytes(65_540) }],
    ["more than 65,536 decoded bytes", { bytesBase64: bytes(65_537) }],
  ])("refuses %s", (_label, patch) => {
    expect(() => readTextPreview(reply(patch), "f1")).toThrow(PREVIEW_REFUSED);
  });
});

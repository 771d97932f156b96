import { afterEach, describe, expect, it } from "vitest";

import type { NativeBridge } from "./bridge";
import { base64Of, pastedMediaFiles, stageClipboardMedia, stagedFileName } from "./clipboardStaging";

// A file whose reported size the test chooses without allocating it.
function fileOf(name: string, type: string, size = 3): File {
  const file = new File([new Uint8Array(Math.min(size, 3))], name, { type });
  Object.defineProperty(file, "size", { value: size });
  return file;
}

function pasteOf(items: { kind: string; file: File | null }[]): DataTransfer {
  return { items: items.map(({ kind, file }) => ({ kind, getAsFile: () => file })) } as unknown as DataTransfer;
}

afterEach(() => {
  delete window.__TAVELO__;
});

describe("clipboard staging", () => {
  it("names generic pasted files after their kind, the time, their place and their type", () => {
    const now = 1_746_000_000_000;
    expect(stagedFileName(fileOf("image", "image/png"), 0, now)).toBe(`tavelo-bild-${now}-1.png`);
    expect(stagedFileName(fileOf("", "video/quicktime"), 1, now)).toBe(`tavelo-video-${now}-2.mov`);
    expect(stagedFileName(fileOf(" video ", "video/webm"), 2, now)).toBe(`tavelo-video-${now}-3.webm`);
    expect(stagedFileName(fileOf("image", "IMAGE/JPEG"), 0, now)).toBe(`tavelo-bild-${now}-1.jpg`);
    expect(stagedFileName(fileOf("  Urlaub.png ", "image/png"), 0, now)).toBe("Urlaub.png");
  });

  it("takes only accepted media files of kind file, in clipboard order", () => {
    const png = fileOf("a.png", "image/png");
    const mov = fileOf("", "video/quicktime");
    const files = pastedMediaFiles(
      pasteOf([
        { kind: "string", file: null },
        { kind: "file", file: png },
        { kind: "file", file: fileOf("b.pdf", "application/pdf") },
        { kind: "file", file: fileOf("big.mp4", "video/mp4", 25_000_001) },
        { kind: "file", file: fileOf("empty.gif", "image/gif", 0) },
        { kind: "file", file: mov },
        { kind: "file", file: fileOf("max.webp", "image/webp", 25_000_000) },
      ]),
    );
    expect(files.map((file) => file.name)).toEqual(["a.png", "", "max.webp"]);
    expect(pastedMediaFiles(null)).toEqual([]);
  });

  it("encodes standard Base64 across slice boundaries", () => {
    const bytes = new Uint8Array(70_000).map((_, i) => (i * 7) % 256);
    expect(base64Of(bytes)).toBe(Buffer.from(bytes).toString("base64"));
  });

  it("stages the bytes under the generated name with the type as passed", async () => {
    const calls: { command: string; args: unknown }[] = [];
    window.__TAVELO__ = {
      invoke: <T>(command: string, args?: Record<string, unknown>) => {
        calls.push({ command, args });
        return Promise.resolve({ uploadToken: "tok" } as T);
      },
      listen: () => () => {},
    } as NativeBridge;
    const file = new File([new Uint8Array([1, 2, 3])], "image", { type: "image/png" });
    await expect(stageClipboardMedia(file, 1)).resolves.toEqual({ uploadToken: "tok" });
    const request = (calls[0].args as { request: { fileName: string; contentType: string; dataBase64: string } })
      .request;
    expect(calls[0].command).toBe("tavelo_stage_clipboard_file");
    expect(request.fileName).toMatch(/^tavelo-bild-\d+-2\.png$/);
    expect(request.contentType).toBe("image/png");
    expect(request.dataBase64).toBe("AQID");
  });
});

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// The runtime is a classic script at a fixed path; run it as the page would.
const source = readFileSync(join(process.cwd(), "public/call/vendor/videoclient-full.js"), "utf8");

interface VideoClientInstance {
  callSupported(): boolean;
  joinCall(id: string, options: unknown): Promise<unknown>;
  dispose(): Promise<void>;
  peers: unknown[];
}
type VideoClientConstructor = new (options: unknown) => VideoClientInstance;

describe("video-call runtime", () => {
  it("defines the global VideoClient whose join is refused with a plain text", async () => {
    window.eval(source);
    const VideoClient = (window as unknown as { VideoClient: VideoClientConstructor }).VideoClient;
    expect(typeof VideoClient).toBe("function");

    const client = new VideoClient({ userId: "u1", displayName: "Ada", token: async () => "t" });
    expect(client.callSupported()).toBe(false);
    expect(client.peers).toEqual([]);
    await expect(client.joinCall("call-1", { joinUrl: "/join" })).rejects.toThrow(
      "Video calls are not available in this build yet.",
    );
    await expect(client.dispose()).resolves.toBeUndefined();
  });
});

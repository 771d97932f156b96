import { describe, expect, it } from "vitest";

import { ApiPaths, DelegatedCallPaths } from "./apiPaths";
import { sourcePlatform } from "./callBodies";
import { channelSummariesOf, toChannelPost } from "./channelViews";
import { toConversationSummary, toMessageView } from "./conversationViews";
import { librarySize, toLibraryItem, toLibrarySnapshot } from "./libraryViews";

const NOW = Date.parse("2026-03-10T12:00:00Z");

describe("conversation records", () => {
  it.each([
    [{ counterpartDisplayName: "Mia", producerPseudo: "mia_x", counterpartHandle: "@mia" }, "Mia"],
    [{ counterpartDisplayName: "", producerPseudo: "mia_x", counterpartHandle: "@mia" }, "mia_x"],
    [{ counterpartHandle: "@mia" }, "@mia"],
    [{ counterpartDisplayName: 7 }, "Unterhaltung"],
  ])("the display name falls back in order (%o)", (fields, name) => {
    expect(toConversationSummary({ conversationId: "c1", ...fields }, NOW).displayName).toBe(name);
  });

  it("a name or preview of megabytes stays one short line", () => {
    const long = "Ein sehr langer Text. ".repeat(250_000);
    const summary = toConversationSummary({ conversationId: "c1", counterpartDisplayName: long, lastConversationInfo: long }, NOW);
    expect(summary.displayName).toBe(`${long.slice(0, 200)}…`);
    expect(summary.preview).toBe(`${long.slice(0, 200)}…`);
    expect(toConversationSummary({ counterpartDisplayName: "x".repeat(200) }, NOW).displayName).toBe("x".repeat(200));
  });

  it.each([
    ["2026-03-10T11:59:00Z", "Heute"],
    ["2026-03-09T12:00:00.001Z", "Heute"],
    ["2026-03-09T12:00:00Z", "Diese Woche"],
    ["not a date", "Diese Woche"],
  ])("a conversation last written at %s is grouped under %s", (lastSendUtc, group) => {
    expect(toConversationSummary({ lastSendUtc }, NOW).group).toBe(group);
  });

  it("sums both unread counters and reads flags, presence and an invalid time", () => {
    const summary = toConversationSummary(
      {
        conversationId: "c1",
        unreadFromQuessam: 3,
        unreadFromSystem: 2,
        isOnline: true,
        isMuted: true,
        lastSendUtc: "x",
      },
      NOW,
    );
    expect(summary).toMatchObject({
      id: "c1",
      unread: 5,
      presence: "online",
      muted: true,
      blocked: false,
      timestamp: "",
    });
    expect(toConversationSummary({ unreadFromSystem: 1 }, NOW).unread).toBe(1);
  });
});

describe("message records", () => {
  it.each([
    ["video", "video"],
    ["voice-memo", "file"],
    ["audio", "file"],
    ["image", "image"],
    ["videoclip", "image"],
  ])("a first medium of type %s is an attachment of kind %s", (type, kind) => {
    const view = toMessageView({ messageId: "m1", payMedia: [{ mediaId: "p", type }] });
    expect(view.attachment).toEqual({ name: "Medium", kind, meta: type });
  });

  it("puts free media before paid media and maps the reply and commercial content", () => {
    const view = toMessageView({
      messageId: "m1",
      isOutgoing: true,
      freeMedia: [{ mediaId: "f", type: "image", title: "Strand", mediaUrl: "https://x/f", isLocked: false }],
      payMedia: [{ mediaId: "p", type: "video", isLocked: true }],
      receiverReactions: ["❤️", 5],
      replyToMessage: {
        messageId: "m0",
        senderUserId: "u",
        senderPseudo: "Mia",
        messageText: "hi",
        sendTimestampUtc: "t",
      },
      commercialContent: { isPaidContent: true, label: "Premium", priceText: "2 €" },
    });
    expect(view.media.map((m) => [m.id, m.locked])).toEqual([
      ["f", false],
      ["p", true],
    ]);
    expect(view.media[0]).toMatchObject({ url: "https://x/f", transcript: "", exists: true });
    expect(view).toMatchObject({
      direction: "outgoing",
      deliveryStatus: "sent",
      reactions: ["❤️"],
      attachment: { name: "Strand", kind: "image" },
      replyTo: { messageId: "m0", senderName: "Mia", body: "hi", sentAtUtc: "t" },
      commercialContent: { paid: true, label: "Premium", priceText: "2 €", canPurchase: false },
    });
    expect(toMessageView({ messageId: "m2" })).not.toHaveProperty("attachment");
  });
});

describe("channel records", () => {
  it("lists owned channels before shared ones with their publishing targets", () => {
    const channels = channelSummariesOf({
      sharedChannels: [{ channelId: "s", ownerUserId: "u2" }],
      ownedChannels: [
        {
          channelId: "o",
          isOwner: true,
          coverImageUrl: "https://x/c.png",
          viewerCount: 1200,
          publishing: {
            senderAccountName: "Mia",
            producerId: "p1",
            telegramVipEnabled: true,
            kladTimelineEnabled: true,
          },
        },
      ],
    });
    expect(channels.map((c) => c.id)).toEqual(["o", "s"]);
    expect(channels[0]).toMatchObject({
      owned: true,
      imageUrl: "https://x/c.png",
      members: new Intl.NumberFormat().format(1200),
      linkedSenderAccount: "Mia",
      publishingProfileId: "p1",
      publishingTargets: ["timeline", "telegram"],
    });
    expect(channels[1].publishingTargets).toEqual([]);
  });

  it.each([
    ["Scheduled", "Geplant"],
    ["PENDING_REVIEW", "Geplant"],
    ["queued", "Geplant"],
    ["published", "Veröffentlicht"],
    ["DELIVERED", "Veröffentlicht"],
    ["success", "Veröffentlicht"],
    ["failed", "Nicht gesendet"],
    [undefined, "Nicht gesendet"],
  ])("a post status %s shows as %s", (status, state) => {
    expect(toChannelPost({ postId: "p", status }).destinations.tavelo).toBe(state);
  });

  it("reads each destination from the first delivery for its target", () => {
    const post = toChannelPost({
      postId: "p",
      status: "published",
      assets: [{ mediaUrl: "https://x/1" }, { mediaUrl: "https://x/2" }],
      deliveries: [
        { target: "KLAD_TIMELINE", status: "queued" },
        { target: "klad", status: "delivered" },
      ],
    });
    expect(post.mediaUrl).toBe("https://x/1");
    expect(post.timestamp.startsWith("Heute, ")).toBe(true);
    expect(post.destinations).toEqual({ tavelo: "Veröffentlicht", timeline: "Geplant", telegram: "Nicht gesendet" });
  });
});

describe("library records", () => {
  it.each([
    [0, "0.1 MB"],
    [1_048_576, "1.0 MB"],
    [1_073_741_823, "1024.0 MB"],
    [1_073_741_824, "1.0 GB"],
    [1_610_612_736, "1.5 GB"],
  ])("%i bytes read as %s", (bytes, size) => {
    expect(librarySize(bytes)).toBe(size);
  });

  it.each([
    ["READY", "Verfügbar", []],
    ["approved", "Verfügbar", []],
    ["reviewing", "Wird verarbeitet", ["Nicht veröffentlicht"]],
    [undefined, "Wird verarbeitet", ["Nicht veröffentlicht"]],
  ])("a service status %s is the key %s", (status, key, folders) => {
    expect(toLibraryItem({ itemId: "i", status })).toMatchObject({ status: key, folders });
  });

  it("derives name, kind, preview, duration and the snapshot's defaults", () => {
    const item = toLibraryItem({
      itemId: "i",
      fileName: "clip.mov",
      contentType: "video/quicktime",
      mediaUrl: "https://x/m",
      durationSeconds: 125,
    });
    expect(item).toMatchObject({
      name: "clip.mov",
      kind: "video",
      url: "https://x/m",
      duration: "2:05",
      usedInChats: 0,
    });
    expect(toLibraryItem({ itemId: "j", mediaType: "VIDEO", thumbnailUrl: "https://x/t" })).toMatchObject({
      kind: "video",
      url: "https://x/t",
    });
    expect(toLibraryItem({ itemId: "k", durationSeconds: 0 })).not.toHaveProperty("duration");

    const snapshot = toLibrarySnapshot({
      folders: [{ folderId: "f1", connectorManaged: true, producerId: "" }],
      connectors: [{ producerId: "p1", lastSyncedItemCount: 4 }],
    });
    expect(snapshot.items).toEqual([]);
    expect(snapshot.folders[0]).toEqual({ id: "f1", parentId: undefined, name: "", synchronized: true });
    expect(snapshot.connectors[0]).toEqual({
      profileId: "p1",
      displayName: "Nachrichtenprofil",
      avatarUrl: "",
      itemCount: 4,
    });
  });
});

describe("service paths", () => {
  it("encodes every id as one path segment except the call action", () => {
    expect(ApiPaths.channelPosts("u/1", "c?2")).toBe("/api/mobile/channels/u%2F1/c%3F2/posts");
    expect(ApiPaths.conversations("all", { page: 2, pageSize: 50 })).toBe(
      "/api/mobile/messenger/conversations?filter=all&page=2&pageSize=50",
    );
    expect(ApiPaths.messageReactions("m 1", "❤️")).toBe(
      `/api/mobile/messenger/messages/m%201/reactions?action=${encodeURIComponent("❤️")}`,
    );
    expect(ApiPaths.callAction("o/1", "accept")).toBe("/api/mobile/calls/offers/o%2F1/accept");
    expect(DelegatedCallPaths.offer("o#1", "runtime-config")).toBe("/api/messenger-calls/offers/o%231/runtime-config");
    expect(ApiPaths.messengerMemoContent("m.1")).toBe("/api/mobile/messenger/memos/m.1/content");
  });

  it.each([
    ["MacIntel", "macos"],
    ["macOS", "macos"],
    ["Win32", "windows"],
    ["Linux x86_64", "windows"],
  ])("the call source platform of %s is %s", (platform, source) => {
    expect(sourcePlatform(platform)).toBe(source);
  });
});

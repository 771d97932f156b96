import { describe, expect, it } from "vitest";

import type { NavigationRequest } from "./navigation";
import { navigationFromPushEvent, parseDeepLink, readQrToken } from "./parseDeepLink";
import type { DeepLinkFallback } from "./parseDeepLink";

// The request without its random id, or null.
function target(link: string, fallback?: DeepLinkFallback): Omit<NavigationRequest, "id"> | null {
  const request = parseDeepLink(link, fallback);
  if (!request) return null;
  const { id, ...rest } = request;
  expect(id).toMatch(/^[0-9a-f-]{36}$/);
  return rest;
}

const workspace = (rest: Partial<NavigationRequest>) => ({ section: "workspaces", workspaceId: "ws_123", ...rest });
const token513 = "t".repeat(513);

describe("workspace links", () => {
  it.each<[string, object | null]>([
    ["tavelo://workspace/ws_123", workspace({ workspaceArea: "workspace" })],
    ["tavelo://WORKSPACE/ws_123/Notifications", workspace({ workspaceArea: "notifications" })],
    ["tavelo://workspace/ws_123/admin", workspace({ workspaceArea: "admin" })],
    [
      "tavelo://workspace/ws_123/channels/chan-9?message=msg-77",
      workspace({ workspaceArea: "channel", workspaceEntityId: "chan-9", messageId: "msg-77" }),
    ],
    ["tavelo://workspace/ws_123/conversations/dm-1", workspace({ workspaceArea: "conversation", workspaceEntityId: "dm-1" })],
    ["tavelo://workspace/ws_123/meetings/mt-1", workspace({ workspaceArea: "meeting", workspaceEntityId: "mt-1" })],
    ["tavelo://workspace/ws_123/files/f-1", workspace({ workspaceArea: "file", workspaceEntityId: "f-1" })],
    ["tavelo://workspace/ws_123/tasks/t-1", workspace({ workspaceArea: "task", workspaceEntityId: "t-1" })],
    ["tavelo:workspace/ws_123/tasks/t-1", workspace({ workspaceArea: "task", workspaceEntityId: "t-1" })],
    ["https://tavelo.app/workspace/ws_123/files/f-1", workspace({ workspaceArea: "file", workspaceEntityId: "f-1" })],
    ["https://www.TAVELO.app:443/workspace/ws_123", workspace({ workspaceArea: "workspace" })],
    ["/workspace/ws_123/channels/chan-9", workspace({ workspaceArea: "channel", workspaceEntityId: "chan-9" })],
    // Identifiers keep their case and are percent-decoded.
    ["tavelo://workspace/WS%5F123", { section: "workspaces", workspaceId: "WS_123", workspaceArea: "workspace" }],
  ])("%s yields its target", (link, expected) => {
    expect(target(link)).toEqual(expected);
  });

  it.each([
    "tavelo://workspace/ws_123/channels/chan-9?message=ms",
    "tavelo://workspace/ws_123/channels/chan-9?message=msg-77&message=msg-78",
    "tavelo://workspace/ws_123/channels/chan-9?message=msg-77&x=1",
    "tavelo://workspace/ws_123/notifications/extra",
    "tavelo://workspace/ws_123/notifications?x=1",
    "tavelo://workspace/ws_123?message=msg-77",
    "tavelo://workspace/ws_123/tasks/t-1?message=msg-77",
    "tavelo://workspace/ws_123/tasks",
    "tavelo://workspace/ws_123/wiki/w-1",
    "tavelo://workspace/w",
    "tavelo://workspace/ws.123",
    "tavelo://workspace/ws_123/files/..%2F..%2Fadmin",
    "tavelo://workspace",
    "tavelo://workspace:8080/ws_123",
    "tavelo://user@workspace/ws_123",
    "tavelo://workspace/ws_123#top",
    "tavelo://workspace/ws_123#",
    "https://tavelo.app:8443/workspace/ws_123",
    "http://tavelo.app/workspace/ws_123",
    "https://tavelo.app.evil.example/workspace/ws_123",
    "https://evil.example/workspace/ws_123",
    "//evil.example/workspace/ws_123",
    "https://user:secret@tavelo.app/workspace/ws_123",
  ])("%s yields nothing", (link) => {
    expect(parseDeepLink(link, { conversationId: "c-fallback" })).toBeNull();
  });

  it("takes a language prefix only for invitations, so a prefixed workspace link falls back", () => {
    expect(target("https://tavelo.app/en/workspace/ws_123", { conversationId: "c-1" })).toEqual({
      section: "chats",
      conversationId: "c-1",
    });
  });

  it("refuses an area the chat keywords would otherwise catch, without falling back", () => {
    expect(parseDeepLink("tavelo://workspace/ws_123/chats/c-1", { conversationId: "c-1" })).toBeNull();
  });
});

describe("invitations, pairing, documents and QR invitations", () => {
  const invitation = { section: "chats", workspaceInvitation: { workspaceId: "ws_123", invitationId: "inv-1" } };
  const pairing = { section: "chats", producerId: "prod_1", producerPairingChallengeId: "challenge-2" };

  it.each<[string, object | null]>([
    ["tavelo://messenger?workspaceInvitation=ws_123&invitation=inv-1", invitation],
    ["/en/messenger?workspaceInvitation=ws_123&invitation=inv-1", invitation],
    ["https://www.tavelo.app/de/Messenger?invitation=inv-1&workspaceInvitation=ws_123", invitation],
    ["tavelo://messenger?workspaceInvitation=ws_123&invitation=inv-1&extra=1", null],
    ["tavelo://messenger?workspaceInvitation=ws_123&workspaceInvitation=ws_124", null],
    ["tavelo://messenger?invitation=inv-1", null],
    ["tavelo://messenger:99?workspaceInvitation=ws_123&invitation=inv-1", null],
    ["tavelo://messenger?workspaceInvitation=ws_123&invitation=i", null],
    ["/en/messenger?workspaceInvitation=ws_123&invitation=inv-1#x", null],
    ["https://evil.example/messenger?workspaceInvitation=ws_123&invitation=inv-1", null],
    ["/fr/messenger?workspaceInvitation=ws_123&invitation=inv-1", { section: "chats", conversationId: "c-fallback" }],
  ])("%s", (link, expected) => {
    expect(target(link, { conversationId: "c-fallback" })).toEqual(expected);
  });

  it.each<[string, object | null]>([
    ["tavelo://producer-link/prod_1/challenge-2", pairing],
    ["tavelo://producer-link:1/prod_1/challenge-2", pairing],
    ["https://tavelo.app/producer-link/prod_1/challenge-2", pairing],
    // Not a pairing link: the later forms and the fallback decide.
    ["tavelo://producer-link/p/challenge-2", null],
    ["tavelo://producer-link/prod_1/challenge-2?x=1", null],
    ["https://evil.example/producer-link/prod_1/challenge-2", null],
    ["tavelo://internal/documents", { section: "library", internalDocuments: true }],
    ["tavelo://internal:5/Documents", { section: "library", internalDocuments: true }],
    ["/internal/documents", { section: "library", internalDocuments: true }],
    ["https://evil.example/internal/documents", null],
    ["tavelo://qr-invites/abc.DEF~_-1", { section: "chats", directoryQrToken: "abc.DEF~_-1" }],
    ["https://anywhere.example/x/QR-Invites/tok", { section: "chats", directoryQrToken: "tok" }],
    [`tavelo://qr-invites/${token513}`, null],
  ])("%s", (link, expected) => {
    expect(target(link)).toEqual(expected);
  });

  it("falls back when a QR token is too long and no later form matches", () => {
    expect(target(`tavelo://qr-invites/${token513}`, { conversationId: "c-1" })).toEqual({
      section: "chats",
      conversationId: "c-1",
    });
  });

  it.each<[string, string | null]>([
    ["  tok-1  ", "tok-1"],
    ["https://tavelo.app/qr-invites/tok-2", "tok-2"],
    ["/invite/tok-3", "tok-3"],
    ["tavelo://qr-invites/tok-4/invite/other", "tok-4"],
    ["https://tavelo.app/qr-invites/bad%20token", null],
    ["https://tavelo.app/somewhere", null],
    ["not a token", null],
    ["", null],
    [token513, null],
  ])("reads the QR token of %j", (text, expected) => {
    expect(readQrToken(text)).toBe(expected);
  });
});

describe("personal chat and call links", () => {
  const allFallback = { conversationId: "c-9", messageId: "m-9", offerId: "o-9" };
  it.each<[string, DeepLinkFallback | undefined, object | null]>([
    ["tavelo://chats", undefined, { section: "chats" }],
    [
      "https://tavelo.app/en/conversations/c-1/messages/m-2",
      undefined,
      { section: "chats", conversationId: "c-1", messageId: "m-2" },
    ],
    ["tavelo://chat/c-1?messageId=m-3", undefined, { section: "chats", conversationId: "c-1", messageId: "m-3" }],
    ["tavelo://chats", allFallback, { section: "chats", ...allFallback }],
    ["tavelo://conversation/c-1", allFallback, { section: "chats", conversationId: "c-1", messageId: "m-9", offerId: "o-9" }],
    ["tavelo://calls/offers/o-5", undefined, { section: "chats", offerId: "o-5" }],
    ["tavelo://call/o-6", { conversationId: "c-9" }, { section: "chats", conversationId: "c-9", offerId: "o-6" }],
    ["tavelo://call", { offerId: "o-9" }, { section: "chats", offerId: "o-9" }],
    ["tavelo://calls/offers", { offerId: "o-9" }, { section: "chats", offerId: "o-9" }],
  ])("%s with %j", (link, fallback, expected) => {
    expect(target(link, fallback)).toEqual(expected);
  });

  it.each<[string, DeepLinkFallback | undefined, object | null]>([
    ["", { conversationId: "c-1" }, { section: "chats", conversationId: "c-1" }],
    ["", undefined, null],
    ["not a link", { messageId: "m-1" }, { section: "chats", messageId: "m-1" }],
    ["tavelo://chats/c-%4", { conversationId: "c-1" }, { section: "chats", conversationId: "c-1" }],
    ["https://tavelo.app/chats/c-%4", undefined, null],
    ["tavelo://settings", { offerId: "o-1" }, { section: "chats", offerId: "o-1" }],
    ["tavelo://settings", { conversationId: "" }, null],
  ])("falls back for %j", (link, fallback, expected) => {
    expect(target(link, fallback)).toEqual(expected);
  });

  it("gives every request a new id", () => {
    expect(parseDeepLink("tavelo://chats")?.id).not.toBe(parseDeepLink("tavelo://chats")?.id);
  });
});

describe("notification activations", () => {
  it.each<[string, unknown, object | null]>([
    [
      "a click with an empty link and only a conversation",
      { activation: "  ClIcKeD ", deepLink: "", conversationId: " c-1 " },
      { section: "chats", conversationId: "c-1" },
    ],
    [
      "a workspace link",
      { activation: "clicked", deepLink: "tavelo://workspace/ws_123/notifications" },
      workspace({ workspaceArea: "notifications" }),
    ],
    [
      "the lower-case link key",
      { activation: "clicked", deeplink: "tavelo://chats/c-2", offerId: "o-1" },
      { section: "chats", conversationId: "c-2", offerId: "o-1" },
    ],
    ["blank and non-text ids", { activation: "clicked", conversationId: "  ", messageId: 5 }, null],
    ["a dismissal", { activation: "dismissed", deepLink: "tavelo://chats" }, null],
    ["no activation", { deepLink: "tavelo://chats" }, null],
    ["no object", "clicked", null],
    ["null", null, null],
  ])("%s", (_name, event, expected) => {
    const request = navigationFromPushEvent(event);
    if (expected === null) expect(request).toBeNull();
    else expect(request).toMatchObject(expected);
    if (request) expect(Object.keys(request).sort()).toEqual(["id", ...Object.keys(expected as object)].sort());
  });
});

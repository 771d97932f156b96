import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { CommandArgs } from "../bridge";
import { MAX_LIST_PAGES } from "./paging";
import { PersonalApiClient } from "./personalApiClient";
import type { ChannelSummary, ConversationSummary, StagedFile } from "./records";
import { REVIEW_TIMEOUT_TEXT } from "./uploadConfirm";

interface Call {
  command: string;
  args: CommandArgs;
}

interface ApiCall {
  method: string;
  path: string;
  body?: unknown;
  producerId?: string;
}

// The shell as the page sees it: one handler answers every command; a thrown text rejects.
function fakeShell(answer: (command: string, args: CommandArgs) => unknown) {
  const calls: Call[] = [];
  window.__TAVELO__ = {
    invoke: <T>(command: string, args: CommandArgs = {}) => {
      calls.push({ command, args });
      try {
        return Promise.resolve(answer(command, args) as T);
      } catch (failure) {
        return Promise.reject(String(failure));
      }
    },
    listen: () => () => {},
  };
  const requests = (): ApiCall[] =>
    calls
      .filter((call) => call.command === "tavelo_api_request" || call.command === "tavelo_delegated_call_request")
      .map((call) => call.args.request as ApiCall);
  const commands = (name: string) => calls.filter((call) => call.command === name);
  return { calls, requests, commands };
}

// Routes mobile-API requests by "METHOD path"; other commands by name.
function service(routes: Record<string, (request: ApiCall) => unknown>) {
  return fakeShell((command, args) => {
    const request = args.request as ApiCall | undefined;
    const key = command.startsWith("tavelo_") && request?.path ? `${request.method} ${request.path}` : command;
    const route = routes[key] ?? routes[command];
    if (!route) throw `no route for ${key}`;
    return route(request as ApiCall);
  });
}

const STAGED: StagedFile = {
  uploadToken: "tok-1",
  fileName: "a.png",
  contentType: "image/png",
  sizeBytes: 10,
  sha256: "ab".repeat(32),
};

let client: PersonalApiClient;
beforeEach(() => {
  client = new PersonalApiClient();
});
afterEach(() => {
  delete window.__TAVELO__;
  vi.useRealTimers();
});

describe("paged lists", () => {
  it("counts a plain-array conversation answer as one complete page", async () => {
    const shell = fakeShell(() => [{ conversationId: "a" }, { conversationId: "b" }]);
    const page = await client.listConversationPage();
    expect(page).toMatchObject({ page: 1, pageSize: 2, hasMore: false });
    expect(page.items.map((c) => c.id)).toEqual(["a", "b"]);

    expect((await client.listConversations()).map((c) => c.id)).toEqual(["a", "b"]);
    expect(shell.requests()[1].path).toBe("/api/mobile/messenger/conversations?filter=all&page=1&pageSize=50");
  });

  it("follows nextPage while hasMore and keeps the items in page order", async () => {
    const shell = fakeShell((_command, args) => {
      const page = Number(new URL(`x:${(args.request as ApiCall).path}`).searchParams.get("page"));
      const pages: Record<number, unknown> = {
        1: { messages: { items: [{ messageId: "m1" }], hasMore: true, nextPage: 3 } },
        3: { messages: { items: [{ messageId: "m3" }, { messageId: "m4" }], hasMore: false, nextPage: 4 } },
      };
      return pages[page];
    });
    expect((await client.listMessages("c/1")).map((m) => m.id)).toEqual(["m1", "m3", "m4"]);
    expect(shell.requests().map((r) => r.path)).toEqual([
      "/api/mobile/messenger/conversations/c%2F1?page=1&pageSize=50",
      "/api/mobile/messenger/conversations/c%2F1?page=3&pageSize=50",
    ]);
  });

  it("stops a service that always answers more at the page cap, keeping what it read", async () => {
    const shell = fakeShell((_command, args) => {
      const page = Number(new URL(`x:${(args.request as ApiCall).path}`).searchParams.get("page"));
      return { items: [{ conversationId: `c${page}` }], hasMore: true, nextPage: page + 1 };
    });
    const all = await client.listConversations();
    expect(shell.requests()).toHaveLength(MAX_LIST_PAGES);
    expect(all).toHaveLength(MAX_LIST_PAGES);
    expect(all.at(-1)?.id).toBe(`c${MAX_LIST_PAGES}`);
  });

  it.each([
    ["repeats the page", 1],
    ["goes back", 0],
    ["is missing", undefined],
  ])("stops when nextPage %s", async (_case, nextPage) => {
    const shell = fakeShell(() => ({ items: [{ conversationId: "a" }], hasMore: true, nextPage }));
    expect(await client.listConversations()).toHaveLength(1);
    expect(shell.requests()).toHaveLength(1);
  });

  it("reads a message answer without messages as an empty page", async () => {
    fakeShell(() => ({}));
    expect(await client.listMessagePage("c1", 2)).toEqual({
      items: [],
      page: 2,
      pageSize: 50,
      hasMore: false,
      nextPage: null,
    });
  });
});

describe("library upload and confirm", () => {
  function libraryService(confirmStatus: () => string) {
    return service({
      "POST /api/mobile/library/items/upload-plan": () => ({
        url: "https://storage.example/put",
        method: "PUT",
        headers: { "content-type": "image/png" },
        item: { itemId: "item 1" },
      }),
      tavelo_upload_file: () => ({ objectVersionId: "v1" }),
      "POST /api/mobile/library/items/item%201/confirm": () => ({ itemId: "item 1", status: confirmStatus() }),
      tavelo_discard_upload_token: () => true,
      tavelo_stage_clipboard_file: () => ({ ...STAGED, uploadToken: "tok-pasted", fileName: "pasted.png" }),
    });
  }

  it("gives up after 90 confirms in review, about 178 s, and discards the staged upload", async () => {
    vi.useFakeTimers();
    const shell = libraryService(() => "Reviewing");
    const upload = client.uploadMedia(STAGED);
    const outcome = upload.then(
      () => "resolved",
      (failure: Error) => failure.message,
    );

    await vi.advanceTimersByTimeAsync(177_999);
    expect(shell.requests().filter((r) => r.path.endsWith("/confirm"))).toHaveLength(89);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe(REVIEW_TIMEOUT_TEXT);
    expect(shell.requests().filter((r) => r.path.endsWith("/confirm"))).toHaveLength(90);
    expect(shell.commands("tavelo_discard_upload_token").map((c) => c.args)).toEqual([{ uploadToken: "tok-1" }]);
  });

  it.each([
    ["rejected", "rejected"],
    ["", "Das Medium wurde nicht freigegeben."],
  ])("fails a final status %j with %j and discards the staged upload", async (status, failure) => {
    const shell = libraryService(() => status);
    await expect(client.uploadMedia(STAGED)).rejects.toThrow(failure);
    expect(shell.commands("tavelo_discard_upload_token")).toHaveLength(1);
  });

  it("stages a browser file first, waits out the review and returns the approved item", async () => {
    // Only the confirm wait is faked; reading the file's bytes keeps its own timers.
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const answers = ["awaiting-upload", "reviewing", "APPROVED"];
    const shell = libraryService(() => answers.shift() ?? "approved");
    const file = new File([new Uint8Array([1, 2, 3])], "image", { type: "image/png" });
    const upload = client.uploadMedia({ file, folderId: "f1" });
    await vi.waitFor(() => expect(shell.requests().filter((r) => r.path.endsWith("/confirm"))).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(4_000);
    const item = await upload;

    expect(item).toMatchObject({ id: "item 1", status: "Verfügbar" });
    const plan = shell.requests()[0].body;
    expect(plan).toMatchObject({ folderId: "f1", name: "pasted.png", fileName: "pasted.png", sha256: STAGED.sha256 });
    expect(shell.commands("tavelo_upload_file")[0].args).toEqual({
      request: {
        uploadToken: "tok-pasted",
        url: "https://storage.example/put",
        method: "PUT",
        headers: { "content-type": "image/png" },
      },
    });
    expect(shell.commands("tavelo_discard_upload_token")).toHaveLength(0);
  });

  it("refuses an input without token or checksum before any request", async () => {
    const shell = libraryService(() => "approved");
    await expect(client.uploadMedia({ ...STAGED, sha256: "" })).rejects.toThrow(
      "Die native Datei konnte nicht vorbereitet werden.",
    );
    await expect(client.uploadChannelAsset("c1", { fileName: "a.png" })).rejects.toThrow(
      "Die native Datei konnte nicht vorbereitet werden.",
    );
    expect(shell.requests()).toHaveLength(0);
  });

  it("leaves a failed channel-asset upload's staged file to the caller", async () => {
    const shell = service({
      "POST /api/mobile/channels/c1/assets/upload-plan": () => ({ url: "u", method: "PUT", asset: { assetId: "a1" } }),
      tavelo_upload_file: () => {
        throw "Upload antwortete mit Status 403.";
      },
    });
    await expect(client.uploadChannelAsset("c1", STAGED)).rejects.toBe("Upload antwortete mit Status 403.");
    expect(shell.commands("tavelo_discard_upload_token")).toHaveLength(0);
  });
});

describe("sending a message", () => {
  it("always sends a client message id but returns only the caller's", async () => {
    const shell = fakeShell(() => ({ messageId: "srv-1" }));
    const media = [{ id: "img-1" }] as never;
    const sent = await client.sendMessage({ conversationId: "c1", messageText: "Hallo", imageIds: ["img-1"], media });
    const body = shell.requests()[0].body as Record<string, unknown>;
    expect(body).toMatchObject({
      conversationId: "c1",
      producerId: "",
      replyToMessageId: "",
      memoIds: [],
      videoIds: [],
    });
    expect(body.clientMessageId).toMatch(/^[0-9a-f-]{36}$/);
    expect(sent).toMatchObject({ id: "srv-1", direction: "outgoing", body: "Hallo", deliveryStatus: "sent", media });
    expect(sent).not.toHaveProperty("clientMessageId");
    expect(Number.isNaN(Date.parse(sent.sentAtUtc))).toBe(false);

    const again = await client.sendMessage({ conversationId: "c1", messageText: "x", clientMessageId: "local-7" });
    expect(again.clientMessageId).toBe("local-7");
    expect((shell.requests()[1].body as Record<string, unknown>).clientMessageId).toBe("local-7");
  });
});

describe("channels", () => {
  it("lists posts only for a channel whose owner it learnt, and forgets it on deletion", async () => {
    const shell = service({
      "GET /api/mobile/channels": () => ({ ownedChannels: [{ channelId: "c1", ownerUserId: "u1" }] }),
      "GET /api/mobile/channels/u1/c1/posts": () => ({ posts: [{ postId: "p1", text: "Hallo" }] }),
      "DELETE /api/mobile/channels/c1": () => ({}),
    });
    expect(await client.listChannelPosts("c1")).toEqual([]);
    expect(shell.requests()).toHaveLength(0);

    await client.listChannels();
    expect((await client.listChannelPosts("c1")).map((p) => p.body)).toEqual(["Hallo"]);

    await client.deleteChannel("c1");
    expect(await client.listChannelPosts("c1")).toEqual([]);
    expect(shell.requests().map((r) => `${r.method} ${r.path}`)).toEqual([
      "GET /api/mobile/channels",
      "GET /api/mobile/channels/u1/c1/posts",
      "DELETE /api/mobile/channels/c1",
    ]);
  });

  it("publishes a library item's asset first and sends each asset id once", async () => {
    const shell = service({
      "POST /api/mobile/library/items/m1/channels/c1": () => ({ assetId: "a2" }),
      "POST /api/mobile/channels/c1/posts": (request) => ({
        postId: "p9",
        text: (request.body as { text: string }).text,
      }),
    });
    const post = await client.publishPost({
      channelId: "c1",
      body: "Neu",
      mediaId: "m1",
      assetIds: ["a1", "a2", "a1"],
    });
    expect(post).toMatchObject({ id: "p9", body: "Neu" });
    const [materialize, create] = shell.requests();
    expect(materialize.path).toBe("/api/mobile/library/items/m1/channels/c1");
    expect(create.body).toMatchObject({ text: "Neu", assetIds: ["a2", "a1"] });
  });
});

describe("refused answers", () => {
  it.each([
    [
      "startConversation",
      () => client.startConversation({ targetType: "user", targetId: "u" }, "Hi"),
      "Unterhaltung konnte nicht gestartet werden.",
    ],
    [
      "acceptDirectoryQrInvite",
      () => client.acceptDirectoryQrInvite("t"),
      "QR-Einladung konnte nicht angenommen werden.",
    ],
    ["createMessageMemo", () => client.createMessageMemo("c", "p", 3), "Sprachmemo konnte nicht vorbereitet werden."],
    [
      "uploadMessageMemo",
      () =>
        client.uploadMessageMemo({ memoId: "m", fileName: "a.webm", contentType: "audio/webm", dataBase64: "AA==" }),
      "Sprachmemo konnte nicht hochgeladen werden.",
    ],
    ["uploadMessageImage", () => client.uploadMessageImage(STAGED), "Bild konnte nicht hochgeladen werden."],
  ])("%s prefers the service's message over its own text", async (_name, run, fixed) => {
    fakeShell(() => ({ success: false, message: "Limit erreicht." }));
    await expect(run()).rejects.toThrow("Limit erreicht.");
    fakeShell(() => ({ success: false }));
    await expect(run()).rejects.toThrow(fixed);
  });

  it("discards a message image's staged upload when its upload fails", async () => {
    const shell = fakeShell((command) => (command === "tavelo_discard_upload_token" ? true : { success: false }));
    await expect(client.uploadMessageImage(STAGED)).rejects.toThrow("Bild konnte nicht hochgeladen werden.");
    expect(shell.commands("tavelo_discard_upload_token").map((c) => c.args)).toEqual([{ uploadToken: "tok-1" }]);

    await expect(client.uploadMessageImage({})).rejects.toThrow("Das ausgewählte Bild ist nicht mehr verfügbar.");
    expect(shell.commands("tavelo_upload_messenger_image")).toHaveLength(1);
  });

  it("returns an uploaded image as a media item", async () => {
    fakeShell(() => ({ success: true, media: { mediaId: "img-1", type: "image", mediaUrl: "https://x/i" } }));
    expect(await client.uploadMessageImage(STAGED)).toMatchObject({
      id: "img-1",
      kind: "image",
      media: { id: "img-1", url: "https://x/i" },
    });
  });
});

describe("incomplete answers the next request would use", () => {
  const plan = { url: "https://storage.example/put", method: "PUT", headers: {}, item: { itemId: "i1" }, asset: { assetId: "a1" } };
  const without = (field: string) => {
    const copy: Record<string, unknown> = { ...plan, item: { ...plan.item }, asset: { ...plan.asset } };
    if (field === "item.itemId") copy.item = {};
    else if (field === "asset.assetId") copy.asset = {};
    else delete copy[field];
    return copy;
  };

  it.each([
    ["a library plan without url", "library", without("url")],
    ["a library plan without method", "library", without("method")],
    ["a library plan without item.itemId", "library", without("item.itemId")],
    ["a channel-asset plan without url", "channel", without("url")],
    ["a channel-asset plan without asset.assetId", "channel", without("asset.assetId")],
  ])("%s is refused before anything is uploaded or confirmed", async (_case, kind, answer) => {
    const shell = service({
      "POST /api/mobile/library/items/upload-plan": () => answer,
      "POST /api/mobile/channels/c1/assets/upload-plan": () => answer,
      tavelo_upload_file: () => ({ objectVersionId: null }),
      tavelo_discard_upload_token: () => true,
    });
    const upload = kind === "library" ? client.uploadMedia(STAGED) : client.uploadChannelAsset("c1", STAGED);
    await expect(upload).rejects.toThrow("Der Dienst hat einen unvollständigen Upload-Plan geliefert.");
    expect(shell.commands("tavelo_upload_file")).toHaveLength(0);
    expect(shell.requests()).toHaveLength(1);
  });

  it("an approved library confirm without an item id adds no item", async () => {
    const shell = service({
      "POST /api/mobile/library/items/upload-plan": () => plan,
      tavelo_upload_file: () => ({ objectVersionId: null }),
      "POST /api/mobile/library/items/i1/confirm": () => ({ status: "approved", name: "a.png" }),
      tavelo_discard_upload_token: () => true,
    });
    await expect(client.uploadMedia(STAGED)).rejects.toThrow("Der Dienst hat eine unvollständige Antwort geliefert.");
    expect(shell.commands("tavelo_discard_upload_token")).toHaveLength(1);
  });

  it("a library item turned into a channel asset without an asset id is not posted", async () => {
    const shell = service({ "POST /api/mobile/library/items/m1/channels/c1": () => ({}) });
    await expect(client.publishPost({ channelId: "c1", body: "Neu", mediaId: "m1" })).rejects.toThrow(
      "Der Dienst hat eine unvollständige Antwort geliefert.",
    );
    expect(shell.requests().map((r) => r.path)).toEqual(["/api/mobile/library/items/m1/channels/c1"]);
  });
});

describe("library and channel changes", () => {
  const uuid = expect.stringMatching(/^[0-9a-f-]{36}$/);
  it.each([
    ["createLibraryFolder", () => client.createLibraryFolder("", "Urlaub"), "POST", "/api/mobile/library/folders", { parentFolderId: "", name: "Urlaub" }],
    ["updateLibraryFolder", () => client.updateLibraryFolder("f 1", "p1", "Neu"), "PATCH", "/api/mobile/library/folders/f%201", { parentFolderId: "p1", name: "Neu" }],
    ["deleteLibraryFolder", () => client.deleteLibraryFolder("f/1"), "DELETE", "/api/mobile/library/folders/f%2F1", undefined],
    ["updateMedia", () => client.updateMedia("i1", "", "Neu"), "PATCH", "/api/mobile/library/items/i1", { folderId: "", name: "Neu" }],
    ["shareMediaToChat", () => client.shareMediaToChat("i1", "c1", "Schau"), "POST", "/api/mobile/library/items/i1/chat", { conversationId: "c1", messageText: "Schau", clientMessageId: uuid }],
    [
      "updateChannel",
      () => client.updateChannel({ id: "c1", name: "Alt", description: "", coverAssetId: "a7" } as ChannelSummary, "Neu", "Über"),
      "PATCH",
      "/api/mobile/channels/c1",
      { name: "Neu", description: "Über", coverAssetId: "a7" },
    ],
    [
      "updateChannelCover",
      () => client.updateChannelCover({ id: "c1", name: "Alt", description: "D" } as ChannelSummary, "a9"),
      "PATCH",
      "/api/mobile/channels/c1",
      { name: "Alt", description: "D", coverAssetId: "a9" },
    ],
  ])("%s sends its path and body", async (_name, run, method, path, body) => {
    const shell = fakeShell(() => ({}));
    await run();
    expect(shell.requests()).toEqual([body === undefined ? { method, path } : { method, path, body }].map((r) => expect.objectContaining(r)));
  });

  it("syncing a profile reads the library afterwards and returns its snapshot", async () => {
    const shell = service({
      "POST /api/mobile/library/connectors/p%201/sync": () => ({}),
      "GET /api/mobile/library": () => ({ items: [{ itemId: "i1", name: "Neu", status: "ready" }], folders: [], connectors: [] }),
    });
    const snapshot = await client.syncLibrary("p 1");
    expect(snapshot.items.map((item) => item.id)).toEqual(["i1"]);
    expect(shell.requests().map((r) => `${r.method} ${r.path}`)).toEqual([
      "POST /api/mobile/library/connectors/p%201/sync",
      "GET /api/mobile/library",
    ]);
  });
});

describe("calls", () => {
  const conversation = {
    id: "c1",
    displayName: "Mia",
    counterpartId: "u7",
  } as ConversationSummary;

  it("routes a delegated profile through the delegated proxy and the rest through the mobile API", async () => {
    const shell = fakeShell(() => ({}));
    await client.updateCall("o/1", "accept", "prod_1");
    await client.updateCall("o/1", "accept");
    await client.startCall({ conversation, mode: "video", delegatedProducerId: "prod_1" });
    await client.startCall({ conversation, mode: "audio" });

    const [delegatedAction, action, delegatedStart, start] = shell.requests();
    expect(delegatedAction).toMatchObject({
      producerId: "prod_1",
      method: "POST",
      path: "/api/messenger-calls/offers/o%2F1/accept",
      body: { sourceChannel: "quessamapi", sourceSurface: "tavelo-desktop", clientReferrer: "tavelo-desktop" },
    });
    expect(action).toMatchObject({
      path: "/api/mobile/calls/offers/o%2F1/accept",
      body: { sourceChannel: "trelvanapi" },
    });
    expect(delegatedStart).toMatchObject({
      producerId: "prod_1",
      path: "/api/messenger-calls/offers",
      body: {
        producerId: "prod_1",
        producerPseudo: "prod_1",
        userId: "u7",
        userPseudo: "Mia",
        initiatorType: "producer",
      },
    });
    expect(start).toMatchObject({
      path: "/api/mobile/calls/offers",
      body: { producerId: "u7", producerPseudo: "Mia", conversationId: "c1", initiatorType: "user", mode: "audio" },
    });
  });
});

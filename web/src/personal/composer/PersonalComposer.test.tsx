import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { CommandArgs } from "../../shared/bridge";
import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { DesktopAuthProvider } from "../../shared/session/DesktopAuthProvider";
import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { PersonalConversations } from "../conversations/PersonalConversations";

configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 30_000 });

type Json = Record<string, unknown>;
type Handler = (request: { method: string; path: string; body?: Json }) => unknown;

const OUTBOX_KEY = "tavelo.desktop.outbox.v1:u1";
const conversation = (id: string) => ({ conversationId: id, counterpartDisplayName: `Person ${id}`, producerId: `p-${id}`, lastSendUtc: new Date().toISOString() });

let fake: FakeNativeBridge;
// Routes by "METHOD path" (query left off); anything unrouted reads as an empty answer.
let routes: Record<string, Handler>;

function renderChats() {
  const api = (args: CommandArgs) => {
    const request = args.request as { method: string; path: string; body?: Json };
    const route = routes[`${request.method} ${request.path.split("?")[0]}`];
    if (route) return route(request);
    if (request.method === "GET" && request.path.startsWith("/api/mobile/messenger/conversations?")) return [conversation("c1"), conversation("c2")];
    return {};
  };
  fake = installFakeBridge({
    auth_status: () => ({ authenticated: true, session: { userId: "u1", pseudo: "@ada" }, delegations: [] }),
    tavelo_api_request: api,
  });
  const tree = (
    <LocaleProvider>
      <DesktopAuthProvider>
        <PersonalConversations navigationRequest={null} onNavigationHandled={() => {}} onNavigate={() => {}} />
      </DesktopAuthProvider>
    </LocaleProvider>
  );
  return render(tree);
}

const calls = (method: string, path: string) =>
  fake
    .callsOf("tavelo_api_request")
    .map((args) => args.request as { method: string; path: string; body?: Json })
    .filter((request) => request.method === method && request.path === path);
const stored = () => JSON.parse(localStorage.getItem(OUTBOX_KEY) ?? "[]") as Json[];
const field = () => screen.getByRole("textbox", { name: "Nachricht" });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

async function write(text: string) {
  fireEvent.change(await screen.findByRole("textbox", { name: "Nachricht" }), { target: { value: text } });
  fireEvent.click(button("Nachricht senden"));
}

// The platform's microphone and recorder: every stream and recorder is kept for the test.
class FakeRecorder {
  static made: FakeRecorder[] = [];
  static isTypeSupported = (type: string) => type === "audio/webm;codecs=opus";
  state: "inactive" | "recording" = "inactive";
  timeslice = 0;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(
    readonly stream: MediaStream,
    readonly options?: { mimeType?: string },
  ) {
    FakeRecorder.made.push(this);
  }
  get mimeType() {
    return this.options?.mimeType ?? "";
  }
  start(timeslice: number) {
    this.timeslice = timeslice;
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    this.ondataavailable?.({ data: new Blob([new Uint8Array([1, 2, 3])]) });
    this.ondataavailable?.({ data: new Blob([]) });
    this.onstop?.();
  }
}

function fakeStream() {
  const track = { stopped: false, stop() {
    this.stopped = true;
  } };
  return { stream: { getTracks: () => [track] } as unknown as MediaStream, track };
}

function installMicrophone(open: () => Promise<MediaStream>) {
  const getUserMedia = vi.fn(open);
  Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: { getUserMedia } });
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  return getUserMedia;
}

beforeEach(() => {
  localStorage.clear();
  FakeRecorder.made = [];
  routes = {};
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("sending from the personal composer", () => {
  it("merges an answer that arrives after a switch into its own conversation only", async () => {
    const reply = deferred<Json>();
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = () => reply.promise;
    renderChats();
    await write("Hallo c1");
    fireEvent.click(await screen.findByText("Person c2"));
    await waitFor(() => expect(screen.getByRole("heading", { name: "Person c2" })).toBeTruthy());
    await act(async () => reply.resolve({ success: true, messageId: "m-sent" }));
    await waitFor(() => expect(stored()).toEqual([]));
    expect(document.querySelector('[data-message-id="m-sent"]')).toBeNull();
    expect(screen.queryByText("Hallo c1")).toBeNull();
  });

  it("removes a message the service accepted after the chat view went away, so it never comes back as failed", async () => {
    const reply = deferred<Json>();
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = () => reply.promise;
    const view = renderChats();
    await write("Bis gleich");
    await waitFor(() => expect(stored()).toMatchObject([{ body: "Bis gleich", status: "sending" }]));
    view.unmount();
    await act(async () => reply.resolve({ success: true, messageId: "m-late" }));
    expect(stored()).toEqual([]);

    renderChats();
    await screen.findByRole("heading", { name: "Person c1" });
    expect(screen.queryByText("Senden fehlgeschlagen")).toBeNull();
    expect(screen.queryByText("Bis gleich")).toBeNull();
  });

  it("keeps a message still on its way as sending when the view comes back, and offers no second send of it", async () => {
    const reply = deferred<Json>();
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = () => reply.promise;
    const view = renderChats();
    await write("Unterwegs");
    // Shown as sending once it is stored.
    expect(await screen.findByText("Wird gesendet …")).toBeTruthy();
    view.unmount();
    renderChats();
    expect(await screen.findByText("Unterwegs")).toBeTruthy();
    expect(screen.getByText("Wird gesendet …")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Wiederholen: / })).toBeNull();
    await act(async () => reply.reject("Dienst nicht erreichbar."));
    expect(await screen.findByRole("button", { name: /^Wiederholen: / })).toBeTruthy();
    // The view that came back sent nothing of its own.
    expect(calls("POST", "/api/mobile/messenger/conversations/c1/messages")).toEqual([]);
  });
});

describe("a failed message row", () => {
  it.each([
    ["the transport's words become a plain no-connection text", "error sending request: Failed to connect to 127.0.0.1 port 47443: Couldn't connect to server", "Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen. Die Nachricht bleibt zum Wiederholen gespeichert."],
    ["a proxy that asks for a sign-in is named", "error sending request: CONNECT tunnel failed, response 407", "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen. Die Nachricht bleibt zum Wiederholen gespeichert."],
    ["the service's own text stays", "Der Empfänger hat dich blockiert.", "Der Empfänger hat dich blockiert."],
  ])("%s", async (_case, failure, shown) => {
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = () => {
      throw failure;
    };
    renderChats();
    await write("Hallo");
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(document.querySelector(".message-retry-row")?.textContent).not.toContain("Couldn't connect");
    // The stored entry keeps the failure as it came, for the log.
    expect(stored()).toMatchObject([{ status: "failed", error: failure }]);
  });
});

describe("a failed send beside the composer", () => {
  it.each([
    { locale: "de", shown: "Nachricht konnte nicht gesendet werden. Sie bleibt zum Wiederholen gespeichert." },
    { locale: "en", shown: "The message could not be sent. It is kept so you can retry." },
  ])("says so in the interface's language ($locale)", async ({ locale, shown }) => {
    localStorage.setItem(LOCALE_KEY, locale);
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = () => {
      throw "Der Empfänger hat dich blockiert.";
    };
    renderChats();
    const name = locale === "en" ? "Message" : "Nachricht";
    fireEvent.change(await screen.findByRole("textbox", { name }), { target: { value: "Hallo" } });
    fireEvent.click(button(locale === "en" ? "Send message" : "Nachricht senden"));
    await waitFor(() => expect(document.querySelector(".composer__failure")?.textContent).toBe(shown));
  });
});

describe("a send as screen readers hear it", () => {
  it.each([
    ["sent", () => ({ messageId: "m1", conversationId: "c1", messageText: "Hallo", sendTimestampUtc: new Date().toISOString() }), "Nachricht gesendet."],
    ["failed", () => {
      throw "Der Empfänger hat dich blockiert.";
    }, "Nachricht konnte nicht gesendet werden. Sie bleibt zum Wiederholen gespeichert."],
  ])("is announced once %s", async (_case, reply, spoken) => {
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = reply;
    renderChats();
    const announced: string[] = [];
    window.__TAVELO__!.announce = (text) => announced.push(text);
    await write("Hallo");
    await waitFor(() => expect(announced).toEqual([spoken]));
  });
});

describe("voice memos", () => {
  const memoRoutes = (created: string[]) => {
    routes["POST /api/mobile/messenger/memos"] = (request) => {
      created.push(String(request.body?.durationSeconds));
      return { success: true, memoId: `memo-${created.length}` };
    };
  };

  it("opens the microphone once for a double click, and the view going away releases it", async () => {
    const opening = deferred<MediaStream>();
    const getUserMedia = installMicrophone(() => opening.promise);
    const view = renderChats();
    const record = await screen.findByRole("button", { name: "Sprachmemo aufnehmen" });
    fireEvent.click(record);
    fireEvent.click(record);
    const { stream, track } = fakeStream();
    await act(async () => opening.resolve(stream));
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(FakeRecorder.made).toHaveLength(1);
    view.unmount();
    expect(track.stopped).toBe(true);
    expect(FakeRecorder.made[0].state).toBe("inactive");
    expect(calls("POST", "/api/mobile/messenger/memos")).toEqual([]);
  });

  it("releases a microphone that opens only after the view went away, and records nothing", async () => {
    const opening = deferred<MediaStream>();
    installMicrophone(() => opening.promise);
    const view = renderChats();
    fireEvent.click(await screen.findByRole("button", { name: "Sprachmemo aufnehmen" }));
    view.unmount();
    const { stream, track } = fakeStream();
    await act(async () => opening.resolve(stream));
    expect(track.stopped).toBe(true);
    expect(FakeRecorder.made).toHaveLength(0);
  });

  it("deletes a memo whose creation answers after the view went away, and uploads no audio for it", async () => {
    installMicrophone(async () => fakeStream().stream);
    const created = deferred<Json>();
    routes["POST /api/mobile/messenger/memos"] = () => created.promise;
    const view = renderChats();
    fake.handlers.tavelo_upload_memo_content = () => ({ success: true, memoId: "memo-1", media: { mediaId: "memo-1", type: "memo" } });
    fireEvent.click(await screen.findByRole("button", { name: "Sprachmemo aufnehmen" }));
    await waitFor(() => expect(FakeRecorder.made[0]?.state).toBe("recording"));
    fireEvent.click(button("Aufnahme beenden"));
    await waitFor(() => expect(calls("POST", "/api/mobile/messenger/memos")).toHaveLength(1));
    view.unmount();
    await act(async () => created.resolve({ success: true, memoId: "memo-1" }));
    await waitFor(() => expect(calls("DELETE", "/api/mobile/messenger/memos/memo-1")).toHaveLength(1));
    expect(fake.callsOf("tavelo_upload_memo_content")).toEqual([]);
  });

  it("records in 250 ms slices with the first supported type and uploads the memo with its duration", async () => {
    const { stream, track } = fakeStream();
    installMicrophone(async () => stream);
    const created: string[] = [];
    memoRoutes(created);
    renderChats();
    fake.handlers.tavelo_upload_memo_content = (args) => ({
      success: true,
      memoId: (args.request as Json).memoId,
      media: { mediaId: "memo-1", type: "memo", title: "" },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Sprachmemo aufnehmen" }));
    await waitFor(() => expect(FakeRecorder.made[0]?.state).toBe("recording"));
    expect(FakeRecorder.made[0]).toMatchObject({ timeslice: 250, mimeType: "audio/webm;codecs=opus" });
    fireEvent.click(button("Aufnahme beenden"));
    expect(track.stopped).toBe(true);
    await waitFor(() => expect(document.querySelectorAll('.composer-attachment[data-kind="memo"]')).toHaveLength(1));
    expect(created).toEqual(["1"]);
    const upload = fake.callsOf("tavelo_upload_memo_content")[0].request as Json;
    expect(upload).toMatchObject({ memoId: "memo-1", contentType: "audio/webm", dataBase64: "AQID" });
    expect(String(upload.fileName)).toMatch(/^tavelo-memo-\d+\.webm$/);
    expect(screen.getByText("1 Sekunden")).toBeTruthy();
  });

  it("counts a memo's own seconds while the wall clock steps an hour ahead", async () => {
    const { stream } = fakeStream();
    installMicrophone(async () => stream);
    const created: string[] = [];
    memoRoutes(created);
    renderChats();
    fake.handlers.tavelo_upload_memo_content = (args) => ({ success: true, memoId: (args.request as Json).memoId, media: { mediaId: "memo-1", type: "memo" } });
    fireEvent.click(await screen.findByRole("button", { name: "Sprachmemo aufnehmen" }));
    await waitFor(() => expect(FakeRecorder.made[0]?.state).toBe("recording"));
    const wall = Date.now.bind(Date);
    vi.spyOn(Date, "now").mockImplementation(() => wall() + 60 * 60_000);
    fireEvent.click(button("Aufnahme beenden"));
    await waitFor(() => expect(created).toHaveLength(1));
    expect(created).toEqual(["1"]);
  });

  it.each([
    ["Sprachmemo konnte nicht hochgeladen werden.", "Sprachmemo konnte nicht hochgeladen werden."],
    [
      "error sending request: Failed to connect to 127.0.0.1 port 8890 after 0 ms: Couldn't connect to server",
      "Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen.",
    ],
  ])("deletes a created memo whose upload failed and shows the failure (%s as %s) until a memo goes up", async (raw, shown) => {
    installMicrophone(async () => fakeStream().stream);
    memoRoutes([]);
    renderChats();
    fake.handlers.tavelo_upload_memo_content = () => {
      throw raw;
    };
    fireEvent.click(await screen.findByRole("button", { name: "Sprachmemo aufnehmen" }));
    await waitFor(() => expect(FakeRecorder.made[0]?.state).toBe("recording"));
    fireEvent.click(button("Aufnahme beenden"));
    await waitFor(() => expect(calls("DELETE", "/api/mobile/messenger/memos/memo-1")).toHaveLength(1));
    fireEvent.click(button("Informationen einblenden"));
    expect(await screen.findAllByText(shown)).toHaveLength(2);
    expect(document.querySelectorAll(".composer-attachment")).toHaveLength(0);

    fake.handlers.tavelo_upload_memo_content = (args) => ({ success: true, memoId: (args.request as Json).memoId, media: { mediaId: "memo-2", type: "memo" } });
    fireEvent.click(button("Sprachmemo aufnehmen"));
    await waitFor(() => expect(FakeRecorder.made[1]?.state).toBe("recording"));
    fireEvent.click(button("Aufnahme beenden"));
    await waitFor(() => expect(document.querySelectorAll(".composer-attachment")).toHaveLength(1));
    expect(screen.queryAllByText(shown)).toHaveLength(0);
  });

  it.each([
    { engine: new DOMException("Requested device not found", "NotFoundError"), shown: "Kein Mikrofon gefunden. Schließe ein Mikrofon an und versuche es erneut." },
    { engine: new DOMException("Permission denied", "NotAllowedError"), shown: "Der Zugriff auf das Mikrofon wurde verweigert." },
    { engine: new Error("Something else"), shown: "Das Mikrofon konnte nicht verwendet werden." },
  ])("says beside the composer, in its own words, when the microphone fails with '$engine.message'", async ({ engine, shown }) => {
    installMicrophone(() => Promise.reject(engine));
    renderChats();
    fireEvent.click(await screen.findByRole("button", { name: "Sprachmemo aufnehmen" }));
    await waitFor(() => expect(document.querySelector(".composer__failure")?.textContent).toBe(shown));
    expect(document.body.textContent).not.toContain(engine.message);
    expect(FakeRecorder.made).toHaveLength(0);
  });

  it("refuses a memo where the conversation has no producer", async () => {
    const getUserMedia = installMicrophone(async () => fakeStream().stream);
    routes["GET /api/mobile/messenger/conversations"] = () => [{ ...conversation("c1"), producerId: "" }];
    renderChats();
    fireEvent.click(await screen.findByRole("button", { name: "Sprachmemo aufnehmen" }));
    fireEvent.click(button("Informationen einblenden"));
    expect(await screen.findAllByText("Für diese Unterhaltung kann keine Sprachmemo aufgenommen werden.")).toHaveLength(2);
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it("keeps the last place for a running recording: a picked fourth file is refused, and the memo becomes the fourth", async () => {
    installMicrophone(async () => fakeStream().stream);
    memoRoutes([]);
    let picked = 0;
    renderChats();
    fake.handlers.tavelo_pick_media_file = () => ({ uploadToken: `t${(picked += 1)}`, fileName: "a.png", contentType: "image/png", sizeBytes: 3, sha256: "x" });
    fake.handlers.tavelo_upload_messenger_image = (args) => ({ success: true, media: { mediaId: `img-${(args.request as Json).uploadToken}`, type: "image" } });
    fake.handlers.tavelo_upload_memo_content = () => ({ success: true, memoId: "memo-1", media: { mediaId: "memo-1", type: "memo" } });
    const attach = await screen.findByRole("button", { name: "Bild oder Video anhängen" });
    for (let i = 1; i <= 3; i += 1) {
      fireEvent.click(attach);
      await waitFor(() => expect(document.querySelectorAll(".composer-attachment")).toHaveLength(i));
    }
    fireEvent.click(button("Sprachmemo aufnehmen"));
    await waitFor(() => expect(FakeRecorder.made[0]?.state).toBe("recording"));
    fireEvent.click(attach);
    fireEvent.click(button("Informationen einblenden"));
    expect(await screen.findAllByText("Eine Nachricht kann höchstens 4 Anhänge haben.")).toHaveLength(2);
    expect(picked).toBe(3);
    fireEvent.click(button("Aufnahme beenden"));
    await waitFor(() => expect(document.querySelectorAll('.composer-attachment[data-kind="memo"]')).toHaveLength(1));
    expect(document.querySelectorAll(".composer-attachment")).toHaveLength(4);
    expect(calls("DELETE", "/api/mobile/messenger/memos/memo-1")).toEqual([]);
  });
});

describe("pasted media", () => {
  it("uploads the first four of six pasted images, one after another", async () => {
    renderChats();
    const uploaded: string[] = [];
    let staged = 0;
    fake.handlers.tavelo_stage_clipboard_file = (args) => ({
      uploadToken: `paste-${(staged += 1)}`,
      fileName: (args.request as Json).fileName,
      contentType: "image/png",
      sizeBytes: 3,
      sha256: "x",
    });
    fake.handlers.tavelo_upload_messenger_image = (args) => {
      uploaded.push(String((args.request as Json).uploadToken));
      return { success: true, media: { mediaId: `img-${uploaded.length}`, type: "image" } };
    };
    const files = Array.from({ length: 6 }, (_, i) => new File([new Uint8Array([i + 1])], `p${i}.png`, { type: "image/png" }));
    const items = files.map((file) => ({ kind: "file", getAsFile: () => file }));
    fireEvent.paste(await screen.findByRole("textbox", { name: "Nachricht" }), { clipboardData: { items, files, types: ["Files"] } });
    await waitFor(() => expect(document.querySelectorAll(".composer-attachment")).toHaveLength(4));
    expect(uploaded).toEqual(["paste-1", "paste-2", "paste-3", "paste-4"]);
    expect(screen.getByText("2 von 6 eingefügten Medien nicht übernommen. Eine Nachricht kann höchstens 4 Anhänge haben.")).toBeTruthy();
    expect(field()).toBeTruthy();
  });

  it("names pasted files it does not take, takes nothing of them, and says so only under its own conversation", async () => {
    renderChats();
    const files = [new File(["text"], "notiz.txt", { type: "text/plain" }), new File(["%PDF"], "plan.pdf", { type: "application/pdf" })];
    const items = files.map((file) => ({ kind: "file", getAsFile: () => file }));
    fireEvent.paste(await screen.findByRole("textbox", { name: "Nachricht" }), { clipboardData: { items, files, types: ["Files"] } });
    const note = "Nicht übernommen (nur Bilder und Videos): notiz.txt, plan.pdf.";
    expect(await screen.findByText(note)).toBeTruthy();
    expect(document.querySelectorAll(".composer-attachment")).toHaveLength(0);
    fireEvent.click(screen.getByText("Person c2"));
    await waitFor(() => expect(screen.getByRole("heading", { name: "Person c2" })).toBeTruthy());
    expect(screen.queryByText(note)).toBeNull();
  });

  it("says so when pasted text does not fit the 8000 characters, and counts near the limit", async () => {
    renderChats();
    const box = (await screen.findByRole("textbox", { name: "Nachricht" })) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: "a".repeat(7_990) } });
    expect(screen.getByText("7990 / 8000")).toBeTruthy();
    box.setSelectionRange(7_990, 7_990);
    fireEvent.paste(box, { clipboardData: { items: [], files: [], types: ["text/plain"], getData: () => "b".repeat(20) } });
    expect(screen.getByRole("alert").textContent).toBe("Eine Nachricht hat höchstens 8000 Zeichen; der Rest wurde nicht übernommen.");
  });

  const NOTICE = "Eine Nachricht hat höchstens 8000 Zeichen; der Rest wurde nicht übernommen.";
  const paste = (box: HTMLTextAreaElement, text: string) =>
    fireEvent.paste(box, { clipboardData: { items: [], files: [], types: ["text/plain"], getData: () => text } });

  it("cuts a long paste at a whole character, sends exactly what the field shows, and drops the notice with that text", async () => {
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = () => ({ success: true, messageId: "m-long" });
    renderChats();
    const box = (await screen.findByRole("textbox", { name: "Nachricht" })) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: "x" } });
    box.setSelectionRange(1, 1);
    // The 8000th unit is the letter before its accent: the letter stays out whole, and so does what follows.
    paste(box, `${"ä".repeat(7_998)}o\u0308😀 und mehr`);
    expect(box.value).toBe(`x${"ä".repeat(7_998)}`);
    expect(screen.getByText(NOTICE)).toBeTruthy();

    fireEvent.click(button("Nachricht senden"));
    await waitFor(() => expect(calls("POST", "/api/mobile/messenger/conversations/c1/messages")).toHaveLength(1));
    expect(calls("POST", "/api/mobile/messenger/conversations/c1/messages")[0].body?.messageText).toBe(`x${"ä".repeat(7_998)}`);
    await waitFor(() => expect(box.value).toBe(""));
    expect(screen.queryByText(NOTICE)).toBeNull();

    // A later send of a short text brings nothing back; a cut and then an edit drops it too.
    await write("kurz");
    await waitFor(() => expect(calls("POST", "/api/mobile/messenger/conversations/c1/messages")).toHaveLength(2));
    expect(screen.queryByText(NOTICE)).toBeNull();
    await waitFor(() => expect(box.value).toBe(""));
    paste(box, "b".repeat(8_005));
    expect(box.value).toHaveLength(8_000);
    expect(screen.getByText(NOTICE)).toBeTruthy();
    fireEvent.change(box, { target: { value: "b".repeat(7_999) } });
    expect(screen.queryByText(NOTICE)).toBeNull();
  });
});

describe("video attachments", () => {
  it("uploads a picked video into the media library, sends it as a library item, and deletes the item when removed", async () => {
    routes["POST /api/mobile/library/items/upload-plan"] = () => ({ item: { itemId: "lib-1" }, url: "https://media.fenro-cdn.net/upload/lib-1", method: "PUT", headers: {} });
    routes["POST /api/mobile/library/items/lib-1/confirm"] = () => ({ itemId: "lib-1", name: "clip.mp4", status: "approved", mediaType: "video", mediaUrl: "https://cdn.tavelo.app/clip.mp4", thumbnailUrl: "https://cdn.tavelo.app/clip.jpg" });
    routes["POST /api/mobile/messenger/conversations/c1/messages"] = () => ({ success: true, messageId: "m-video" });
    renderChats();
    fake.handlers.tavelo_pick_media_file = () => ({ uploadToken: "v1", fileName: "clip.mp4", contentType: "video/mp4", sizeBytes: 2048, sha256: "x" });
    fake.handlers.tavelo_upload_file = () => ({ objectVersionId: null });
    fireEvent.click(await screen.findByRole("button", { name: "Bild oder Video anhängen" }));
    await waitFor(() => expect(document.querySelectorAll('.composer-attachment[data-kind="video"]')).toHaveLength(1));
    expect(document.querySelector(".composer-attachment__title")?.textContent).toBe("clip.mp4");

    fireEvent.click(button("Nachricht senden"));
    await waitFor(() => expect(calls("POST", "/api/mobile/messenger/conversations/c1/messages")).toHaveLength(1));
    expect(calls("POST", "/api/mobile/messenger/conversations/c1/messages")[0].body).toMatchObject({ libraryItemIds: ["lib-1"], imageIds: [], memoIds: [] });

    fireEvent.click(button("Bild oder Video anhängen"));
    await waitFor(() => expect(document.querySelectorAll('.composer-attachment[data-kind="video"]')).toHaveLength(1));
    fireEvent.click(button("Anhang entfernen"));
    await waitFor(() => expect(calls("DELETE", "/api/mobile/library/items/lib-1")).toHaveLength(1));
    expect(document.querySelectorAll(".composer-attachment")).toHaveLength(0);
  });
});

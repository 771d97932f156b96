import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { DesktopAuthProvider } from "../../shared/session/DesktopAuthProvider";
import { apiRoutes, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { CommandHandler, FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { PersonalChannels } from "./PersonalChannels";

const M = "/api/mobile";

function channelRecord(id: string, overrides: Record<string, unknown> = {}) {
  return {
    channelId: id,
    name: `Kanal ${id}`,
    description: `Über ${id}`,
    coverImageUrl: "",
    viewerCount: 3,
    isOwner: true,
    ownerUserId: "u1",
    coverAssetId: "",
    ...overrides,
  };
}

function delegation(producerId: string, timeline: boolean, telegram: boolean) {
  return {
    producerId,
    producerPseudo: `@${producerId}`,
    delegationEnabled: true,
    status: "active",
    permissions: { canPublishTimeline: timeline, canPublishTelegramVip: telegram },
  };
}

function staged(fileName: string, contentType: string) {
  return { uploadToken: `tok-${fileName}`, fileName, contentType, sizeBytes: 10, sha256: "ab".repeat(32) };
}

interface Setup {
  channels?: Record<string, unknown>[];
  shared?: Record<string, unknown>[];
  delegations?: unknown[];
  library?: Record<string, unknown>[];
  routes?: Record<string, CommandHandler>;
  commands?: Record<string, CommandHandler>;
  // Final review answer per staged file name.
  review?: (fileName: string) => Record<string, unknown>;
}

let fake: FakeNativeBridge;

function renderChannels(setup: Setup = {}) {
  let planned = 0;
  const planFiles = new Map<string, string>();
  const review = setup.review ?? (() => ({ status: "approved" }));
  fake = installFakeBridge({
    auth_status: () => ({
      authenticated: true,
      session: { userId: "u1" },
      delegations: setup.delegations ?? [],
    }),
    tavelo_upload_file: () => ({ objectVersionId: null }),
    tavelo_api_request: (args) => {
      const request = args.request as { method: string; path: string; body?: Record<string, unknown> };
      const plan = request.path.match(/^\/api\/mobile\/channels\/([^/]+)\/assets\/upload-plan$/);
      if (plan && request.method === "POST") {
        planned += 1;
        const assetId = `asset-${planned}`;
        planFiles.set(assetId, String(request.body?.fileName));
        return { url: "https://storage.test/put", method: "PUT", headers: {}, asset: { assetId } };
      }
      const confirm = request.path.match(/\/assets\/([^/]+)\/confirm$/);
      if (confirm && request.method === "POST") {
        const fileName = planFiles.get(confirm[1]) ?? "";
        return { assetId: confirm[1], fileName, mediaUrl: `https://media.test/${fileName}`, ...review(fileName) };
      }
      return apiRoutes({
        [`GET ${M}/channels`]: () => ({
          ownedChannels: setup.channels ?? [channelRecord("c1"), channelRecord("c2")],
          sharedChannels: setup.shared ?? [],
        }),
        [`GET ${M}/library`]: () => ({ items: setup.library ?? [] }),
        [`GET ${M}/channels/u1/c1/posts`]: () => ({ posts: [] }),
        [`GET ${M}/channels/u1/c2/posts`]: () => ({ posts: [] }),
        ...setup.routes,
      })(args);
    },
    ...setup.commands,
  });
  render(
    <DesktopAuthProvider>
      <PersonalChannels />
    </DesktopAuthProvider>,
  );
}

function apiCalls(method: string, pattern: string | RegExp) {
  return fake
    .callsOf("tavelo_api_request")
    .map((args) => args.request as { method: string; path: string; body?: Record<string, unknown> })
    .filter(
      (request) =>
        request.method === method &&
        (typeof pattern === "string" ? request.path === pattern : pattern.test(request.path)),
    );
}

const plans = () => apiCalls("POST", /upload-plan$/).length;
const button = (name: string | RegExp) => screen.getByRole<HTMLButtonElement>("button", { name });
const notice = () => screen.getByRole("status");
const destinationLabels = () =>
  Array.from(document.querySelectorAll(".destination-toggle")).map((toggle) => toggle.textContent);

async function loaded(name = "Kanal c1") {
  await screen.findByRole("heading", { level: 1, name });
}

// Picks the files and waits for the batch's summary.
async function pickFiles(files: ReturnType<typeof staged>[], summary: string) {
  fake.handlers.tavelo_pick_media_files = () => files;
  fireEvent.click(button("Dateien auswählen"));
  await waitFor(() => expect(notice().textContent).toBe(summary));
}

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("loading", () => {
  it("selects the first channel and shows its posts with a delivery state per available destination", async () => {
    renderChannels({
      delegations: [delegation("p1", true, false)],
      shared: [channelRecord("s1", { isOwner: false, name: "Geteilt s1" })],
      routes: {
        [`GET ${M}/channels/u1/c1/posts`]: () => ({
          posts: [
            {
              postId: "post-1",
              channelId: "c1",
              text: "Hallo Welt",
              createdAtUtc: "2026-01-01T10:00:00Z",
              status: "published",
              deliveries: [{ target: "klad-timeline", status: "queued" }],
            },
          ],
        }),
      },
    });
    await loaded();
    const rows = document.querySelectorAll(".channel-row");
    expect(Array.from(rows).map((row) => row.getAttribute("data-selected"))).toEqual(["true", "false", "false"]);
    expect(rows[2].querySelector(".channel-dot")).toBeNull();

    const post = await screen.findByText("Hallo Welt");
    const states = Array.from(post.closest(".post-row")!.querySelectorAll(".delivery-state"));
    expect(states.map((state) => [state.textContent, state.getAttribute("data-state")])).toEqual([
      ["Tavelo ChannelVeröffentlicht", "Veröffentlicht"],
      ["TimelineGeplant", "Geplant"],
    ]);
  });

  it("shows a failed start load as the notice on the empty screen", async () => {
    renderChannels({ routes: { [`GET ${M}/library`]: () => Promise.reject("Bibliothek nicht erreichbar.") } });
    expect(await screen.findByText("Bibliothek nicht erreichbar.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Noch keine Channels" })).toBeTruthy();
  });

  it("names a transport failure's cause, and a later read that gets through takes it down", async () => {
    const raw = "error sending request: CONNECT tunnel failed, response 407";
    renderChannels({ routes: { [`GET ${M}/channels/u1/c1/posts`]: () => Promise.reject(raw) } });
    await loaded();
    const sentence = "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen.";
    expect(await screen.findByText(sentence)).toBeTruthy();
    expect(document.body.textContent).not.toContain("CONNECT tunnel");

    fireEvent.click(document.querySelectorAll<HTMLElement>(".channel-row")[1]);
    await loaded("Kanal c2");
    await waitFor(() => expect(screen.queryByText(sentence)).toBeNull());
  });

  it("reports dictation as unavailable where the platform has no speech recognition", async () => {
    renderChannels();
    await loaded();
    expect(button(/Diktat nicht verfügbar/).disabled).toBe(true);
  });
});

describe("publishing targets", () => {
  it("offers only the Tavelo channel without a publishing profile, and saving it disconnects publishing", async () => {
    renderChannels({ routes: { [`DELETE ${M}/channels/c1/publishing`]: () => ({}) } });
    await loaded();
    expect(destinationLabels()).toEqual(["Tavelo Channel"]);
    fireEvent.click(button("Ziele speichern"));
    await waitFor(() => expect(notice().textContent).toBe("Veröffentlichungsziele wurden gespeichert."));
    expect(apiCalls("DELETE", `${M}/channels/c1/publishing`)).toHaveLength(1);
  });

  it("asks for a messaging profile when a saved target remains but no profile can publish", async () => {
    renderChannels({ channels: [channelRecord("c1", { publishing: { kladTimelineEnabled: true } })] });
    await loaded();
    fireEvent.click(button("Ziele speichern"));
    await waitFor(() => expect(notice().textContent).toBe("Bitte wähle ein Nachrichtenprofil."));
    expect(apiCalls("PUT", /publishing$/)).toHaveLength(0);
    expect(apiCalls("DELETE", /publishing$/)).toHaveLength(0);
  });

  it("takes the channel's profile and targets and saves the chosen ones through that profile", async () => {
    renderChannels({
      delegations: [delegation("p1", true, false), delegation("p2", true, true)],
      channels: [channelRecord("c1", { publishing: { producerId: "p2", telegramVipEnabled: true } })],
      routes: { [`PUT ${M}/channels/c1/publishing`]: () => ({}) },
    });
    await loaded();
    await waitFor(() => expect(destinationLabels()).toEqual(["Tavelo Channel", "Timeline", "VIP-Channel"]));
    expect(screen.getByRole<HTMLSelectElement>("combobox", { name: "Nachrichtenprofil" }).value).toBe("p2");
    const active = () =>
      Array.from(document.querySelectorAll('.destination-toggle[data-active="true"]')).map((t) => t.textContent);
    expect(active()).toEqual(["Tavelo Channel", "VIP-Channel"]);

    fireEvent.click(button("Timeline"));
    fireEvent.click(button("Ziele speichern"));
    await waitFor(() => expect(notice().textContent).toBe("Veröffentlichungsziele wurden gespeichert."));
    expect(apiCalls("PUT", `${M}/channels/c1/publishing`)[0].body).toEqual({
      producerId: "p2",
      kladTimelineEnabled: true,
      telegramVipEnabled: true,
    });

    // A profile without the Telegram right drops the VIP channel from the choice.
    fireEvent.change(screen.getByRole("combobox", { name: "Nachrichtenprofil" }), { target: { value: "p1" } });
    await waitFor(() => expect(destinationLabels()).toEqual(["Tavelo Channel", "Timeline"]));
    expect(active()).toEqual(["Tavelo Channel", "Timeline"]);
  });

  it("disables the destination toggles and hides saving for a shared channel", async () => {
    renderChannels({
      delegations: [delegation("p1", true, true)],
      channels: [],
      shared: [channelRecord("s1", { isOwner: false, ownerUserId: "u9" })],
      routes: { [`GET ${M}/channels/u9/s1/posts`]: () => ({ posts: [] }) },
    });
    await loaded("Kanal s1");
    expect(button("Timeline").disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Ziele speichern" })).toBeNull();
    expect(button("Dateien auswählen").disabled).toBe(true);
  });
});

describe("publishing a post", () => {
  const libraryItem = { itemId: "m1", name: "Bild.png", thumbnailUrl: "https://media.test/thumb.png", sizeBytes: 2048 };

  it("publishes a library item without text as a post with empty text and shows it first", async () => {
    renderChannels({
      library: [libraryItem],
      routes: {
        [`POST ${M}/library/items/m1/channels/c1`]: () => ({ assetId: "lib-asset" }),
        [`POST ${M}/channels/c1/posts`]: () => ({ postId: "new", channelId: "c1", text: "", status: "published" }),
      },
    });
    await loaded();
    expect(button("Jetzt veröffentlichen").disabled).toBe(true);
    fireEvent.click(button("Medien hinzufügen"));
    expect(screen.getByText("Bild.png")).toBeTruthy();
    fireEvent.click(button("Jetzt veröffentlichen"));

    await waitFor(() => expect(notice().textContent).toBe("Beitrag wurde veröffentlicht."));
    const body = apiCalls("POST", `${M}/channels/c1/posts`)[0].body!;
    expect(body.text).toBe("");
    expect(body.assetIds).toEqual(["lib-asset"]);
    expect(body).not.toHaveProperty("destinations");
    expect(document.querySelector<HTMLImageElement>(".post-row__media")?.src).toBe("https://media.test/thumb.png");
    expect(screen.getByRole("button", { name: "Medien hinzufügen" })).toBeTruthy();
  });

  it("keeps the draft and shows the failure when publishing fails", async () => {
    renderChannels({ routes: { [`POST ${M}/channels/c1/posts`]: () => Promise.reject("Beitrag abgelehnt.") } });
    await loaded();
    const textarea = screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Beitragstext" });
    fireEvent.change(textarea, { target: { value: "  Neuigkeiten  " } });
    fireEvent.click(button("Jetzt veröffentlichen"));
    await waitFor(() => expect(notice().textContent).toBe("Beitrag abgelehnt."));
    expect(apiCalls("POST", `${M}/channels/c1/posts`)[0].body?.text).toBe("Neuigkeiten");
    expect(textarea.value).toBe("  Neuigkeiten  ");
    expect(button("Jetzt veröffentlichen").disabled).toBe(false);
  });

  it("keeps text typed while the post publishes and stops a running dictation, which would bring the published text back", async () => {
    class Recognizer {
      static running: Recognizer | null = null;
      lang = "";
      continuous = false;
      interimResults = false;
      onresult: ((event: { results: { transcript: string }[][] }) => void) | null = null;
      onerror: ((event: unknown) => void) | null = null;
      onend: (() => void) | null = null;
      start() {
        Recognizer.running = this;
      }
      stop() {
        if (Recognizer.running === this) Recognizer.running = null;
      }
    }
    vi.stubGlobal("SpeechRecognition", Recognizer);
    let publish = (_value: unknown) => {};
    renderChannels({
      routes: {
        [`POST ${M}/channels/c1/posts`]: (body) =>
          new Promise((resolve) => (publish = () => resolve({ postId: "p", channelId: "c1", text: body.text }))),
      },
    });
    await loaded();
    const textarea = screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Beitragstext" });
    fireEvent.change(textarea, { target: { value: "Erster Teil" } });
    fireEvent.click(button("Diktat"));
    const heard = Recognizer.running!;
    fireEvent.click(button("Jetzt veröffentlichen"));
    expect(Recognizer.running).toBeNull();
    fireEvent.change(textarea, { target: { value: "Erster Teil und noch mehr" } });
    publish(null);
    await waitFor(() => expect(notice().textContent).toBe("Beitrag wurde veröffentlicht."));
    expect(apiCalls("POST", `${M}/channels/c1/posts`)[0].body?.text).toBe("Erster Teil");
    expect(textarea.value).toBe("und noch mehr");
    // A late result of the stopped recognizer changes nothing.
    heard.onresult?.({ results: [[{ transcript: "gesprochen" }]] });
    expect(textarea.value).toBe("und noch mehr");
  });

  it("keeps the post text to 4000 characters", async () => {
    renderChannels();
    await loaded();
    const textarea = screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Beitragstext" });
    fireEvent.change(textarea, { target: { value: "x".repeat(4100) } });
    expect(textarea.value).toHaveLength(4000);
    expect(screen.getByText("4000 / 4000")).toBeTruthy();
  });
});

describe("choosing files", () => {
  const files = (count: number, prefix = "f") =>
    Array.from({ length: count }, (_, i) => staged(`${prefix}${i + 1}.jpg`, "image/jpeg"));

  it("reviews each file, notes failures by name and quotes at most two of them", async () => {
    renderChannels({
      review: (fileName) =>
        fileName === "nein.png" ? { status: "REJECTED", moderationMessage: "Unzulässiger Inhalt." } : { status: "approved" },
    });
    await loaded();
    await pickFiles(
      [
        staged("a.gif", "image/gif"),
        staged("gut.MOV", "VIDEO/QUICKTIME"),
        staged("nein.png", "image/png"),
        staged("b.webp", "image/webp"),
      ],
      "1 Medien bereit, 3 fehlgeschlagen. a.gif: Für Channels sind JPEG, PNG, MP4 und MOV erlaubt. · nein.png: Unzulässiger Inhalt.",
    );
    expect(plans()).toBe(2);
    expect(document.querySelectorAll(".draft-asset")).toHaveLength(1);
    expect(screen.getByText("gut.MOV")).toBeTruthy();
  });

  it("uploads only as many files as places are free", async () => {
    renderChannels({ library: [{ itemId: "m1", name: "Bild.png" }] });
    await loaded();
    await pickFiles(files(8), "8 Medien wurden geprüft und sind bereit.");
    await pickFiles(files(5, "g"), "2 Medien wurden geprüft und sind bereit.");
    expect(plans()).toBe(10);
    expect(apiCalls("POST", /upload-plan$/).map((call) => call.body?.fileName).slice(8)).toEqual(["g1.jpg", "g2.jpg"]);
    expect(document.querySelectorAll(".draft-asset")).toHaveLength(10);
    expect(button("Dateien auswählen").disabled).toBe(true);

    // Nine assets and a library item leave no place.
    fireEvent.click(button("g2.jpg entfernen"));
    fireEvent.click(button("Medien hinzufügen"));
    await pickFiles(files(3, "h"), "0 Medien wurden geprüft und sind bereit.");
    expect(plans()).toBe(10);
    expect(document.querySelectorAll(".draft-asset")).toHaveLength(9);
  });

  it("drops the draft's assets when another channel is shown, also those of a batch that ends after the switch", async () => {
    renderChannels({
      routes: { [`POST ${M}/channels/c1/posts`]: (body) => ({ postId: "p", channelId: "c1", text: body.text }) },
    });
    const row = (index: number) => document.querySelectorAll<HTMLElement>(".channel-row")[index];
    await loaded();
    await pickFiles(files(2), "2 Medien wurden geprüft und sind bereit.");
    fireEvent.change(screen.getByPlaceholderText("Was möchtest du teilen?"), { target: { value: "Hallo" } });
    fireEvent.click(row(1));
    await loaded("Kanal c2");
    expect(document.querySelectorAll(".draft-asset")).toHaveLength(0);

    let finish = () => {};
    fake.handlers.tavelo_upload_file = () => new Promise((resolve) => (finish = () => resolve({ objectVersionId: null })));
    fake.handlers.tavelo_pick_media_files = () => files(1, "late");
    fireEvent.click(button("Dateien auswählen"));
    await waitFor(() => expect(plans()).toBe(3));
    fireEvent.click(row(0));
    await loaded();
    finish();
    // The notice says where the reviewed media went, not that they are ready here.
    await waitFor(() =>
      expect(notice().textContent).toBe(
        "1 Medien wurden für „Kanal c2“ geprüft (0 fehlgeschlagen), aber nicht übernommen, weil inzwischen ein anderer Channel gewählt ist.",
      ),
    );
    expect(document.querySelectorAll(".draft-asset")).toHaveLength(0);
    fireEvent.click(button("Jetzt veröffentlichen"));
    await waitFor(() => expect(notice().textContent).toBe("Beitrag wurde veröffentlicht."));
    expect(apiCalls("POST", `${M}/channels/c1/posts`)[0].body).toMatchObject({ text: "Hallo", assetIds: [] });
  });

  it("publishes the uploaded assets and shows the first one's picture", async () => {
    renderChannels({
      routes: { [`POST ${M}/channels/c1/posts`]: (body) => ({ postId: "p", channelId: "c1", text: body.text }) },
    });
    await loaded();
    await pickFiles(files(2), "2 Medien wurden geprüft und sind bereit.");
    fireEvent.click(button("Jetzt veröffentlichen"));
    await waitFor(() => expect(notice().textContent).toBe("Beitrag wurde veröffentlicht."));
    expect(apiCalls("POST", `${M}/channels/c1/posts`)[0].body?.assetIds).toEqual(["asset-1", "asset-2"]);
    expect(document.querySelector<HTMLImageElement>(".post-row__media")?.src).toBe("https://media.test/f1.jpg");
    expect(document.querySelectorAll(".draft-asset")).toHaveLength(0);
  });
});

describe("channel settings", () => {
  async function openInspector() {
    fireEvent.click(button("Channel-Informationen einblenden"));
    return within(await screen.findByRole("complementary", { name: "Details" }));
  }

  it("refuses a WebP cover before any upload", async () => {
    renderChannels({ commands: { tavelo_pick_messenger_image: () => staged("cover.webp", "image/webp") } });
    await loaded();
    const inspector = await openInspector();
    fireEvent.click(inspector.getByRole("button", { name: "Titelbild ändern" }));
    await waitFor(() => expect(notice().textContent).toBe("Titelbilder müssen JPEG oder PNG sein."));
    expect(plans()).toBe(0);
  });

  it("reports a rejected cover with the service's reason and sets an approved one", async () => {
    let verdict: Record<string, unknown> = { status: "rejected", moderationMessage: "Zu unscharf." };
    renderChannels({
      review: () => verdict,
      commands: { tavelo_pick_messenger_image: () => staged("cover.jpg", "image/jpeg") },
      routes: {
        [`PATCH ${M}/channels/c1`]: (body) => ({ coverAssetId: body.coverAssetId, coverImageUrl: "https://media.test/c.jpg" }),
      },
    });
    await loaded();
    const inspector = await openInspector();
    fireEvent.click(inspector.getByRole("button", { name: "Titelbild ändern" }));
    await waitFor(() => expect(notice().textContent).toBe("Zu unscharf."));
    expect(apiCalls("PATCH", `${M}/channels/c1`)).toHaveLength(0);

    verdict = { status: "Approved" };
    fireEvent.click(inspector.getByRole("button", { name: "Titelbild ändern" }));
    await waitFor(() => expect(notice().textContent).toBe("Titelbild wurde aktualisiert."));
    expect(apiCalls("PATCH", `${M}/channels/c1`)[0].body?.coverAssetId).toBe("asset-2");
    expect(document.querySelector<HTMLImageElement>(".channel-row .channel-avatar img")?.src).toBe(
      "https://media.test/c.jpg",
    );
  });

  it("renames through two prompts, keeping the description when the second is cancelled", async () => {
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce("  Neu  ").mockReturnValueOnce(null);
    renderChannels({
      routes: { [`PATCH ${M}/channels/c1`]: (body) => ({ name: body.name, description: body.description }) },
    });
    await loaded();
    const inspector = await openInspector();
    fireEvent.click(inspector.getByRole("button", { name: "Channel-Einstellungen" }));
    await waitFor(() => expect(notice().textContent).toBe("Channel wurde gespeichert."));
    expect(prompt).toHaveBeenCalledWith("Name des Channels", "Kanal c1");
    expect(apiCalls("PATCH", `${M}/channels/c1`)[0].body).toMatchObject({ name: "Neu", description: "Über c1" });
    expect(screen.getByRole("heading", { level: 1, name: "Neu" })).toBeTruthy();
  });

  it("deletes after confirmation and selects the first remaining channel", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    renderChannels({ routes: { [`DELETE ${M}/channels/c1`]: () => ({}) } });
    await loaded();
    const inspector = await openInspector();
    fireEvent.click(inspector.getByRole("button", { name: "Channel löschen" }));
    await loaded("Kanal c2");
    expect(window.confirm).toHaveBeenCalledWith("Channel „Kanal c1“ wirklich löschen?");
    expect(notice().textContent).toBe("Channel wurde gelöscht.");
    expect(document.querySelectorAll(".channel-row")).toHaveLength(1);
  });

  it("saves the selected contacts and keeps the dialog open when saving fails", async () => {
    let failSave = true;
    renderChannels({
      routes: {
        [`GET ${M}/channels/c1/contacts`]: () => ({
          contacts: [
            { userId: "a", displayName: "Ada", handle: "ada", hasAccess: true },
            { userId: "b", displayName: "Bob", handle: "bob", hasAccess: false },
          ],
        }),
        [`PUT ${M}/channels/c1/access`]: () => (failSave ? Promise.reject("Zugriff abgelehnt.") : {}),
      },
    });
    await loaded();
    const inspector = await openInspector();
    fireEvent.click(inspector.getByRole("button", { name: "Mitglieder" }));
    const dialog = within(await screen.findByRole("dialog", { name: "Channel-Zugriff" }));
    expect(dialog.getByRole<HTMLInputElement>("checkbox", { name: /Ada/ }).checked).toBe(true);
    fireEvent.click(dialog.getByRole("checkbox", { name: /Bob/ }));

    fireEvent.click(dialog.getByRole("button", { name: "Zugriff speichern" }));
    await waitFor(() => expect(notice().textContent).toBe("Zugriff abgelehnt."));
    expect(screen.getByRole("dialog", { name: "Channel-Zugriff" })).toBeTruthy();

    failSave = false;
    fireEvent.click(dialog.getByRole("button", { name: "Zugriff speichern" }));
    await waitFor(() => expect(notice().textContent).toBe("Channel-Zugriff wurde gespeichert."));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(apiCalls("PUT", `${M}/channels/c1/access`)[1].body).toEqual({ contactUserIds: ["a", "b"] });
  });

  it("Channel-Zugriff takes focus, keeps it, and gives it back to its button on Escape", async () => {
    renderChannels({
      routes: { [`GET ${M}/channels/c1/contacts`]: () => ({ contacts: [{ userId: "a", displayName: "Ada", handle: "ada", hasAccess: true }] }) },
    });
    await loaded();
    const inspector = await openInspector();
    const opener = inspector.getByRole("button", { name: "Mitglieder" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = within(await screen.findByRole("dialog", { name: "Channel-Zugriff" }));
    // Focus moves to the first contact once the list has arrived.
    await waitFor(() => expect(document.activeElement).toBe(dialog.getByRole("checkbox", { name: /Ada/ })));
    dialog.getByRole("button", { name: "Zugriff speichern" }).focus();
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement).toBe(dialog.getByRole("button", { name: "Dialog schließen" }));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

describe("creating a channel", () => {
  it("shows a failure in the dialog, then puts the new channel first and selects it", async () => {
    let fail = true;
    renderChannels({
      routes: {
        [`POST ${M}/channels`]: (body) =>
          fail ? Promise.reject("Name vergeben.") : channelRecord("c9", { name: body.name, description: body.description }),
        [`GET ${M}/channels/u1/c9/posts`]: () => ({ posts: [] }),
      },
    });
    await loaded();
    fireEvent.click(button("Channel erstellen"));
    const dialog = within(screen.getByRole("dialog", { name: "Channel erstellen" }));
    const submit = () => dialog.getByRole<HTMLButtonElement>("button", { name: "Channel erstellen" });
    expect(submit().disabled).toBe(true);
    fireEvent.change(dialog.getByRole("textbox", { name: "Channel-Name" }), { target: { value: "  News " } });
    expect(dialog.getByText("7 / 80 Zeichen")).toBeTruthy();

    fireEvent.click(submit());
    expect((await dialog.findByRole("alert")).textContent).toBe("Name vergeben.");

    fail = false;
    fireEvent.click(submit());
    await loaded("News");
    expect(apiCalls("POST", `${M}/channels`)[1].body).toEqual({ name: "News", description: "" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(notice().textContent).toBe("Channel wurde erstellt.");
    expect(document.querySelector(".channel-row")?.getAttribute("data-selected")).toBe("true");
  });

  it("takes focus in its name field and gives it back to its button on Escape", async () => {
    renderChannels();
    await loaded();
    const opener = button("Channel erstellen");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText("Channel-Name"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

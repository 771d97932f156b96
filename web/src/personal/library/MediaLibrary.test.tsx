import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { personalApi as api } from "../../shared/personalApi/personalApiClient";
import type { ChannelSummary, ConversationSummary, LibraryFolder, LibraryItem } from "../../shared/personalApi/records";
import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { MediaLibrary } from "./MediaLibrary";


const item = (id: string, patch: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  name: id,
  kind: "image",
  url: `https://cdn.example/${id}.jpg`,
  mediaUrl: "",
  size: "0.1 MB",
  uploadedAt: "10:00",
  status: "Verfügbar",
  folders: [],
  usedInChats: 0,
  usedInChannels: 0,
  sourceType: "tavelo-upload",
  ...patch,
});
const folder = (id: string, name: string, parentId = ""): LibraryFolder => ({ id, name, parentId, synchronized: false });
const conversation = (id: string, producerId?: string) => ({ id, displayName: `Chat ${id}`, producerId }) as ConversationSummary;

function showLibrary(items: LibraryItem[], folders: LibraryFolder[] = [], props: Partial<Parameters<typeof MediaLibrary>[0]> = {}) {
  vi.spyOn(api, "getLibrary").mockResolvedValue({ items, folders, connectors: [] });
  const onNavigationHandled = vi.fn();
  render(<MediaLibrary navigationRequest={null} onNavigationHandled={onNavigationHandled} onNavigate={() => {}} {...props} />);
  return { onNavigationHandled };
}

const gridNames = () =>
  Array.from(document.querySelectorAll(".media-card .media-card__name")).map((node) => node.textContent);
// A card is named by all it shows (kind, name, size, time); tests find it by its name line.
const card = (name: string) => screen.getByText(name, { selector: ".media-card__name" }).closest("button")!;
const rail = () => within(document.querySelector(".library-rail") as HTMLElement);
const notice = () => document.querySelector(".library-notice")?.textContent ?? "";

beforeEach(() => {
  installFakeBridge({});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeBridge();
});

describe("media library filters", () => {
  it("shows no media for the fixed entries and exactly the items under review for unpublished", async () => {
    showLibrary([item("Strand"), item("Neu", { status: "Wird verarbeitet", folders: ["Nicht veröffentlicht"] })]);
    await waitFor(() => expect(gridNames()).toEqual(["Strand", "Neu"]));

    fireEvent.click(rail().getByRole("button", { name: "Für Chats" }));
    expect(screen.getByText("Keine passenden Medien")).toBeTruthy();

    fireEvent.click(rail().getByRole("button", { name: "Nicht veröffentlicht" }));
    expect(gridNames()).toEqual(["Neu"]);
  });

  it("choosing a kind returns a selected folder to all media", async () => {
    showLibrary([item("Clip", { kind: "video", duration: "0:12" }), item("Bild", { folderId: "f1" })], [folder("f1", "Urlaub")]);
    await waitFor(() => expect(gridNames()).toHaveLength(2));
    fireEvent.click(rail().getByRole("button", { name: "Urlaub" }));
    expect(gridNames()).toEqual(["Bild"]);
    expect(rail().getByRole("button", { name: "Alle Medien" }).getAttribute("aria-pressed")).toBe("false");

    fireEvent.click(rail().getByRole("button", { name: "Videos" }));
    expect(gridNames()).toEqual(["Clip"]);
    expect(rail().getByRole("button", { name: "Videos" }).getAttribute("aria-pressed")).toBe("true");
  });
});

describe("media library folders", () => {
  it("creates a folder at the top level while a fixed entry is the filter, inside a real folder otherwise", async () => {
    showLibrary([], [folder("f1", "Urlaub")]);
    await waitFor(() => expect(rail().getByRole("button", { name: "Urlaub" })).toBeTruthy());
    const create = vi.spyOn(api, "createLibraryFolder").mockImplementation(async (parentId, name) => folder(`id-${name}`, name, parentId ?? ""));
    vi.spyOn(window, "prompt").mockReturnValueOnce("  Neu  ").mockReturnValueOnce("Kind");

    fireEvent.click(rail().getByRole("button", { name: "Favoriten" }));
    fireEvent.click(rail().getByRole("button", { name: "Neuer Ordner" }));
    await waitFor(() => expect(notice()).toBe("Ordner wurde erstellt."));
    expect(create).toHaveBeenLastCalledWith("", "Neu");
    expect(rail().getByRole("button", { name: "Neu", pressed: true })).toBeTruthy();

    fireEvent.click(rail().getByRole("button", { name: "Neuer Ordner" }));
    await waitFor(() => expect(create).toHaveBeenLastCalledWith("id-Neu", "Kind"));
  });

  it.each(["0", "4", "zwei", null])("moving a folder with the answer %j changes nothing", async (answer) => {
    showLibrary([], [folder("a", "A"), folder("b", "B", "a"), folder("d", "D")]);
    await waitFor(() => expect(rail().getByRole("button", { name: "A" })).toBeTruthy());
    const update = vi.spyOn(api, "updateLibraryFolder");
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce("A2").mockReturnValueOnce(answer);

    fireEvent.click(rail().getAllByRole("button", { name: "Ordner bearbeiten" })[0]);
    await waitFor(() => expect(prompt).toHaveBeenCalledTimes(2));
    expect(prompt.mock.calls[1]).toEqual(["Zielordner auswählen:\n1: Bibliothek\n2: D", "1"]);
    expect(update).not.toHaveBeenCalled();
  });

  it("moves a folder to the chosen parent", async () => {
    showLibrary([], [folder("a", "A"), folder("d", "D")]);
    await waitFor(() => expect(rail().getByRole("button", { name: "A" })).toBeTruthy());
    const update = vi.spyOn(api, "updateLibraryFolder").mockResolvedValue(folder("a", "A2", "d"));
    vi.spyOn(window, "prompt").mockReturnValueOnce("A2").mockReturnValueOnce("2");
    fireEvent.click(rail().getAllByRole("button", { name: "Ordner bearbeiten" })[0]);
    await waitFor(() => expect(notice()).toBe("Ordner wurde aktualisiert."));
    expect(update).toHaveBeenCalledWith("a", "d", "A2");
  });

  it("offers no edit or delete for a synchronised folder", async () => {
    showLibrary([], [{ ...folder("s", "Profil"), synchronized: true }]);
    await waitFor(() => expect(rail().getByRole("button", { name: "Profil" })).toBeTruthy());
    expect(rail().queryByRole("button", { name: "Ordner bearbeiten" })).toBeNull();
    expect(rail().queryByRole("button", { name: "Ordner löschen" })).toBeNull();
  });

  it("deleting the filtered folder moves the filter to its parent", async () => {
    showLibrary([item("Bild", { folderId: "a" })], [folder("a", "A"), folder("b", "B", "a")]);
    await waitFor(() => expect(rail().getByRole("button", { name: "B" })).toBeTruthy());
    vi.spyOn(api, "deleteLibraryFolder").mockResolvedValue();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    fireEvent.click(rail().getByRole("button", { name: "B" }));
    expect(gridNames()).toEqual([]);
    fireEvent.click(rail().getAllByRole("button", { name: "Ordner löschen" })[1]);
    await waitFor(() => expect(notice()).toBe("Ordner wurde gelöscht."));
    expect(gridNames()).toEqual(["Bild"]);
    expect(rail().queryByRole("button", { name: "B" })).toBeNull();
  });
});

describe("media library items", () => {
  it("a synchronised item cannot be posted to a channel and shows no delete button", async () => {
    showLibrary([item("Profilbild", { sourceType: "producer-sync", producerId: "p1" })]);
    await waitFor(() => expect(gridNames()).toEqual(["Profilbild"]));
    fireEvent.click(card("Profilbild"));
    const inspector = within(document.querySelector(".media-inspector") as HTMLElement);
    expect((inspector.getByRole("button", { name: "In Channel posten" }) as HTMLButtonElement).disabled).toBe(true);
    expect(inspector.queryByRole("button", { name: "Löschen" })).toBeNull();
  });

  it("downloads a video itself, not its poster picture", async () => {
    showLibrary([item("Clip", { kind: "video", url: "https://cdn.example/poster.jpg", mediaUrl: "https://cdn.example/clip.mp4" })]);
    await waitFor(() => expect(gridNames()).toEqual(["Clip"]));
    fireEvent.click(card("Clip"));
    expect(screen.getByRole("link", { name: "Herunterladen" }).getAttribute("href")).toBe("https://cdn.example/clip.mp4");
  });

  it("sends a profile's item only into that profile's conversations", async () => {
    showLibrary([item("Profilbild", { sourceType: "producer-sync", producerId: "p1" })]);
    await waitFor(() => expect(gridNames()).toEqual(["Profilbild"]));
    vi.spyOn(api, "listConversations").mockResolvedValue([conversation("1", "p2"), conversation("2", "p1"), conversation("3")]);
    const share = vi.spyOn(api, "shareMediaToChat").mockResolvedValue();
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce("1").mockReturnValueOnce(null);
    fireEvent.click(card("Profilbild"));
    fireEvent.click(screen.getByRole("button", { name: "Im Chat senden" }));
    await waitFor(() => expect(notice()).toBe("Profilbild wurde im Chat gesendet."));
    expect(prompt.mock.calls[0]).toEqual(["Chat auswählen:\n1: Chat 2", "1"]);
    expect(share).toHaveBeenCalledWith("Profilbild", "2", "");
  });

  it("reports when no conversation of the profile exists, and when no own channel exists", async () => {
    showLibrary([item("Profilbild", { producerId: "p9" }), item("Eigen")]);
    await waitFor(() => expect(gridNames()).toHaveLength(2));
    vi.spyOn(api, "listConversations").mockResolvedValue([conversation("1", "p2")]);
    vi.spyOn(api, "listChannels").mockResolvedValue([{ id: "c", name: "Fremd", owned: false } as ChannelSummary]);
    fireEvent.click(card("Profilbild"));
    fireEvent.click(screen.getByRole("button", { name: "Im Chat senden" }));
    await waitFor(() => expect(notice()).toBe("Kein passender Chat ist verfügbar."));
    fireEvent.click(screen.getByRole("button", { name: "In Channel posten" }));
    await waitFor(() => expect(notice()).toBe("Kein eigener Channel ist verfügbar."));
  });

  it("deleting an item selects the first other one and closes the inspector", async () => {
    showLibrary([item("Eins"), item("Zwei"), item("Drei")]);
    await waitFor(() => expect(gridNames()).toHaveLength(3));
    vi.spyOn(api, "deleteMedia").mockResolvedValue();
    fireEvent.click(card("Zwei"));
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    await waitFor(() => expect(notice()).toBe("Zwei wurde gelöscht."));
    expect(document.querySelector(".media-inspector")).toBeNull();
    expect(document.querySelector('.media-card[data-selected="true"]')?.textContent).toContain("Eins");
  });
});

describe("media library actions run once", () => {
  it.each([
    ["Löschen", () => vi.spyOn(api, "deleteMedia"), "Eigen wurde gelöscht."],
    ["In Channel posten", () => vi.spyOn(api, "publishPost"), "Eigen wurde im Channel veröffentlicht."],
  ])("a second click on %s while it runs does nothing more", async (label, spy, done) => {
    showLibrary([item("Eigen"), item("Zwei")]);
    await waitFor(() => expect(gridNames()).toHaveLength(2));
    vi.spyOn(api, "listChannels").mockResolvedValue([{ id: "ch1", name: "Mein Channel", owned: true } as ChannelSummary]);
    vi.spyOn(window, "prompt").mockReturnValueOnce("1").mockReturnValueOnce("Schaut mal");
    let finish = () => {};
    const action = (spy() as ReturnType<typeof vi.spyOn>).mockImplementation(
      () => new Promise<unknown>((resolve) => (finish = () => resolve(undefined))),
    );
    fireEvent.click(card("Eigen"));
    const button = screen.getByRole<HTMLButtonElement>("button", { name: label });
    fireEvent.click(button);
    await waitFor(() => expect(action).toHaveBeenCalledTimes(1));
    expect(button.disabled).toBe(true);
    fireEvent.click(button);
    finish();
    await waitFor(() => expect(notice()).toBe(done));
    expect(action).toHaveBeenCalledTimes(1);
    expect(action.mock.calls[0]).toEqual(
      label === "Löschen" ? ["Eigen"] : [{ channelId: "ch1", body: "Schaut mal", mediaId: "Eigen" }],
    );
  });

  it("renames an item with the trimmed answer and keeps its folder", async () => {
    showLibrary([item("Alt", { folderId: "f1" })]);
    await waitFor(() => expect(gridNames()).toEqual(["Alt"]));
    vi.spyOn(window, "prompt").mockReturnValue("  Neu  ");
    const update = vi.spyOn(api, "updateMedia").mockResolvedValue(item("Alt", { name: "Neu", folderId: "f1" }));
    fireEvent.click(card("Alt"));
    fireEvent.click(screen.getByRole("button", { name: "Name bearbeiten" }));
    await waitFor(() => expect(notice()).toBe("Medium wurde aktualisiert und synchronisiert."));
    expect(update).toHaveBeenCalledWith("Alt", "f1", "Neu");
    expect(gridNames()).toEqual(["Neu"]);
  });

  it("synchronises a messaging profile and shows its new snapshot", async () => {
    vi.spyOn(api, "getLibrary").mockResolvedValue({
      items: [item("Alt")],
      folders: [],
      connectors: [{ profileId: "p1", displayName: "Studio", avatarUrl: "", itemCount: 4 }],
    });
    render(<MediaLibrary navigationRequest={null} onNavigationHandled={() => {}} onNavigate={() => {}} />);
    await waitFor(() => expect(gridNames()).toEqual(["Alt"]));
    const sync = vi.spyOn(api, "syncLibrary").mockResolvedValue({ items: [item("Neu aus Studio")], folders: [], connectors: [] });
    fireEvent.click(rail().getByRole("button", { name: "Studio (4)" }));
    expect(notice()).toBe("Studio wird synchronisiert.");
    await waitFor(() => expect(notice()).toBe("Studio wurde synchronisiert."));
    expect(sync).toHaveBeenCalledWith("p1");
    expect(gridNames()).toEqual(["Neu aus Studio"]);
  });

  it("shows an item without an address without an empty picture source", async () => {
    showLibrary([item("Ohne", { url: "", status: "Wird verarbeitet", folders: ["Nicht veröffentlicht"] })]);
    await waitFor(() => expect(gridNames()).toEqual(["Ohne"]));
    fireEvent.click(card("Ohne"));
    expect(document.querySelector(".media-inspector")).not.toBeNull();
    expect(document.querySelectorAll('img:not([src]), img[src=""]')).toHaveLength(0);
    expect(document.querySelectorAll(".media-picture--missing")).toHaveLength(3);
  });
});

describe("media library upload", () => {
  it("goes on after a failed file and names the failures in the notice", async () => {
    showLibrary([item("Alt")], [folder("f1", "Urlaub")]);
    await waitFor(() => expect(gridNames()).toEqual(["Alt"]));
    const staged = (name: string) => ({ uploadToken: name, fileName: name, contentType: "image/jpeg", sizeBytes: 10, sha256: "0".repeat(64) });
    installFakeBridge({ tavelo_pick_media_files: () => [staged("a.jpg"), staged("b.jpg")] });
    const upload = vi.spyOn(api, "uploadMedia").mockImplementation(async (input) => {
      if (input.fileName === "a.jpg") throw new Error("Zu groß.");
      return item(input.fileName as string);
    });

    fireEvent.click(rail().getByRole("button", { name: "Urlaub" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Medien hochladen" })[0]);
    await waitFor(() => expect(notice()).toBe("1 Uploads sind fehlgeschlagen. a.jpg: Zu groß."));
    expect(upload.mock.calls.map(([input]) => [input.name, input.folderId])).toEqual([
      ["a.jpg", "f1"],
      ["b.jpg", "f1"],
    ]);
    fireEvent.click(rail().getByRole("button", { name: "Alle Medien" }));
    expect(gridNames()).toEqual(["b.jpg", "Alt"]);
    expect(document.querySelector(".media-inspector")).not.toBeNull();
  });

  it("names a transport failure's cause, also per file, and a later upload that succeeds takes it down", async () => {
    vi.spyOn(api, "getLibrary").mockRejectedValue("error sending request: Operation timed out after 30001 milliseconds");
    render(<MediaLibrary navigationRequest={null} onNavigationHandled={() => {}} onNavigate={() => {}} />);
    await waitFor(() => expect(notice()).toBe("Der Tavelo-Dienst hat nicht geantwortet. Bitte später erneut versuchen."));

    const staged = { uploadToken: "a", fileName: "a.jpg", contentType: "image/jpeg", sizeBytes: 10, sha256: "0".repeat(64) };
    installFakeBridge({ tavelo_pick_media_files: () => [staged] });
    const upload = vi
      .spyOn(api, "uploadMedia")
      .mockRejectedValueOnce(new Error("Upload fehlgeschlagen: error sending request: Failed to connect to 127.0.0.1 port 8890"))
      .mockResolvedValueOnce(item("a.jpg"));
    const uploadButton = () => screen.getAllByRole("button", { name: "Medien hochladen" })[0];
    fireEvent.click(uploadButton());
    await waitFor(() =>
      expect(notice()).toBe("1 Uploads sind fehlgeschlagen. a.jpg: Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen."),
    );
    fireEvent.click(uploadButton());
    await waitFor(() => expect(notice()).toBe("a.jpg ist verfügbar."));
    expect(upload).toHaveBeenCalledTimes(2);
  });

  it("uploads no further file once the library is left, and discards their staged copies", async () => {
    showLibrary([]);
    await waitFor(() => expect(api.getLibrary).toHaveBeenCalled());
    const staged = (name: string) => ({ uploadToken: name, fileName: name, contentType: "image/jpeg", sizeBytes: 10, sha256: "0".repeat(64) });
    const fake = installFakeBridge({
      tavelo_pick_media_files: () => [staged("a.jpg"), staged("b.jpg"), staged("c.jpg")],
      tavelo_discard_upload_token: () => true,
    });
    let finishFirst: (() => void) | null = null;
    const upload = vi.spyOn(api, "uploadMedia").mockImplementation(
      (input) => new Promise((resolve) => (finishFirst = () => resolve(item(input.fileName as string)))),
    );
    fireEvent.click(screen.getAllByRole("button", { name: "Medien hochladen" })[0]);
    await waitFor(() => expect(finishFirst).not.toBeNull());
    cleanup();
    await act(async () => finishFirst!());
    await waitFor(() => expect(fake.callsOf("tavelo_discard_upload_token").map((args) => args.uploadToken)).toEqual(["b.jpg", "c.jpg"]));
    expect(upload.mock.calls.map(([input]) => input.name)).toEqual(["a.jpg"]);
  });
});

it("opens the team documents for an internal documents request and reports it handled", async () => {
  installFakeBridge({ documents_status: () => ({ linked: false }) });
  const { onNavigationHandled } = showLibrary([], [], {
    navigationRequest: { id: "req-1", section: "library", internalDocuments: true },
  });
  await waitFor(() => expect(screen.getByText("Team-Dokumente verbinden")).toBeTruthy());
  expect(onNavigationHandled).toHaveBeenCalledWith("req-1");
  fireEvent.click(screen.getByRole("button", { name: "Private Bibliothek" }));
  await waitFor(() => expect(screen.getByRole("heading", { name: "Bibliothek" })).toBeTruthy());
});

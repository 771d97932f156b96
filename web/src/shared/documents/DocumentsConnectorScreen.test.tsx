import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { CommandArgs } from "../bridge";
import { LOCALE_KEY, LocaleProvider } from "../locale";
import { installFakeBridge, removeFakeBridge } from "../testing/fakeNativeBridge";
import { DocumentsConnectorScreen } from "./DocumentsConnectorScreen";

const DOCS = "/api/tavelo-documents-connector/documents";
const VERIFY = "https://documents.fenro.cloud/api/tavelo-documents-connector/auth/device/verify?code=X";
const libraries = [
  { key: "team", name: "Team", description: "", accessLevel: "Lesen", canContribute: false },
  { key: "ops", name: "Betrieb", description: "Betriebsunterlagen", accessLevel: "Mitwirken", canContribute: true },
];
const pathOf = (args: CommandArgs) => (args.request as { path: string }).path;

function linkedService(drive: (path: string) => unknown) {
  return installFakeBridge({
    documents_status: () => ({ linked: true, bootstrap: { libraries } }),
    documents_request: (args) => drive(pathOf(args)),
    documents_unlink: () => ({ linked: false }),
  });
}

afterEach(() => {
  cleanup();
  localStorage.removeItem(LOCALE_KEY);
  vi.useRealTimers();
  removeFakeBridge();
});

describe("documents connector while linked", () => {
  it("lists the first library, walks into folders and back, and offers adding only with contribution rights", async () => {
    const fake = linkedService((path) => {
      if (path === `${DOCS}/drive?view=my&library=team`)
        return { folders: [{ id: "f1", name: "Verträge" }], documents: [{ id: "d1", title: "", fileName: "a.pdf", sizeBytes: 999_999, currentVersionNumber: 2 }], breadcrumbs: [] };
      if (path === `${DOCS}/drive?view=my&library=team&folder=f1`)
        return { folders: [{ id: "f2", name: "2025" }], documents: [], breadcrumbs: [{ id: "f1" }] };
      if (path === `${DOCS}/drive?view=my&library=team&folder=f2`)
        return { folders: [], documents: [], breadcrumbs: [{ id: "f1" }, { id: "f2" }] };
      if (path === `${DOCS}/drive?view=my&library=ops`) return { folders: [], documents: [], breadcrumbs: [] };
      throw `unexpected ${path}`;
    });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText("a.pdf")).toBeTruthy());
    expect(screen.getByText(/1000 KB · v2/)).toBeTruthy();
    expect(screen.getByText("Lesen · verschlüsselt gespeichert")).toBeTruthy();
    expect(screen.getByText("Nur lesen")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Zurück" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: /Verträge/ }));
    await waitFor(() => expect(screen.getByRole("button", { name: /2025/ })).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: /2025/ }));
    await waitFor(() => expect(screen.queryByRole("button", { name: /2025/ })).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Zurück" }));
    await waitFor(() => expect(screen.getByRole("button", { name: /2025/ })).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Zurück" }));
    await waitFor(() => expect(screen.getByText("a.pdf")).toBeTruthy());

    fireEvent.change(screen.getByRole("combobox"), { target: { value: "ops" } });
    await waitFor(() => expect(screen.getByRole("button", { name: "Datei hinzufügen" })).toBeTruthy());
    expect(screen.getByText("Betriebsunterlagen")).toBeTruthy();
    expect(fake.callsOf("documents_request").map(pathOf).at(-1)).toBe(`${DOCS}/drive?view=my&library=ops`);
  });

  it("names a transport failure's cause, and a later listing that arrives takes it down", async () => {
    linkedService((path) => {
      if (path === `${DOCS}/drive?view=my&library=team`)
        return { folders: [{ id: "f1", name: "Verträge" }], documents: [], breadcrumbs: [] };
      if (path === `${DOCS}/drive?view=my&library=team&folder=f1`) throw "error sending request: Connection timed out after 30000 milliseconds";
      if (path === `${DOCS}/drive?view=my&library=ops`) return { folders: [], documents: [], breadcrumbs: [] };
      throw `unexpected ${path}`;
    });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: /Verträge/ }));
    const sentence = "Der Tavelo-Dienst hat nicht geantwortet. Bitte später erneut versuchen.";
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(sentence));

    fireEvent.change(screen.getByRole("combobox"), { target: { value: "ops" } });
    await waitFor(() => expect(screen.getByRole("button", { name: "Datei hinzufügen" })).toBeTruthy());
    expect(screen.getByRole("status").textContent).toBe("");
  });

  it("a slow listing of a library chosen earlier neither replaces the later one nor turns the selector back", async () => {
    let slowTeam: ((value: unknown) => void) | null = null;
    let teamReads = 0;
    linkedService((path) => {
      if (path === `${DOCS}/drive?view=my&library=team`) {
        teamReads += 1;
        if (teamReads === 1) return { folders: [], documents: [], breadcrumbs: [] };
        return new Promise((resolve) => (slowTeam = resolve));
      }
      if (path === `${DOCS}/drive?view=my&library=ops`) {
        return { folders: [], documents: [{ id: "d2", title: "Dienstplan", fileName: "", sizeBytes: 1, currentVersionNumber: 1 }], breadcrumbs: [] };
      }
      throw `unexpected ${path}`;
    });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    const selector = await screen.findByRole<HTMLSelectElement>("combobox");
    await waitFor(() => expect(teamReads).toBe(1));
    fireEvent.change(selector, { target: { value: "ops" } });
    await screen.findByText("Dienstplan");
    fireEvent.change(selector, { target: { value: "team" } });
    fireEvent.change(selector, { target: { value: "ops" } });
    await waitFor(() => expect(slowTeam).not.toBeNull());
    await act(async () => slowTeam!({ folders: [{ id: "f1", name: "Alt" }], documents: [], breadcrumbs: [] }));
    expect(selector.value).toBe("ops");
    expect(screen.getByText("Dienstplan")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Alt/ })).toBeNull();
  });

  it.each([
    ["de", "Keine Dokumentversion verfügbar."],
    ["en", "No document version available."],
  ])("shows a document without versions as a notice in the language (%s) and opens nothing", async (locale, text) => {
    localStorage.setItem(LOCALE_KEY, locale);
    const fake = linkedService((path) => {
      if (path.startsWith(`${DOCS}/drive`))
        return { folders: [], documents: [{ id: "d1", title: "Plan", fileName: "p.pdf", sizeBytes: 1_500_000, currentVersionNumber: 1 }], breadcrumbs: [] };
      if (path === `${DOCS}/d1`) return { versions: [] };
      throw `unexpected ${path}`;
    });
    render(
      <LocaleProvider>
        <DocumentsConnectorScreen onClose={() => {}} />
      </LocaleProvider>,
    );
    await waitFor(() => expect(screen.getByText(/1.5 MB · v1/)).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: /Plan/ }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(text));
    expect(fake.callsOf("documents_open_download")).toEqual([]);
  });

  it("adds a picked file to the current library folder and reloads it", async () => {
    let listings = 0;
    const fake = linkedService((path) => {
      if (path.startsWith(`${DOCS}/drive`)) {
        listings += 1;
        return { folders: [], documents: [], breadcrumbs: [] };
      }
      if (path === `${DOCS}/uploads/prepare`) return { uploadUrl: "https://vault.example/put", intentId: "i1" };
      if (path === `${DOCS}/uploads/i1/complete`) return {};
      throw `unexpected ${path}`;
    });
    fake.handlers.tavelo_pick_document_file = () => ({ uploadToken: "tok", fileName: "Plan.pdf", contentType: "application/pdf", sizeBytes: 5, sha256: "b".repeat(64) });
    fake.handlers.tavelo_upload_file = () => ({ objectVersionId: null });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    await waitFor(() => expect(screen.getByRole("combobox")).toBeTruthy());
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "ops" } });
    fireEvent.click(await screen.findByRole("button", { name: "Datei hinzufügen" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Plan.pdf wurde sicher in Team-Dokumente gespeichert."));
    const prepare = fake.callsOf("documents_request").find((args) => pathOf(args) === `${DOCS}/uploads/prepare`);
    expect((prepare?.request as { body: { libraryKey: string; sourceId: string } }).body).toMatchObject({ libraryKey: "ops" });
    expect((prepare?.request as { body: { sourceId: string } }).body.sourceId).toMatch(/^(macos|windows):[0-9a-f]{32}$/);
    await waitFor(() => expect(listings).toBe(3));
  });

  it("a save that ends after the user chose another library refreshes that library, not the one it began in", async () => {
    let complete: ((value: unknown) => void) | null = null;
    const fake = linkedService((path) => {
      if (path === `${DOCS}/drive?view=my&library=team`)
        return { folders: [], documents: [{ id: "d1", title: "Teamplan", fileName: "", sizeBytes: 1, currentVersionNumber: 1 }], breadcrumbs: [] };
      if (path.startsWith(`${DOCS}/drive`)) return { folders: [], documents: [], breadcrumbs: [] };
      if (path === `${DOCS}/uploads/prepare`) return { uploadUrl: "https://vault.example/put", intentId: "i1" };
      if (path === `${DOCS}/uploads/i1/complete`) return new Promise((resolve) => (complete = resolve));
      throw `unexpected ${path}`;
    });
    fake.handlers.tavelo_pick_document_file = () => ({ uploadToken: "tok", fileName: "Plan.pdf", contentType: "application/pdf", sizeBytes: 5, sha256: "b".repeat(64) });
    fake.handlers.tavelo_upload_file = () => ({ objectVersionId: null });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    const selector = await screen.findByRole<HTMLSelectElement>("combobox");
    fireEvent.change(selector, { target: { value: "ops" } });
    fireEvent.click(await screen.findByRole("button", { name: "Datei hinzufügen" }));
    await waitFor(() => expect(complete).not.toBeNull());
    fireEvent.change(selector, { target: { value: "team" } });
    await screen.findByText("Teamplan");
    await act(async () => complete!({}));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Plan.pdf wurde sicher in Team-Dokumente gespeichert."));
    await waitFor(() => expect(fake.callsOf("documents_request").map(pathOf).at(-1)).toBe(`${DOCS}/drive?view=my&library=team`));
    expect(selector.value).toBe("team");
    expect(screen.getByText("Teamplan")).toBeTruthy();
  });

  it("disconnecting drops the listing and returns to the onboarding", async () => {
    linkedService(() => ({ folders: [], documents: [{ id: "d1", title: "Plan", fileName: "", sizeBytes: 1, currentVersionNumber: 1 }], breadcrumbs: [] }));
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText("Plan")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Trennen" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Team-Dokumente verbinden" })).toBeTruthy());
    expect(screen.queryByText("Plan")).toBeNull();
  });
});

describe("linking the documents connector", () => {
  function unlinkedService(verificationUriComplete: string, poll: () => unknown) {
    let linked = false;
    return installFakeBridge({
      documents_status: () => (linked ? { linked: true, bootstrap: { libraries: [] } } : { linked: false }),
      documents_link_start: () => ({ pending: true, userCode: "WXYZ-1234", verificationUriComplete, intervalSeconds: 1, expiresAtUtc: "" }),
      documents_link_poll: () => {
        const answer = poll();
        if ((answer as { linked?: boolean }).linked) linked = true;
        return answer;
      },
      "plugin:opener|open_url": () => null,
    });
  }

  it("refuses to reopen a confirmation address on another host", async () => {
    const fake = unlinkedService("https://evil.example/api/tavelo-documents-connector/auth/device/verify", () => ({ pending: true }));
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "Team-Dokumente verbinden" }));
    fireEvent.click(await screen.findByRole("button", { name: "Freigabe erneut öffnen" }));
    expect(screen.getByRole("status").textContent).toBe("Die Documents-Bestätigungsadresse ist nicht vertrauenswürdig.");
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([]);
  });

  it("polls at two seconds at least until the link is confirmed", async () => {
    let confirmed = false;
    const fake = unlinkedService(VERIFY, () => (confirmed ? { linked: true, pending: false } : { pending: true }));
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "Team-Dokumente verbinden" }));
    await screen.findByText("WXYZ-1234");

    fireEvent.click(screen.getByRole("button", { name: "Freigabe erneut öffnen" }));
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([{ url: VERIFY }]);

    // The service asks for 1 s; the poll waits 2 s.
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(fake.callsOf("documents_link_poll")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1_500));
    expect(fake.callsOf("documents_link_poll")).toHaveLength(1);
    expect(screen.getByText("WXYZ-1234")).toBeTruthy();

    confirmed = true;
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    vi.useRealTimers();
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Team-Dokumente ist verbunden."));
    expect(screen.getByRole("button", { name: "Trennen" })).toBeTruthy();
  });

  it("\"Status prüfen\" while a poll runs joins it, so a consumed link is not reported missing", async () => {
    let answerPoll: ((value: unknown) => void) | null = null;
    let polls = 0;
    let linked = false;
    const fake = installFakeBridge({
      documents_status: () => (linked ? { linked: true, bootstrap: { libraries: [] } } : { linked: false }),
      documents_link_start: () => ({ pending: true, userCode: "WXYZ-1234", verificationUriComplete: VERIFY, intervalSeconds: 2, expiresAtUtc: "" }),
      // The service hands the link over once; a second poll finds none open.
      documents_link_poll: () => {
        polls += 1;
        if (polls > 1) throw "Keine offene Fenro-Documents-Verknüpfung vorhanden.";
        return new Promise((resolve) => (answerPoll = resolve));
      },
    });
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "Team-Dokumente verbinden" }));
    await screen.findByText("WXYZ-1234");
    await act(() => vi.advanceTimersByTimeAsync(2_100));
    expect(polls).toBe(1);
    fireEvent.click(screen.getByRole("button", { name: "Status prüfen" }));
    linked = true;
    await act(async () => answerPoll!({ linked: true, pending: false }));
    vi.useRealTimers();
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Team-Dokumente ist verbunden."));
    expect(fake.callsOf("documents_link_poll")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Trennen" })).toBeTruthy();
  });

  it("a failed poll ends the pending link with its text", async () => {
    unlinkedService(VERIFY, () => {
      throw "Die Freigabe ist abgelaufen.";
    });
    render(<DocumentsConnectorScreen onClose={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "Team-Dokumente verbinden" }));
    fireEvent.click(await screen.findByRole("button", { name: "Status prüfen" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Die Freigabe ist abgelaufen."));
    expect(screen.queryByText("WXYZ-1234")).toBeNull();
    expect(screen.getByRole("button", { name: "Team-Dokumente verbinden" })).toBeTruthy();
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { deferred } from "../../shared/testing/fakeNativeBridge";
import { FilePermissionsPanel } from "./FilePermissionsPanel";
import type { FilePermissionsPanelProps } from "./FilePermissionsPanel";
import type { PermissionPage } from "./filePermissions";
import type { FilePermission } from "./fileRecords";

afterEach(cleanup);

const permission = (membershipId: string, over: Partial<FilePermission> = {}): FilePermission => ({
  targetType: "file",
  targetId: "f1",
  membershipId,
  access: "reader",
  updatedAtUtc: "2024-05-01T08:00:00Z",
  ...over,
});
const MEMBERS = [
  { membershipId: "m1", name: "Mara (1)" },
  { membershipId: "m2", name: "Paul (2)" },
];

function panel(pages: (cursor: string | null) => PermissionPage | Promise<PermissionPage>, over: Partial<Parameters<typeof FilePermissionsPanel>[0]> = {}) {
  const load = vi.fn(async (cursor: string | null) => pages(cursor));
  const grant = vi.fn(async (..._args: unknown[]) => ({}));
  const revoke = vi.fn(async (..._args: unknown[]) => ({}));
  render(<FilePermissionsPanel fileId="f1" restricted={false} locale="de" members={MEMBERS} load={load} grant={grant} revoke={revoke} {...over} />);
  return { load, grant, revoke };
}

const region = () => screen.getByRole("region", { name: "Freigaben" });
const failure = async () => within(await screen.findByRole("alert")).getByRole("group").textContent;

describe("reading a file's permissions", () => {
  it("reads every page and names former members, with the text for an unrestricted file", async () => {
    const { load } = panel((cursor) =>
      cursor === null ? { items: [permission("m2", { access: "manager" })], nextCursor: "p2" } : { items: [permission("m-left")], nextCursor: null },
    );
    expect(screen.getByText("Freigaben werden geladen …")).toBeTruthy();
    await screen.findByText("Ehemaliges Mitglied");
    expect(within(region()).getAllByRole("listitem").map((item) => item.textContent)).toEqual([
      "Paul (2) · VerwaltenEntfernen",
      "Ehemaliges Mitglied · LesenEntfernen",
    ]);
    expect(load.mock.calls.map(([cursor]) => cursor)).toEqual([null, "p2"]);
    expect(screen.getByText("Alle Workspace-Mitglieder können diese Datei lesen. Hier verwaltest du zusätzliche Rechte.")).toBeTruthy();
  });

  it("says when a restricted file has no additional permissions", async () => {
    panel(() => ({ items: [], nextCursor: null }), { restricted: true });
    await screen.findByText("Keine zusätzlichen Freigaben.");
    expect(screen.getByText("Zugriff haben freigegebene Mitglieder, der Ersteller sowie Workspace-Administratoren und Eigentümer.")).toBeTruthy();
  });

  it.each([
    { name: "an item of another file", pages: () => ({ items: [permission("m1", { targetId: "f2" })] }), text: "Invalid file permission response." },
    { name: "an unknown access", pages: () => ({ items: [permission("m1", { access: "owner" as never })] }), text: "Invalid file permission response." },
    { name: "a page without items", pages: () => ({ nextCursor: null }) as never, text: "Invalid file permission response." },
    { name: "a cursor seen before", pages: () => ({ items: [], nextCursor: "again" }), text: "File permission pagination did not complete." },
    { name: "one member twice", pages: (cursor: string | null) => ({ items: [permission("m1")], nextCursor: cursor ? null : "p2" }), text: "Duplicate file permissions." },
  ])("refuses $name with the error block and its details", async ({ pages, text }) => {
    const { load } = panel(pages);
    expect(await failure()).toBe(`Fehlerdetails${text}`);
    expect(screen.getByText("Freigaben konnten nicht aktualisiert werden.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Freigeben" }) as HTMLButtonElement).disabled).toBe(true);
    expect(load.mock.calls.length).toBeLessThanOrEqual(2);
  });

  it("stops after more than 10,000 permissions", async () => {
    let page = 0;
    const { load } = panel(() => {
      page += 1;
      return { items: Array.from({ length: 1000 }, (_, i) => permission(`m-${page}-${i}`)), nextCursor: `p${page}` };
    });
    expect(await failure()).toBe("FehlerdetailsFile permission pagination did not complete.");
    expect(load).toHaveBeenCalledTimes(11);
  });
});

describe("changing a file's permissions", () => {
  it("grants and removes one at a time, with one request id per change until it succeeded", async () => {
    let items = [permission("m2")];
    const held = deferred<unknown>();
    const grant = vi.fn(async (..._args: unknown[]) => {
      if (grant.mock.calls.length === 1) throw "[workspace-http-status:503] Später.";
      await held.promise;
      items = [permission("m2"), permission("m1", { access: "contributor" })];
      return {};
    });
    const { revoke } = panel(() => ({ items, nextCursor: null }), { grant });
    await screen.findByText("Paul (2)");
    fireEvent.change(screen.getByRole("combobox", { name: "Mitglied" }), { target: { value: "m1" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Zugriff" }), { target: { value: "contributor" } });
    fireEvent.click(screen.getByRole("button", { name: "Freigeben" }));
    expect(await failure()).toBe("FehlerdetailsSpäter.");
    fireEvent.click(screen.getByRole("button", { name: "Erneut laden" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    // The reloaded list is drawn before the user acts on it.
    await within(region()).findByRole("button", { name: "Entfernen" });

    fireEvent.click(screen.getByRole("button", { name: "Freigeben" }));
    fireEvent.click(screen.getByRole("button", { name: "Freigeben" }));
    fireEvent.click(within(region()).getByRole("button", { name: "Entfernen" }));
    await act(async () => held.resolve({}));
    expect((await screen.findByRole("status")).textContent).toBe("Freigabe gespeichert.");
    expect(grant).toHaveBeenCalledTimes(2);
    expect(grant.mock.calls[1]).toEqual(grant.mock.calls[0]);
    expect(grant.mock.calls[0].slice(0, 2)).toEqual(["m1", "contributor"]);
    expect(revoke).not.toHaveBeenCalled();

    fireEvent.click(within(region()).getAllByRole("button", { name: "Entfernen" })[0]);
    await screen.findByText("Zusätzliche Freigabe entfernt.");
    expect(revoke.mock.calls[0][0]).toEqual(permission("m2"));
  });

  it("keeps a grant on its way refused after another file was opened and its own again", async () => {
    const held = deferred<unknown>();
    const grant = vi.fn(async () => held.promise);
    const load = async () => ({ items: [permission("m2")], nextCursor: null });
    // As the file area holds it: the panel is rebuilt per file, the changes outlive it.
    const Inspector = ({ fileId }: { fileId: string }) => {
      const changes = useSingleFlight(fileId);
      const props: FilePermissionsPanelProps = { fileId, restricted: false, locale: "de", members: MEMBERS, load, grant, revoke: vi.fn(), changes };
      return <FilePermissionsPanel key={fileId} {...props} />;
    };
    const view = render(<Inspector fileId="f1" />);
    await screen.findByText("Paul (2)");
    fireEvent.change(screen.getByRole("combobox", { name: "Mitglied" }), { target: { value: "m1" } });
    fireEvent.click(screen.getByRole("button", { name: "Freigeben" }));
    view.rerender(<Inspector fileId="f2" />);
    await screen.findByText("Paul (2)");
    view.rerender(<Inspector fileId="f1" />);
    await screen.findByText("Paul (2)");
    fireEvent.change(screen.getByRole("combobox", { name: "Mitglied" }), { target: { value: "m1" } });
    const share = screen.getByRole("button", { name: "Freigeben" }) as HTMLButtonElement;
    expect(share.disabled).toBe(true);
    fireEvent.click(share);
    await act(async () => held.resolve({}));
    await waitFor(() => expect(share.disabled).toBe(false));
    expect(grant).toHaveBeenCalledTimes(1);
  });

  it("does not report a change as saved when the reload after it fails, and a later grant gets a new request id", async () => {
    let reads = 0;
    const { grant } = panel(() => {
      reads += 1;
      if (reads === 2) throw new Error("[workspace-http-status:500] Kaputt.");
      return { items: [], nextCursor: null };
    });
    await screen.findByText("Keine zusätzlichen Freigaben.");
    fireEvent.change(screen.getByRole("combobox", { name: "Mitglied" }), { target: { value: "m2" } });
    fireEvent.click(screen.getByRole("button", { name: "Freigeben" }));
    expect(await failure()).toBe("FehlerdetailsKaputt.");
    expect(screen.queryByText("Freigabe gespeichert.")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Erneut laden" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    // The reload keeps the panel busy until its answer; a grant pressed before would be refused.
    const share = screen.getByRole("button", { name: "Freigeben" }) as HTMLButtonElement;
    await waitFor(() => expect(share.disabled).toBe(false));
    fireEvent.click(share);
    await screen.findByText("Freigabe gespeichert.");
    expect(grant.mock.calls[1][2]).not.toBe(grant.mock.calls[0][2]);
  });
});

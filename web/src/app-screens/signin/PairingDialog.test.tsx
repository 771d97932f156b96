import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { DesktopAuthProvider } from "../../shared/session/DesktopAuthProvider";
import { apiRoutes, deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { PairingDialog } from "./PairingDialog";

const REDEEM = "POST /api/mobile/producer-delegations/pairing-challenges/p-1/ch-9/redeem";

function renderDialog(redeem: () => unknown) {
  const fake = installFakeBridge({
    auth_status: () => ({ authenticated: true, session: { userId: "u1" }, delegations: [] }),
    tavelo_api_request: apiRoutes({ [REDEEM]: redeem }),
  });
  const onClose = vi.fn();
  render(
    <DesktopAuthProvider>
      <PairingDialog producerId="p-1" challengeId="ch-9" onClose={onClose} />
    </DesktopAuthProvider>,
  );
  return { fake, onClose };
}

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("PairingDialog", () => {
  it("redeems the challenge, refreshes the session and closes", async () => {
    const answer = deferred<unknown>();
    const { fake, onClose } = renderDialog(() => answer.promise);
    await waitFor(() => expect(fake.callsOf("auth_status")).toHaveLength(1));
    expect(screen.getByRole("dialog", { name: "Nachrichtenprofil verknüpfen" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Nachrichtenprofil verknüpfen" }));
    expect(screen.getByRole("button", { name: "Wird verknüpft …" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Abbrechen" })).toHaveProperty("disabled", true);
    answer.resolve({ success: true });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(fake.callsOf("auth_status")).toHaveLength(2);
  });

  it.each([
    [{ success: false, message: "Die Anfrage ist abgelaufen." }, "Die Anfrage ist abgelaufen."],
    [{}, "Das Nachrichtenprofil konnte nicht verknüpft werden."],
  ])("stays open with the failure for %j", async (answer, text) => {
    const { onClose } = renderDialog(() => answer);
    fireEvent.click(screen.getByRole("button", { name: "Nachrichtenprofil verknüpfen" }));
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Nachrichtenprofil verknüpfen" })).toHaveProperty("disabled", false);
  });

  it("closes on cancel without a request", () => {
    const { fake, onClose } = renderDialog(() => ({ success: true }));
    fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    fireEvent.click(screen.getByRole("button", { name: "Schließen" }));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(fake.callsOf("tavelo_api_request")).toHaveLength(0);
  });

  it("opened by a link, takes focus itself, keeps Tab inside, and Escape closes it unless it is linking", async () => {
    const answer = deferred<unknown>();
    const { onClose } = renderDialog(() => answer.promise);
    const dialog = screen.getByRole("dialog", { name: "Nachrichtenprofil verknüpfen" });
    expect(document.activeElement).toBe(dialog);
    fireEvent.keyDown(dialog, { key: "Tab" });
    expect(dialog.contains(document.activeElement) && document.activeElement !== dialog).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Nachrichtenprofil verknüpfen" }));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    answer.resolve({ success: false });
    await screen.findByRole("alert");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

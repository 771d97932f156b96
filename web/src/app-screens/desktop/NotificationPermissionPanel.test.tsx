import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { NotificationPermissionPanel } from "./NotificationPermissionPanel";

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("NotificationPermissionPanel", () => {
  it("offers to allow while undecided, then the test notification once granted", async () => {
    let permission = "default";
    const fake = installFakeBridge({
      tavelo_notification_permission: ({ request }) => {
        if (request) permission = "granted";
        return permission;
      },
      tavelo_notification_test: () => null,
    });
    render(<NotificationPermissionPanel native />);

    expect(await screen.findByText("Systemmitteilungen sind noch nicht aktiviert.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Status erneut prüfen" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Test-Mitteilung anzeigen" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Mitteilungen erlauben" }));
    expect(await screen.findByText("Systemmitteilungen sind erlaubt.")).toBeTruthy();
    expect(fake.callsOf("tavelo_notification_permission")).toEqual([{ request: false }, { request: true }]);
    expect(screen.queryByRole("button", { name: "Mitteilungen erlauben" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Test-Mitteilung anzeigen" }));
    expect(await screen.findByText(/Test-Mitteilung an das System übergeben/)).toBeTruthy();
    expect(fake.callsOf("tavelo_notification_test")).toEqual([
      { title: "Tavelo Test", body: "Dies ist deine Test-Mitteilung." },
    ]);
  });

  it.each([
    ["an unknown status", () => "maybe"],
    [
      "a failed read",
      () => {
        throw "macOS notification status could not be read.";
      },
    ],
  ])("shows the read failure text for %s", async (_case, answer) => {
    installFakeBridge({ tavelo_notification_permission: answer });
    render(<NotificationPermissionPanel native />);
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Der Mitteilungsstatus konnte nicht gelesen werden. Bitte erneut prüfen.",
    );
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("ignores a window focus while a read is still running", async () => {
    const pending = deferred<string>();
    const fake = installFakeBridge({ tavelo_notification_permission: () => pending.promise });
    const { unmount } = render(<NotificationPermissionPanel native />);
    expect(screen.getByRole("status").textContent).toBe("Mitteilungsstatus wird geprüft …");
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(fake.callsOf("tavelo_notification_permission")).toHaveLength(1);
    unmount();
    await act(async () => pending.resolve("granted"));
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { DesktopAuthProvider, useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { apiRoutes, deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { CommandHandler, FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { LoginScreen } from "../signin/LoginScreen";
import { AccountPages } from "./AccountPages";

const EMAIL_METHOD = { provider: "email", value: "ada@example.org", label: "ada@example.org", primary: true };
const PHONE_METHOD = { provider: "phone", value: "+4930123", label: "", primary: false };

function account(overrides: Record<string, unknown> = {}) {
  return {
    userId: "u1",
    pseudo: "ada",
    email: "ada@example.org",
    avatarUrl: "",
    primaryPhoneNumber: "",
    requiresProfileCompletion: false,
    linkedAuthMethods: [EMAIL_METHOD, PHONE_METHOD],
    newsletterEnabled: true,
    missingYouEnabled: false,
    notificationPhoneNumber: "+4930999",
    ...overrides,
  };
}

// The top state of the app as far as these pages matter: signed in shows them, signed out the login.
function Frame() {
  const auth = useDesktopAuth();
  if (auth.initializing) return null;
  return auth.authenticated ? <AccountPages /> : <LoginScreen />;
}

let fake: FakeNativeBridge;
let deletionReceipt: unknown;

function renderAccount(routes: Record<string, CommandHandler> = {}, commands: Record<string, CommandHandler> = {}) {
  let signedIn = true;
  fake = installFakeBridge({
    auth_status: () => ({
      authenticated: signedIn,
      session: signedIn ? { userId: "u1", pseudo: "ada", email: "ada@example.org" } : null,
      delegations: [],
    }),
    auth_logout: () => {
      signedIn = false;
      return null;
    },
    tavelo_account_deletion_status: () => deletionReceipt,
    "plugin:autostart|is_enabled": () => true,
    tavelo_notification_permission: () => "granted",
    tavelo_get_native_push_preferences: () => ({ messagePreviewEnabled: false }),
    tavelo_api_request: apiRoutes({ "GET /api/mobile/account": () => account(), ...routes }),
    ...commands,
  });
  render(
    <LocaleProvider>
      <DesktopAuthProvider>
        <Frame />
      </DesktopAuthProvider>
    </LocaleProvider>,
  );
}

function apiCalls(method: string, path: string) {
  return fake
    .callsOf("tavelo_api_request")
    .map((args) => args.request as { method: string; path: string; body?: unknown })
    .filter((request) => request.method === method && request.path === path);
}

async function openPage(name: string) {
  await screen.findByRole("button", { name });
  fireEvent.click(screen.getByRole("button", { name }));
}

const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });

beforeEach(() => {
  deletionReceipt = null;
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("profile page", () => {
  it("shows the loaded name, tracks unsaved edits and saves the pseudo", async () => {
    renderAccount({ "PATCH /api/mobile/account/pseudo": () => ({}) });
    await waitFor(() => expect(apiCalls("GET", "/api/mobile/account").length).toBeGreaterThanOrEqual(2));
    expect(document.querySelector(".account-profile__name")?.textContent).toBe("ada");
    expect(screen.getByText("Alle Änderungen gespeichert")).toBeTruthy();
    expect(button("Änderungen speichern").disabled).toBe(true);

    fireEvent.change(screen.getByLabelText("Anzeigename"), { target: { value: "@grace" } });
    expect(document.querySelector(".account-profile__name")?.textContent).toBe("grace");
    expect(screen.getByText("Nicht gespeicherte Änderungen")).toBeTruthy();
    fireEvent.click(button("Änderungen speichern"));
    expect(await screen.findByText("Profil gespeichert.")).toBeTruthy();
    expect(apiCalls("PATCH", "/api/mobile/account/pseudo")[0].body).toEqual({ pseudo: "grace" });
  });

  it("names a save's transport failure in the interface's language, and a save that succeeds takes it down", async () => {
    localStorage.setItem(LOCALE_KEY, "en");
    let saves = 0;
    renderAccount({
      "PATCH /api/mobile/account/pseudo": () => {
        if (++saves === 1) throw "error sending request: Failed to connect to api.tavelo.app port 443 after 3 ms: Couldn't connect to server";
        return {};
      },
    });
    await waitFor(() => expect(screen.getByLabelText("Display name")).toHaveProperty("value", "@ada"));
    fireEvent.change(screen.getByLabelText("Display name"), { target: { value: "@grace" } });
    fireEvent.click(button("Save changes"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "No connection to the Tavelo service. Please check the internet connection.",
    );
    fireEvent.click(button("Save changes"));
    expect(await screen.findByText("Profile saved.")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["an emptied display name", "Anzeigename", "@", "Gib einen Anzeigenamen ein."],
    ["an e-mail without an at sign", "E-Mail", "kein-at", "Gib eine gültige E-Mail-Adresse ein, zum Beispiel name@example.com."],
    ["an emptied e-mail", "E-Mail", " ", "Gib eine gültige E-Mail-Adresse ein, zum Beispiel name@example.com."],
  ])("refuses %s with a reason before sending and reports nothing as saved", async (_case, field, value, reason) => {
    renderAccount({ "PATCH /api/mobile/account/pseudo": () => ({}), "PATCH /api/mobile/account/email": () => ({}) });
    await waitFor(() => expect(screen.getByLabelText("E-Mail")).toHaveProperty("value", "ada@example.org"));
    fireEvent.change(screen.getByLabelText(field), { target: { value } });
    fireEvent.click(button("Änderungen speichern"));
    expect((await screen.findByRole("alert")).textContent).toBe(reason);
    expect(screen.queryByText("Profil gespeichert.")).toBeNull();
    expect([...apiCalls("PATCH", "/api/mobile/account/pseudo"), ...apiCalls("PATCH", "/api/mobile/account/email")]).toEqual([]);
  });

  it("keeps what the user typed before the first load answered, as unsaved against the answer", async () => {
    const loaded = deferred<unknown>();
    renderAccount({ "GET /api/mobile/account": () => loaded.promise });
    const field = await screen.findByLabelText<HTMLInputElement>("Anzeigename");
    fireEvent.change(field, { target: { value: "@grace" } });
    await act(async () => loaded.resolve(account()));
    await waitFor(() => expect(screen.getByLabelText("E-Mail")).toHaveProperty("value", "ada@example.org"));
    expect(screen.getByLabelText<HTMLInputElement>("Anzeigename").value).toBe("@grace");
    expect(screen.getByText("Nicht gespeicherte Änderungen")).toBeTruthy();
    expect(button("Änderungen speichern").disabled).toBe(false);
  });

  it.each([
    ["the upload", false],
    ["adopting it as the avatar", true],
  ])(
    "after a failure at %s, deletes an uploaded picture that never became the avatar",
    async (_step, uploadSucceeds) => {
      renderAccount(
        {
          "PATCH /api/mobile/account/avatar": () => {
            throw "Das Bild wurde abgelehnt.";
          },
          "DELETE /api/mobile/messenger/uploads/images/img-7": () => ({}),
        },
        {
          tavelo_pick_messenger_image: () => ({
            uploadToken: "t".repeat(43),
            fileName: "a.png",
            contentType: "image/png",
            sizeBytes: 3,
            sha256: "0".repeat(64),
          }),
          tavelo_upload_messenger_image: () => {
            if (!uploadSucceeds) throw "Das Bild ist leer oder größer als 25 MB.";
            return { success: true, media: { mediaId: "img-7" } };
          },
          tavelo_discard_upload_token: () => true,
        },
      );
      await openPage("Bild auswählen");
      expect((await screen.findByRole("alert")).textContent).toBe(
        uploadSucceeds ? "Das Bild wurde abgelehnt." : "Das Bild ist leer oder größer als 25 MB.",
      );
      expect(apiCalls("DELETE", "/api/mobile/messenger/uploads/images/img-7")).toHaveLength(uploadSucceeds ? 1 : 0);
      expect(button("Bild auswählen").disabled).toBe(false);
    },
  );

  it("ends quietly when no picture is chosen", async () => {
    renderAccount({}, { tavelo_pick_messenger_image: () => null });
    await openPage("Bild auswählen");
    await waitFor(() => expect(button("Bild auswählen").disabled).toBe(false));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(fake.callsOf("tavelo_upload_messenger_image")).toHaveLength(0);
  });
});

describe("security page", () => {
  it("never lets the last sign-in method be removed", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    renderAccount({ "DELETE /api/mobile/account/methods": () => ({ message: "Methode entfernt." }) });
    await openPage("Sicherheit");
    const removeButtons = await screen.findAllByRole<HTMLButtonElement>("button", { name: "Entfernen" });
    expect(removeButtons.map((b) => b.disabled)).toEqual([false, false]);

    fireEvent.click(removeButtons[1]);
    expect(window.confirm).toHaveBeenCalledWith("Login-Methode „phone“ wirklich entfernen?");
    expect(await screen.findByText("Methode entfernt.")).toBeTruthy();
    expect(apiCalls("DELETE", "/api/mobile/account/methods")[0].body).toEqual({ provider: "phone", value: "+4930123" });
    await waitFor(() =>
      expect(screen.getAllByRole<HTMLButtonElement>("button", { name: "Entfernen" })).toHaveLength(1),
    );
    expect(button("Entfernen").disabled).toBe(true);
  });

  it("enables saving a password only for two equal entries of eight characters and empties them after", async () => {
    renderAccount({
      "GET /api/mobile/account": () => account({ passwordNeedsToBeChanged: true }),
      "PATCH /api/mobile/account/password": () => {
        throw "Das Passwort ist zu schwach.";
      },
    });
    await openPage("Sicherheit");
    const first = screen.getByLabelText<HTMLInputElement>("Neues Passwort");
    const second = screen.getByLabelText<HTMLInputElement>("Passwort wiederholen");
    await screen.findByText("Dein Konto verlangt ein neues Passwort.");

    const cases: [string, string, boolean, string | null][] = [
      ["abcdefg", "abcdefg", false, null],
      ["abcdefgh", "abcdefgx", false, "Die Passwörter stimmen nicht überein."],
      ["abcdefgh", "", false, null],
      ["abcdefgh", "abcdefgh", true, null],
    ];
    for (const [password, repeat, enabled, mismatch] of cases) {
      fireEvent.change(first, { target: { value: password } });
      fireEvent.change(second, { target: { value: repeat } });
      expect(button("Passwort speichern").disabled).toBe(!enabled);
      expect(screen.queryByText("Die Passwörter stimmen nicht überein.")?.textContent ?? null).toBe(mismatch);
    }
    fireEvent.click(button("Passwort speichern"));
    expect((await screen.findByRole("alert")).textContent).toBe("Das Passwort ist zu schwach.");
    expect([first.value, second.value]).toEqual(["", ""]);
    expect(apiCalls("PATCH", "/api/mobile/account/password")[0].body).toEqual({
      password: "abcdefgh",
      passwordRepeat: "abcdefgh",
    });
  });

  it.each([
    [20, 1],
    [600, 10],
  ])(
    "says a challenge of %i s is valid for about %i minutes, verifies it and links the method",
    async (seconds, minutes) => {
      renderAccount({
        "POST /api/mobile/account/methods/email/start": () => ({ expiresInSeconds: seconds }),
        "POST /api/mobile/account/methods/email/verify": () => ({}),
      });
      await openPage("Sicherheit");
      fireEvent.change(screen.getByLabelText("E-Mail-Adresse"), { target: { value: " neu@example.org " } });
      fireEvent.click(button("Code anfordern"));
      expect(await screen.findByText(`Code für neu@example.org; gültig für ungefähr ${minutes} Minuten.`)).toBeTruthy();
      expect(screen.getByText("Bestätigungscode wurde gesendet.")).toBeTruthy();
      expect(button("Code bestätigen").disabled).toBe(true);

      fireEvent.change(screen.getByLabelText("Bestätigungscode"), { target: { value: "123456" } });
      fireEvent.click(button("Code bestätigen"));
      expect(await screen.findByText("Login-Methode wurde verknüpft.")).toBeTruthy();
      expect(apiCalls("POST", "/api/mobile/account/methods/email/verify")[0].body).toEqual({
        email: "neu@example.org",
        code: "123456",
      });
      expect(screen.getByLabelText<HTMLInputElement>("E-Mail-Adresse").value).toBe("");
      expect(screen.queryByLabelText("Bestätigungscode")).toBeNull();
    },
  );
});

describe("notifications page", () => {
  it("puts the autostart switch back when the system refuses and keeps the email preferences of the account", async () => {
    renderAccount({}, { "plugin:autostart|disable": () => null });
    localStorage.setItem("tavelo.desktop.autostart.v1", "enabled");
    await openPage("Benachrichtigungen");
    const autostart = await screen.findByRole<HTMLInputElement>("switch", {
      name: "Tavelo bei der Anmeldung automatisch starten",
    });
    await waitFor(() => expect(autostart.disabled).toBe(false));
    expect(autostart.checked).toBe(true);

    fireEvent.click(autostart);
    expect(
      await screen.findByText(
        "Der Autostart konnte nicht geändert werden: Der Autostart wurde vom Betriebssystem nicht deaktiviert.",
      ),
    ).toBeTruthy();
    expect(autostart.checked).toBe(true);

    expect(screen.getByRole<HTMLInputElement>("switch", { name: "Newsletter erhalten" }).checked).toBe(true);
    expect(screen.getByRole<HTMLInputElement>("switch", { name: "„Wir vermissen dich“-Hinweise" }).checked).toBe(false);
    expect(screen.getByLabelText<HTMLInputElement>("Telefonnummer").value).toBe("+4930999");
    expect(await screen.findByText("Systemmitteilungen sind erlaubt.")).toBeTruthy();
  });
});

describe("delete account page", () => {
  it.each([
    ["löschen", false],
    [" LÖSCHEN", false],
    ["LÖSCHEN ", false],
    ["LOESCHEN", false],
    ["LÖSCHEN", true],
  ])("enables the request for %j: %s", async (typed, enabled) => {
    renderAccount();
    await openPage("Konto löschen");
    fireEvent.change(screen.getByLabelText("Zur Bestätigung LÖSCHEN eingeben"), { target: { value: typed } });
    expect(button("Kontolöschung anfragen").disabled).toBe(!enabled);
  });

  it("signs out after the request and the login screen keeps sign-in blocked while the receipt exists", async () => {
    renderAccount(
      {},
      {
        tavelo_delete_account: () => {
          deletionReceipt = {
            status: "pending",
            message: "Zugang gesperrt.",
            operationId: "op-42",
            completionBlockers: [],
          };
          return deletionReceipt;
        },
      },
    );
    await openPage("Konto löschen");
    fireEvent.change(screen.getByLabelText("Zur Bestätigung LÖSCHEN eingeben"), { target: { value: "LÖSCHEN" } });
    fireEvent.click(button("Kontolöschung anfragen"));

    await waitFor(() => expect(document.querySelector(".desktop-login__deletion")).not.toBeNull());
    const block = document.querySelector(".desktop-login__deletion")!;
    expect(block.textContent).toContain("Kontolöschung: pending");
    expect(block.textContent).toContain("Vorgangsreferenz: op-42");
    const signIn = document.querySelector<HTMLButtonElement>(".desktop-login__primary")!;
    expect(signIn.textContent).toBe("Im Browser anmelden");
    expect(signIn.disabled).toBe(true);
    expect(fake.callsOf("auth_logout")).toHaveLength(1);
  });

  it("returns to the login screen after the deletion even when the sign-out fails", async () => {
    renderAccount(
      {},
      {
        tavelo_delete_account: () => ({ status: "completed", message: "", operationId: "op-43", completionBlockers: [] }),
        auth_logout: () => {
          throw "Abmeldung beim Dienst fehlgeschlagen.";
        },
      },
    );
    await openPage("Konto löschen");
    fireEvent.change(screen.getByLabelText("Zur Bestätigung LÖSCHEN eingeben"), { target: { value: "LÖSCHEN" } });
    fireEvent.click(button("Kontolöschung anfragen"));
    await waitFor(() => expect(document.querySelector(".desktop-login__primary")).not.toBeNull());
    expect(fake.callsOf("auth_logout")).toHaveLength(1);
  });

  it("keeps the session and shows the failure when the request fails", async () => {
    renderAccount(
      {},
      {
        tavelo_delete_account: () => {
          throw "Löschstatus konnte nicht geladen werden: offline";
        },
      },
    );
    await openPage("Konto löschen");
    fireEvent.change(screen.getByLabelText("Zur Bestätigung LÖSCHEN eingeben"), { target: { value: "LÖSCHEN" } });
    fireEvent.click(button("Kontolöschung anfragen"));
    expect((await screen.findByRole("alert")).textContent).toBe("Löschstatus konnte nicht geladen werden: offline");
    expect(fake.callsOf("auth_logout")).toHaveLength(0);
    expect(button("Kontolöschung anfragen").disabled).toBe(false);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { NativeBridge } from "../../shared/bridge";
import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { DesktopAuthProvider, useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { KeychainNotice } from "./KeychainNotice";
import { LoginScreen } from "./LoginScreen";

const DISK_FULL = "Der Schlüsselbund kann die Anmeldung nicht speichern, weil sein Datenträger voll ist.";
const LOCKED = "Der Schlüsselbund kann die Anmeldung nicht speichern: Cannot create an item in a locked collection";
const SIGNED_IN = { authenticated: true, session: { userId: "u1" }, delegations: [] };

const listeners = new Map<string, Set<(payload: unknown) => void>>();

function installShell(answers: Record<string, () => unknown>) {
  window.__TAVELO__ = {
    invoke: async (command: string) => {
      const answer = answers[command];
      if (!answer) throw `Command ${command} not found`;
      return answer();
    },
    listen: (event: string, handler: (payload: unknown) => void) => {
      const handlers = listeners.get(event) ?? new Set();
      listeners.set(event, handlers);
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  } as NativeBridge;
}

function notice(keychainFailure: string | null) {
  act(() => {
    for (const handler of listeners.get("tavelo-session-keychain") ?? []) handler({ keychainFailure });
  });
}

function SignOut() {
  const auth = useDesktopAuth();
  return auth.authenticated ? (
    <button type="button" onClick={() => void auth.logout()}>
      sign out
    </button>
  ) : (
    <LoginScreen />
  );
}

function renderShell() {
  render(
    <LocaleProvider>
      <DesktopAuthProvider>
        <KeychainNotice />
        <SignOut />
      </DesktopAuthProvider>
    </LocaleProvider>,
  );
}

const bar = () => document.querySelector(".session-keychain-notice")?.textContent ?? null;

afterEach(() => {
  cleanup();
  delete window.__TAVELO__;
  listeners.clear();
  localStorage.clear();
});

describe("KeychainNotice", () => {
  it("says in the user's language that the session lasts until quit while the keychain refuses it", async () => {
    localStorage.setItem(LOCALE_KEY, "en");
    installShell({
      auth_status: () => ({ ...SIGNED_IN, keychainFailure: DISK_FULL }),
      auth_logout: () => null,
      tavelo_account_deletion_status: () => null,
    });
    renderShell();
    await screen.findByRole("button", { name: "sign out" });
    expect(bar()).toBe(
      "The keychain cannot store your sign-in because its disk is full. You stay signed in until Tavelo quits; as soon as there is space again, the sign-in is stored.",
    );
    expect(bar()).not.toContain("Couldn't");

    // Stored: the bar goes; another refusal later names the keychain's own words.
    notice(null);
    expect(bar()).toBeNull();
    notice(LOCKED);
    expect(bar()).toBe(
      "The keychain cannot store your sign-in (Cannot create an item in a locked collection). You stay signed in until Tavelo quits; as soon as the keychain accepts it, the sign-in is stored.",
    );

    // Signed out, the bar goes with the session, and a late notice brings nothing back.
    fireEvent.click(screen.getByRole("button", { name: "sign out" }));
    await screen.findByRole("button", { name: "Sign in with browser" });
    expect(bar()).toBeNull();
    notice(DISK_FULL);
    expect(bar()).toBeNull();
  });

  it("a sign-in the keychain cannot take says why on the login screen, without the keychain's raw words", async () => {
    installShell({
      auth_status: () => ({ authenticated: false, session: null, delegations: [] }),
      auth_login: () => {
        throw DISK_FULL;
      },
      tavelo_account_deletion_status: () => null,
    });
    renderShell();
    fireEvent.click(await screen.findByRole("button", { name: "Im Browser anmelden" }));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Der Schlüsselbund kann deine Anmeldung nicht speichern, weil sein Datenträger voll ist. Bitte schaffe Platz und melde dich dann an.",
    );
    expect(bar()).toBeNull();
  });
});

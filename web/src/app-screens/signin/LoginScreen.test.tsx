import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { DesktopAuthProvider } from "../../shared/session/DesktopAuthProvider";
import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { CommandHandler } from "../../shared/testing/fakeNativeBridge";
import { LoginScreen } from "./LoginScreen";

const SIGNED_OUT = { authenticated: false, session: null, delegations: [] };

function renderLogin(handlers: Record<string, CommandHandler>) {
  const fake = installFakeBridge({ tavelo_account_deletion_status: () => null, ...handlers });
  render(
    <LocaleProvider>
      <DesktopAuthProvider>
        <LoginScreen />
      </DesktopAuthProvider>
    </LocaleProvider>,
  );
  return fake;
}

const primary = () => document.querySelector<HTMLButtonElement>(".desktop-login__primary")!;

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
  localStorage.clear();
});

describe("LoginScreen", () => {
  it("offers the browser sign-in after a signed-out start check and shows a sign-in failure", async () => {
    renderLogin({
      auth_status: () => SIGNED_OUT,
      auth_login: () => {
        throw "Eine Anmeldung läuft bereits.";
      },
    });
    expect(primary().textContent).toBe("Gespeicherte Sitzung wird geprüft …");
    expect(primary().disabled).toBe(true);
    await screen.findByRole("button", { name: "Im Browser anmelden" });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText("Stattdessen im Browser neu anmelden")).toBeNull();
    expect(screen.getByText(/sicher über tavelo\.app/)).toBeTruthy();

    fireEvent.click(primary());
    expect(primary().textContent).toBe("Browser-Anmeldung läuft …");
    expect((await screen.findByRole("alert")).textContent).toBe("Eine Anmeldung läuft bereits.");
    expect(primary().disabled).toBe(false);
  });

  it("offers a retry of the stored session and a fresh sign-in after a network failure", async () => {
    let statusAnswer: CommandHandler = () => {
      throw "Tavelo API ist nicht erreichbar.";
    };
    const fake = renderLogin({ auth_status: (args) => statusAnswer(args), auth_login: () => SIGNED_OUT });
    await screen.findByRole("button", { name: "Gespeicherte Sitzung erneut prüfen" });
    expect(screen.getByRole("alert").textContent).toBe("Tavelo API ist nicht erreichbar.");
    expect(screen.getByRole("button", { name: "Stattdessen im Browser neu anmelden" })).toBeTruthy();

    statusAnswer = () => SIGNED_OUT;
    fireEvent.click(primary());
    await screen.findByRole("button", { name: "Im Browser anmelden" });
    expect(fake.callsOf("auth_status")).toHaveLength(2);
    expect(fake.callsOf("auth_login")).toHaveLength(0);
  });

  it("names a sign-in's transport failure in the interface's language, and the next attempt takes it down", async () => {
    localStorage.setItem(LOCALE_KEY, "en");
    let logins = 0;
    renderLogin({
      auth_status: () => SIGNED_OUT,
      auth_login: () => {
        if (++logins === 1) throw "error sending request: CONNECT tunnel failed, response 407";
        return SIGNED_OUT;
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Sign in with browser" }));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "The proxy asks for a sign-in. Please check the proxy credentials in the system settings.",
    );
    fireEvent.click(primary());
    await act(async () => {});
    expect(logins).toBe(2);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("falls back to the German text when the failure has none", async () => {
    renderLogin({
      auth_status: () => {
        throw "";
      },
    });
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Die gespeicherte Sitzung konnte nicht geprüft werden.",
    );
  });

  it("blocks sign-in while a deletion receipt is stored and polls its status every 10 s", async () => {
    vi.useFakeTimers();
    let status: unknown = { status: "pending", message: "Die Löschung läuft.", operationId: "op-1" };
    const fake = renderLogin({ auth_status: () => SIGNED_OUT, tavelo_account_deletion_status: () => status });
    await act(() => vi.advanceTimersByTimeAsync(0));
    const block = document.querySelector(".desktop-login__deletion")!;
    expect(block.getAttribute("role")).toBe("status");
    expect(block.textContent).toContain("Kontolöschung: pending");
    expect(block.textContent).toContain("Die Löschung läuft.");
    expect(block.textContent).toContain("Vorgangsreferenz: op-1");
    expect(primary().textContent).toBe("Im Browser anmelden");
    expect(primary().disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Status aktualisieren" }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fake.callsOf("tavelo_account_deletion_status")).toHaveLength(2);

    status = null;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(fake.callsOf("tavelo_account_deletion_status")).toHaveLength(3);
    expect(document.querySelector(".desktop-login__deletion")).toBeNull();
    expect(primary().disabled).toBe(false);
  });
});

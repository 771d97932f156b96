import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { DesktopAuthProvider, useDesktopAuth } from "./DesktopAuthProvider";
import { invokeCommand } from "../bridge";
import { installFakeBridge, removeFakeBridge } from "../testing/fakeNativeBridge";

const wrapper = ({ children }: { children: ReactNode }) => <DesktopAuthProvider>{children}</DesktopAuthProvider>;

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("DesktopAuthProvider", () => {
  it("does not check a session outside the shell", () => {
    const { result } = renderHook(() => useDesktopAuth(), { wrapper });
    expect(result.current).toMatchObject({ native: false, initializing: false, authenticated: false, error: "" });
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("a sign-in that ends authenticated %s brings the window forward %i times", async (authenticated, shown) => {
    const fake = installFakeBridge({
      auth_status: () => ({ authenticated: false }),
      auth_login: () => (authenticated ? { authenticated: true, session: { userId: "u1" }, delegations: [] } : { authenticated: false }),
      desktop_show_main_window: () => null,
    });
    const { result } = renderHook(() => useDesktopAuth(), { wrapper });
    await waitFor(() => expect(result.current.initializing).toBe(false));
    await act(() => result.current.login());
    expect(result.current.authenticated).toBe(authenticated);
    expect(fake.callsOf("desktop_show_main_window")).toHaveLength(shown);
  });

  it("keeps the user signed in when the sign-out fails", async () => {
    installFakeBridge({
      auth_status: () => ({ authenticated: true, session: { userId: "u1" }, delegations: [] }),
      auth_logout: () => {
        throw "";
      },
    });
    const { result } = renderHook(() => useDesktopAuth(), { wrapper });
    await waitFor(() => expect(result.current.authenticated).toBe(true));
    await act(() => result.current.logout());
    expect(result.current).toMatchObject({
      authenticated: true,
      loading: false,
      error: "Die Abmeldung konnte nicht abgeschlossen werden.",
    });
    expect(result.current.session?.userId).toBe("u1");
  });

  describe("a session the native side ended", () => {
    const NO_SESSION = "Keine gespeicherte Tavelo-Sitzung vorhanden.";

    function signedInShell(failure: string) {
      let stored = true;
      const fake = installFakeBridge({
        auth_status: () => (stored ? { authenticated: true, session: { userId: "u1" }, delegations: [] } : { authenticated: false }),
        tavelo_api_request: () => {
          throw failure;
        },
      });
      return { fake, forget: () => (stored = false) };
    }

    it("a burst of commands failing with the no-session text checks the session once and signs out", async () => {
      const { fake, forget } = signedInShell(NO_SESSION);
      const { result } = renderHook(() => useDesktopAuth(), { wrapper });
      await waitFor(() => expect(result.current.authenticated).toBe(true));
      forget();
      const failures = Array.from({ length: 3 }, () => invokeCommand("tavelo_api_request").catch((failure) => failure));
      // The callers still get their failure.
      expect(await Promise.all(failures)).toEqual([NO_SESSION, NO_SESSION, NO_SESSION]);
      await waitFor(() => expect(result.current.authenticated).toBe(false));
      await act(() => invokeCommand("tavelo_api_request").catch(() => {}));
      expect(fake.callsOf("auth_status")).toHaveLength(2);
      expect(result.current).toMatchObject({ error: "", sessionRecoveryPending: false });
    });

    it("other failures leave the session alone", async () => {
      const { fake } = signedInShell("Tavelo API antwortete mit Status 503.");
      const { result } = renderHook(() => useDesktopAuth(), { wrapper });
      await waitFor(() => expect(result.current.authenticated).toBe(true));
      await act(() => invokeCommand("tavelo_api_request").catch(() => {}));
      expect(fake.callsOf("auth_status")).toHaveLength(1);
      expect(result.current.authenticated).toBe(true);
    });
  });

  it("after an account deletion a failed sign-out still ends the page's session", async () => {
    installFakeBridge({
      auth_status: () => ({ authenticated: true, session: { userId: "u1" }, delegations: [] }),
      auth_logout: () => {
        throw "Abmeldung beim Dienst fehlgeschlagen.";
      },
    });
    const { result } = renderHook(() => useDesktopAuth(), { wrapper });
    await waitFor(() => expect(result.current.authenticated).toBe(true));
    await act(() => result.current.logout({ endLocally: true }));
    expect(result.current).toMatchObject({ authenticated: false, loading: false, delegations: [] });
  });

  it("refuses to be read outside its provider", () => {
    expect(() => renderHook(() => useDesktopAuth())).toThrow("useDesktopAuth must be used within DesktopAuthProvider");
  });
});

import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { DesktopAuthProvider, useDesktopAuth } from "./DesktopAuthProvider";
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

  it("refuses to be read outside its provider", () => {
    expect(() => renderHook(() => useDesktopAuth())).toThrow("useDesktopAuth must be used within DesktopAuthProvider");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { THEME_KEY, DENSITY_KEY, FOCUS_MODE_KEY, applyStoredAppearance, documentTheme, saveTheme } from "./appearance";

function prefersDark(dark: boolean) {
  window.matchMedia = vi.fn((query: string) => ({ matches: dark && query === "(prefers-color-scheme: dark)" }) as MediaQueryList);
}

const originalMatchMedia = window.matchMedia;
const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  for (const name of ["data-theme", "data-density", "data-focus-mode", "style"]) root.removeAttribute(name);
});

afterEach(() => {
  window.matchMedia = originalMatchMedia;
  vi.restoreAllMocks();
});

describe("stored appearance", () => {
  it("follows a dark system preference without a stored theme, and toggling stores light", () => {
    prefersDark(true);
    applyStoredAppearance();
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(root.style.colorScheme).toBe("dark");
    expect(documentTheme()).toBe("dark");
    saveTheme("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.style.colorScheme).toBe("light");
  });

  it("prefers the stored theme over the system and reads unknown values as the defaults", () => {
    prefersDark(true);
    localStorage.setItem(THEME_KEY, "light");
    localStorage.setItem(DENSITY_KEY, "dense");
    localStorage.setItem(FOCUS_MODE_KEY, "yes");
    applyStoredAppearance();
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.getAttribute("data-density")).toBe("comfortable");
    expect(root.getAttribute("data-focus-mode")).toBe("false");

    localStorage.setItem(THEME_KEY, "sepia");
    localStorage.setItem(DENSITY_KEY, "compact");
    localStorage.setItem(FOCUS_MODE_KEY, "true");
    prefersDark(false);
    applyStoredAppearance();
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.getAttribute("data-density")).toBe("compact");
    expect(root.getAttribute("data-focus-mode")).toBe("true");
  });

  it("falls back to the defaults when storage cannot be read", () => {
    prefersDark(false);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    applyStoredAppearance();
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.getAttribute("data-density")).toBe("comfortable");
  });
});

import { readStored, writeStored } from "../../shared/storage";

// The appearance preferences live on the document element, so the style sheet sees them from
// the first frame and every part of the page reads the same values.

export type Theme = "light" | "dark";
export type Density = "compact" | "comfortable";

export const THEME_KEY = "tavelo.desktop.theme.v1";
export const DENSITY_KEY = "tavelo.desktop.density.v1";
export const FOCUS_MODE_KEY = "tavelo.desktop.focus-mode.v1";

const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemTheme(win: Window): Theme {
  try {
    return typeof win.matchMedia === "function" && win.matchMedia(DARK_QUERY).matches ? "dark" : "light";
  } catch {
    return "light";
  }
}

export function storedTheme(win: Window = window): Theme {
  const stored = readStored(THEME_KEY);
  return stored === "light" || stored === "dark" ? stored : systemTheme(win);
}

export function storedDensity(): Density {
  return readStored(DENSITY_KEY) === "compact" ? "compact" : "comfortable";
}

export function storedFocusMode(): boolean {
  return readStored(FOCUS_MODE_KEY) === "true";
}

export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-theme", theme);
  root.style.colorScheme = theme;
}

export function applyDensity(density: Density, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-density", density);
}

export function applyFocusMode(on: boolean, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-focus-mode", on ? "true" : "false");
}

// Before the first render: the stored (or system) appearance goes onto the document element.
export function applyStoredAppearance(win: Window = window): void {
  const root = win.document.documentElement;
  applyTheme(storedTheme(win), root);
  applyDensity(storedDensity(), root);
  applyFocusMode(storedFocusMode(), root);
}

export function documentTheme(root: HTMLElement = document.documentElement): Theme {
  return root.getAttribute("data-theme") === "dark" ? "dark" : "light";
}

export function documentDensity(root: HTMLElement = document.documentElement): Density {
  return root.getAttribute("data-density") === "compact" ? "compact" : "comfortable";
}

export function documentFocusMode(root: HTMLElement = document.documentElement): boolean {
  return root.getAttribute("data-focus-mode") === "true";
}

// A user's change: onto the document element and into storage.
export function saveTheme(theme: Theme): void {
  applyTheme(theme);
  writeStored(THEME_KEY, theme);
}

export function saveDensity(density: Density): void {
  applyDensity(density);
  writeStored(DENSITY_KEY, density);
}

export function saveFocusMode(on: boolean): void {
  applyFocusMode(on);
  writeStored(FOCUS_MODE_KEY, on ? "true" : "false");
}

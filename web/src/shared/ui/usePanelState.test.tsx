import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { usePanelState } from "./usePanelState";

// A window whose width the test sets; the media query "(max-width: 900px)" follows it.
class FakeWindowWidth {
  private listeners = new Set<(event: MediaQueryListEvent) => void>();
  width = 1440;

  matchMedia = (query: string): MediaQueryList => {
    expect(query).toBe("(max-width: 900px)");
    const listeners = this.listeners;
    return {
      get matches() {
        return fake.width <= 900;
      },
      media: query,
      addEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) =>
        listeners.add(listener),
      removeEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) =>
        listeners.delete(listener),
    } as unknown as MediaQueryList;
  };

  resize(width: number) {
    const before = this.width <= 900;
    this.width = width;
    const after = this.width <= 900;
    if (before !== after) {
      for (const listener of this.listeners) listener({ matches: after } as MediaQueryListEvent);
    }
  }

  get listenerCount() {
    return this.listeners.size;
  }
}

let fake: FakeWindowWidth;
const originalMatchMedia = window.matchMedia;

beforeEach(() => {
  fake = new FakeWindowWidth();
  window.matchMedia = fake.matchMedia;
});

afterEach(() => {
  window.matchMedia = originalMatchMedia;
});

describe("usePanelState", () => {
  it("starts closed, closes when the window narrows to 900 px and stays closed when widened", () => {
    const { result } = renderHook(() => usePanelState());
    expect(result.current[0]).toBe(false);

    act(() => result.current[1](true));
    expect(result.current[0]).toBe(true);

    act(() => fake.resize(900));
    expect(result.current[0]).toBe(false);

    act(() => fake.resize(1200));
    expect(result.current[0]).toBe(false);
  });

  it("may be opened again in a narrow window and closes on the next narrowing only", () => {
    const { result } = renderHook(() => usePanelState());
    act(() => fake.resize(800));
    act(() => result.current[1](true));
    expect(result.current[0]).toBe(true);

    act(() => fake.resize(1000));
    expect(result.current[0]).toBe(true);
    act(() => fake.resize(700));
    expect(result.current[0]).toBe(false);
  });

  it("stops listening when unmounted", () => {
    const { unmount } = renderHook(() => usePanelState());
    expect(fake.listenerCount).toBe(1);
    unmount();
    expect(fake.listenerCount).toBe(0);
  });
});

import { act, cleanup, render, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { deferred } from "../testing/fakeNativeBridge";
import { MediaElement, usePreviewUrl } from "./MediaElement";

afterEach(cleanup);

describe("MediaElement", () => {
  it.each([
    ["video", "video"],
    ["audio", "audio"],
    ["image", "img"],
  ] as const)("shows %s media as <%s>, and the fallback without an address", (kind, tag) => {
    const { container, rerender } = render(<MediaElement kind={kind} url="https://cdn.test/a" fallback="none" />);
    expect(container.firstElementChild?.tagName.toLowerCase()).toBe(tag);
    rerender(<MediaElement kind={kind} url="" fallback="none" />);
    expect(container.textContent).toBe("none");
  });
});

describe("usePreviewUrl", () => {
  it("drops a load that finishes after the key changed and keeps values per key", async () => {
    const first = deferred<string>();
    let loader = () => first.promise;
    const { result, rerender } = renderHook(({ key }) => usePreviewUrl(key, loader), { initialProps: { key: "a" } });
    act(() => result.current.preview());
    expect(result.current.loading).toBe(true);

    loader = () => Promise.resolve("https://cdn.test/b");
    rerender({ key: "b" });
    expect(result.current).toMatchObject({ previewUrl: "", loading: false, error: "" });
    await act(async () => first.resolve("https://cdn.test/a"));
    expect(result.current.previewUrl).toBe("");

    await act(async () => result.current.preview());
    expect(result.current.previewUrl).toBe("https://cdn.test/b");
  });

  it("a key whose load a key change dropped is not left loading when it comes back", async () => {
    const first = deferred<string>();
    const { result, rerender } = renderHook(({ key }) => usePreviewUrl(key, () => first.promise), { initialProps: { key: "a" } });
    act(() => result.current.preview());
    rerender({ key: "b" });
    await act(async () => first.resolve("https://cdn.test/a"));
    rerender({ key: "a" });
    expect(result.current).toMatchObject({ previewUrl: "", loading: false, error: "" });
  });

  it("a current address handed through resolveFor ends the loading and keeps the shown preview", async () => {
    const { result } = renderHook(() => usePreviewUrl("a", () => Promise.resolve("https://cdn.test/a")));
    await act(async () => result.current.preview());
    const handed: string[] = [];
    await act(async () => result.current.resolveFor((url) => handed.push(url), () => {}));
    expect(handed).toEqual(["https://cdn.test/a"]);
    expect(result.current).toMatchObject({ previewUrl: "https://cdn.test/a", loading: false, error: "" });
  });

  it("stores the failure of the current load and forgets everything on close", async () => {
    let loader: () => Promise<string> = () => Promise.reject(new Error("Vorschau nicht verfügbar."));
    const { result, rerender } = renderHook(() => usePreviewUrl("a", loader));
    await act(async () => result.current.preview());
    expect(result.current).toMatchObject({ previewUrl: "", loading: false, error: "Vorschau nicht verfügbar." });

    const late = deferred<string>();
    loader = () => late.promise;
    rerender();
    act(() => result.current.preview());
    act(() => result.current.close());
    await act(async () => late.resolve("https://cdn.test/late"));
    expect(result.current).toMatchObject({ previewUrl: "", loading: false, error: "" });
  });
});

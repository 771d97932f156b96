import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useLayoutEffect, useRef } from "react";
import { afterEach, expect, it, vi } from "vitest";

import { FilePreviewPanel } from "./FilePreviewPanel";
import type { PreviewResult } from "./FilePreviewPanel";

afterEach(cleanup);

const panelProps = { name: "Notiz.txt", contentType: "text/plain", locale: "de" as const };

// Clicks "open" while the panel of this scope is committed but its effects have not run yet,
// as a user's click can land when the page is busy.
function OpenedBeforeEffects({ scopeKey, load }: { scopeKey: string; load: (signal: AbortSignal) => Promise<PreviewResult> }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const button = [...box.current!.querySelectorAll("button")].find((b) => b.textContent === "Vorschau öffnen");
    button?.click();
  }, [scopeKey]);
  return (
    <div ref={box}>
      <FilePreviewPanel scopeKey={scopeKey} load={load} {...panelProps} />
    </div>
  );
}

it.each([
  ["just shown", ["ws:m1:f1:1"]],
  ["just switched to another file", ["ws:m1:f0:1", "ws:m1:f1:1"]],
])("keeps a load started on a panel %s before its effects ran", async (_case, scopes) => {
  const signals: AbortSignal[] = [];
  const load = (signal: AbortSignal) => {
    signals.push(signal);
    return new Promise<PreviewResult>((resolve) => setTimeout(() => resolve({ text: `Hallo ${signals.length}`, truncated: false }), 0));
  };
  const { rerender } = render(<OpenedBeforeEffects scopeKey={scopes[0]} load={load} />);
  for (const scope of scopes.slice(1)) {
    fireEvent.click(screen.getByRole("button", { name: "Vorschau schließen" }));
    rerender(<OpenedBeforeEffects scopeKey={scope} load={load} />);
  }
  expect((await screen.findByText(`Hallo ${scopes.length}`)).tagName).toBe("PRE");
  expect(signals.at(-1)!.aborted).toBe(false);
});

it("drops a load cut short by a scope change, so returning to the scope offers the preview again", async () => {
  const loads: ((result: PreviewResult) => void)[] = [];
  const props = {
    name: "Notiz.txt",
    contentType: "text/plain",
    locale: "de" as const,
    load: () => new Promise<PreviewResult>((resolve) => loads.push(resolve)),
  };
  const { rerender } = render(<FilePreviewPanel scopeKey="ws:m1:f1:1" {...props} />);
  fireEvent.click(screen.getByRole("button", { name: "Vorschau öffnen" }));
  expect(screen.getByRole("status").textContent).toBe("Vorschau wird geladen …");

  rerender(<FilePreviewPanel scopeKey="ws::f1:1" {...props} />);
  rerender(<FilePreviewPanel scopeKey="ws:m1:f1:1" {...props} />);
  expect(screen.queryByRole("status")).toBeNull();
  loads[0]({ text: "zu spät", truncated: false });

  fireEvent.click(screen.getByRole("button", { name: "Vorschau öffnen" }));
  loads[1]({ text: "Hallo", truncated: false });
  expect((await screen.findByText("Hallo")).tagName).toBe("PRE");
  expect(screen.queryByText("zu spät")).toBeNull();
});

it("gives up a load after 30 s, aborts it and offers the preview again", async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  try {
    const signals: AbortSignal[] = [];
    render(
      <FilePreviewPanel
        scopeKey="ws:m1:f1:1"
        {...panelProps}
        load={(signal) => {
          signals.push(signal);
          return new Promise<PreviewResult>(() => {});
        }}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Vorschau öffnen" }));
    await act(async () => vi.advanceTimersByTimeAsync(29_999));
    expect(screen.getByText("Vorschau wird geladen …")).toBeTruthy();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByRole("alert").textContent).toBe(
      "Die Vorschau konnte nicht geladen werden. Bitte erneut versuchen oder die Datei herunterladen.",
    );
    expect(signals[0].aborted).toBe(true);
    expect(screen.getByRole("button", { name: "Vorschau öffnen" })).toBeTruthy();
  } finally {
    vi.useRealTimers();
  }
});

import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";

import { FilePreviewPanel } from "./FilePreviewPanel";
import type { PreviewResult } from "./FilePreviewPanel";

afterEach(cleanup);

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

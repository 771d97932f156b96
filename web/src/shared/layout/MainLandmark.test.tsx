import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";

import { MainLandmark } from "./MainLandmark";
import { SurfaceGrid } from "./SurfaceGrid";

afterEach(cleanup);

it("keeps one main landmark: a screen's own main inside the frame's is drawn without the landmark", () => {
  const { rerender } = render(<SurfaceGrid layoutId="chats" rail={null} main={<p>Inhalt</p>} />);
  expect(screen.getAllByRole("main")).toHaveLength(1);
  rerender(
    <MainLandmark aria-label="Hauptinhalt">
      <SurfaceGrid layoutId="chats" rail={null} main={<p>Inhalt</p>} />
    </MainLandmark>,
  );
  expect(screen.getAllByRole("main").map((main) => main.getAttribute("aria-label"))).toEqual(["Hauptinhalt"]);
  expect(document.querySelector(".surface-grid")?.tagName).toBe("DIV");
});

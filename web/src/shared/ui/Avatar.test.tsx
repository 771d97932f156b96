import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { Avatar } from "./Avatar";

afterEach(cleanup);

describe("Avatar", () => {
  it("shows the first character of the name when there is no picture", () => {
    render(<Avatar name="Zoë Brandt" />);
    const avatar = screen.getByLabelText("Zoë Brandt");
    expect(avatar.className).toBe("avatar avatar--medium");
    expect(avatar.textContent).toBe("Z");
    expect(avatar.querySelector("img")).toBeNull();
  });

  it("keeps a character outside the basic plane whole", () => {
    render(<Avatar name="𝒜da" size="small" />);
    expect(screen.getByLabelText("𝒜da").textContent).toBe("𝒜");
  });

  it("shows the picture with an empty alternative text instead of the initial", () => {
    render(<Avatar name="Ada" src="https://cdn.tavelo.app/a.png" size="large" />);
    const avatar = screen.getByLabelText("Ada");
    expect(avatar.className).toBe("avatar avatar--large");
    const img = avatar.querySelector("img");
    expect(img?.getAttribute("src")).toBe("https://cdn.tavelo.app/a.png");
    expect(img?.getAttribute("alt")).toBe("");
    expect(avatar.textContent).toBe("");
  });

  it.each([
    ["online", "Online"],
    ["away", "Offline"],
    ["offline", "Offline"],
    ["", "Offline"],
  ])("labels presence %j as %s", (presence, label) => {
    render(<Avatar name="Ada" presence={presence} />);
    const dot = screen.getByRole("img", { name: label });
    expect(dot.className).toBe(`presence presence--${presence}`);
  });

  it("has no presence dot without a presence", () => {
    render(<Avatar name="Ada" />);
    expect(screen.queryByRole("img")).toBeNull();
  });
});

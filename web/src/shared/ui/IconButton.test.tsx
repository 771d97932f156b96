import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { IconButton } from "./IconButton";

afterEach(cleanup);

describe("IconButton", () => {
  it("is a ghost button by default whose label is its name and its tooltip", () => {
    render(<IconButton label="Schließen">×</IconButton>);
    const button = screen.getByRole("button", { name: "Schließen" });
    expect(button.getAttribute("type")).toBe("button");
    expect(button.className).toBe("icon-button icon-button--ghost");
    expect(button.getAttribute("title")).toBe("Schließen");
    expect(button.textContent).toBe("×");
  });

  it("adds the variant and the extra class and passes other attributes on", () => {
    const onClick = vi.fn();
    render(
      <IconButton label="Senden" variant="accent" className="composer-send" disabled={false} onClick={onClick} data-testid="send" />,
    );
    const button = screen.getByTestId("send");
    expect(button.className).toBe("icon-button icon-button--accent composer-send");
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("never submits a surrounding form", () => {
    const onSubmit = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => onSubmit(event.nativeEvent)}>
        <IconButton label="Anhängen" />
      </form>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Anhängen" }));
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

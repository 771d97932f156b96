import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { useModalFocus } from "./useModalFocus";

function Dialog({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }) {
  const { ref, onKeyDown } = useModalFocus<HTMLDivElement>(onClose);
  return (
    <div ref={ref} role="dialog" aria-modal="true" aria-label={label} onKeyDown={onKeyDown}>
      {children}
    </div>
  );
}

// A screen behind the dialogs that closes itself on Escape, as a thread panel does.
function Screen({ withField, nested }: { withField: boolean; nested: boolean }) {
  const [open, setOpen] = useState(false);
  const [inner, setInner] = useState(false);
  const [screenEscapes, setScreenEscapes] = useState(0);
  return (
    <div onKeyDown={(event) => event.key === "Escape" && setScreenEscapes((n) => n + 1)}>
      <button type="button" onClick={() => setOpen(true)}>
        Öffnen
      </button>
      <button type="button">Dahinter</button>
      <output aria-label="Screen-Escape">{screenEscapes}</output>
      {open ? (
        <Dialog label="Außen" onClose={() => setOpen(false)}>
          <button type="button">Erster</button>
          <input type="radio" aria-label="Wahl" />
          {withField ? <input aria-label="Name" /> : null}
          {nested ? (
            <button type="button" onClick={() => setInner(true)}>
              Innen öffnen
            </button>
          ) : null}
          <button type="button" hidden>
            Verborgen
          </button>
          <button type="button">Letzter</button>
          {inner ? (
            <Dialog label="Innen" onClose={() => setInner(false)}>
              <button type="button">Nur innen</button>
            </Dialog>
          ) : null}
        </Dialog>
      ) : null}
    </div>
  );
}

const focused = () => (document.activeElement as HTMLElement | null)?.getAttribute("aria-label") ?? document.activeElement?.textContent;
const open = (name = "Öffnen") => {
  const opener = screen.getByRole("button", { name });
  opener.focus();
  fireEvent.click(opener);
};
const key = (key: string, shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key, shiftKey });

afterEach(cleanup);

describe("useModalFocus", () => {
  it.each([
    { name: "takes the first text field", withField: true, nested: false, steps: [] as string[][], focus: "Name", open: ["Außen"] },
    { name: "without a text field takes the first field", withField: false, nested: false, steps: [], focus: "Wahl", open: ["Außen"] },
    { name: "Tab past the last control goes to the first", withField: false, nested: false, steps: [["focus", "Letzter"], ["Tab"]], focus: "Erster", open: ["Außen"] },
    { name: "Shift+Tab before the first goes to the last drawn one", withField: false, nested: false, steps: [["focus", "Erster"], ["Shift+Tab"]], focus: "Letzter", open: ["Außen"] },
    { name: "Tab with focus on the page comes back in", withField: false, nested: false, steps: [["blur"], ["Tab"]], focus: "Erster", open: ["Außen"] },
    { name: "focus moved behind the backdrop is pulled back", withField: true, nested: false, steps: [["focus", "Dahinter"]], focus: "Erster", open: ["Außen"] },
    { name: "Escape closes and gives focus back to the opener", withField: true, nested: false, steps: [["Escape"]], focus: "Öffnen", open: [] },
    { name: "Escape from the page still closes", withField: true, nested: false, steps: [["blur"], ["Escape"]], focus: "Öffnen", open: [] },
    { name: "a nested dialog holds the keys, then returns focus to its own opener", withField: false, nested: true, steps: [["click", "Innen öffnen"], ["Tab"], ["Escape"]], focus: "Innen öffnen", open: ["Außen"] },
  ])("$name", ({ withField, nested, steps, focus, open: stillOpen }) => {
    render(<Screen withField={withField} nested={nested} />);
    open();
    for (const [step, target] of steps) {
      if (step === "focus") screen.getByRole("button", { name: target }).focus();
      else if (step === "click") {
        screen.getByRole("button", { name: target }).focus();
        fireEvent.click(screen.getByRole("button", { name: target }));
        expect(focused()).toBe("Nur innen");
      } else if (step === "blur") (document.activeElement as HTMLElement).blur();
      else if (step === "Shift+Tab") key("Tab", true);
      else key(step);
    }
    expect(focused()).toBe(focus);
    expect(screen.queryAllByRole("dialog").map((dialog) => dialog.getAttribute("aria-label"))).toEqual(stillOpen);
    // The screen behind never saw the dialog's Escape.
    expect(screen.getByLabelText("Screen-Escape").textContent).toBe("0");
  });
});

// A dialog whose submit closes it while its opener waits for the step it started, as "Termin
// planen" does while the meeting is created.
function Scheduling({ created }: { created: Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const submit = () => {
    setBusy(true);
    setOpen(false);
    void created.then(() => setBusy(false));
  };
  return (
    <>
      <button type="button" disabled={busy} onClick={() => setOpen(true)}>
        Planen
      </button>
      {open ? (
        <Dialog label="Termin" onClose={() => setOpen(false)}>
          <button type="button" onClick={submit}>
            Speichern
          </button>
        </Dialog>
      ) : null}
    </>
  );
}

describe("useModalFocus after the dialog's own step", () => {
  it("gives focus back to an opener the step disabled once it can take it again", async () => {
    let finish!: () => void;
    render(<Scheduling created={new Promise<void>((resolve) => (finish = resolve))} />);
    const opener = screen.getByRole("button", { name: "Planen" });
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).not.toBe(opener);
    await act(async () => finish());
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });
});

describe("useModalFocus when the opener is gone", () => {
  it("gives focus to the main content region, not to the page", () => {
    function Row() {
      const [open, setOpen] = useState(false);
      return (
        <main id="tavelo-main-content" tabIndex={-1}>
          {open ? null : (
            <button type="button" onClick={() => setOpen(true)}>
              Löschen
            </button>
          )}
          {open ? (
            <Dialog label="Frage" onClose={() => setOpen(false)}>
              <button type="button">Ja</button>
            </Dialog>
          ) : null}
        </main>
      );
    }
    render(<Row />);
    open("Löschen");
    key("Escape");
    expect(document.activeElement?.id).toBe("tavelo-main-content");
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { LOCALE_KEY, LocaleProvider, useLocale } from "./locale";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

function Form() {
  const { setLocale } = useLocale();
  return (
    <form>
      <input aria-label="Name" required />
      <input aria-label="Mail" type="email" defaultValue="kein-at" />
      <input aria-label="Count" type="number" min={2} max={24} defaultValue="30" />
      <input aria-label="Own" defaultValue="x" ref={(field) => field?.setCustomValidity("Eigene Prüfung.")} />
      <button type="button" onClick={() => setLocale("en")}>
        English
      </button>
    </form>
  );
}

const field = (name: string) => screen.getByRole(name === "Count" ? "spinbutton" : "textbox", { name }) as HTMLInputElement;
const bubble = (name: string) => {
  field(name).checkValidity();
  return field(name).validationMessage;
};

describe("the form-check texts", () => {
  it("speak the interface's language, follow a change of it, and leave the page's own message alone", () => {
    render(
      <LocaleProvider>
        <Form />
      </LocaleProvider>,
    );
    expect([bubble("Name"), bubble("Mail"), bubble("Count"), bubble("Own")]).toEqual([
      "Bitte fülle dieses Feld aus.",
      "Bitte gib eine gültige E-Mail-Adresse ein.",
      "Der Wert darf höchstens 24 sein.",
      "Eigene Prüfung.",
    ]);
    act(() => screen.getByRole("button", { name: "English" }).click());
    expect(bubble("Name")).toBe("Please fill in this field.");
  });

  it("lets a field pass as soon as it is edited to a valid value", () => {
    localStorage.setItem(LOCALE_KEY, "es");
    render(
      <LocaleProvider>
        <Form />
      </LocaleProvider>,
    );
    expect(bubble("Name")).toBe("Rellena este campo.");
    fireEvent.input(field("Name"), { target: { value: "Ada" } });
    expect(field("Name").checkValidity()).toBe(true);
  });
});

import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { LOCALE_KEY, LocaleProvider, normaliseLocale, useLocale } from "./locale";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

describe("locale", () => {
  it.each([
    ["EN-GB", "en"],
    [" en ", "en"],
    ["es-MX", "es"],
    ["fr", "de"],
    ["", "de"],
    [null, "de"],
  ])("reads the stored %j as %s", (stored, locale) => {
    expect(normaliseLocale(stored)).toBe(locale);
  });

  function Probe() {
    const { locale, languageTag, setLocale, t } = useLocale();
    return (
      <button type="button" onClick={() => setLocale(locale === "en" ? "es" : "en")}>
        {`${languageTag} ${t("Hallo", "Hello", "Hola")}`}
      </button>
    );
  }

  it("starts from the stored language, and the document's lang and the key follow every change", () => {
    localStorage.setItem(LOCALE_KEY, "EN-GB");
    render(
      <LocaleProvider>
        <Probe />
      </LocaleProvider>,
    );
    const button = screen.getByRole("button");
    expect(button.textContent).toBe("en-US Hello");
    expect(document.documentElement.lang).toBe("en");
    act(() => button.click());
    expect(button.textContent).toBe("es-ES Hola");
    expect(document.documentElement.lang).toBe("es");
    expect(localStorage.getItem(LOCALE_KEY)).toBe("es");
  });

  it("answers German outside a provider", () => {
    render(<Probe />);
    expect(screen.getByRole("button").textContent).toBe("de-DE Hallo");
  });
});

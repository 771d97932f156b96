import { afterEach, describe, expect, it } from "vitest";

import { installInterfaceValidityTexts, validityText } from "./formValidity";

function form(html: string): HTMLFormElement {
  const element = document.createElement("form");
  element.innerHTML = html;
  document.body.appendChild(element);
  return element;
}

let stop = () => {};
afterEach(() => {
  stop();
  document.body.innerHTML = "";
  document.documentElement.lang = "de";
});

describe("field messages in the interface's language", () => {
  it("speaks the interface's language while the engine speaks another, and an edit is judged afresh", () => {
    stop = installInterfaceValidityTexts(document, "de");
    document.documentElement.lang = "en";
    const field = form('<input name="title" required>').querySelector("input")!;
    expect(field.form!.checkValidity()).toBe(false);
    expect(field.validationMessage).toBe("Please fill out this field.");

    field.value = "Plan";
    field.dispatchEvent(new Event("input", { bubbles: true }));
    expect(field.validity.valid).toBe(true);
    expect(field.form!.checkValidity()).toBe(true);

    // A later change of language is read at the next check.
    field.value = "";
    document.documentElement.lang = "es";
    expect(field.form!.checkValidity()).toBe(false);
    expect(field.validationMessage).toBe("Completa este campo.");
  });

  it("leaves the engine's message when both speak the same language, and the page's own message always", () => {
    stop = installInterfaceValidityTexts(document, "en-US");
    document.documentElement.lang = "en";
    const [plain, own] = Array.from(form("<input required><input required>").querySelectorAll("input"));
    own.setCustomValidity("Der Name fehlt.");
    plain.form!.checkValidity();
    expect(plain.validity.customError).toBe(false);
    document.documentElement.lang = "de";
    plain.form!.checkValidity();
    expect(plain.validationMessage).toBe("Bitte fülle dieses Feld aus.");
    expect(own.validationMessage).toBe("Der Name fehlt.");
  });

  it.each([
    ['<input type="email" value="kein-at">', "de", "Bitte gib eine gültige E-Mail-Adresse ein."],
    ['<input type="number" min="1" value="0">', "en", "The value must be 1 or more."],
    ['<input type="number" max="52" value="60">', "es", "El valor debe ser 52 o menos."],
    ['<select required><option value="">–</option></select>', "de", "Bitte wähle einen Eintrag aus der Liste."],
    ['<input type="checkbox" required>', "en", "Please check this box to continue."],
    ['<input pattern="[a-z]+" value="A1">', "de", "Bitte halte dich an das verlangte Format."],
    ['<input value="gut">', "de", ""],
  ] as const)("%s in %s", (html, locale, text) => {
    const field = form(html).elements[0] as HTMLInputElement;
    expect(validityText(field, locale)).toBe(text);
  });
});

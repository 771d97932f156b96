// The engine writes the message under an invalid field in the language it started in, the
// interface's language of the previous run. After a change of language the page says it in its
// own words until the next start, so no message appears in another language.
import { normaliseLocale } from "./locale";
import type { Locale } from "./locale";

type Field = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;
type Texts = [german: string, english: string, spanish: string];

const pick = (locale: Locale, [german, english, spanish]: Texts) =>
  locale === "en" ? english : locale === "es" ? spanish : german;

function isField(target: EventTarget | null): target is Field {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;
}

// The field's failed rule in the interface's words; empty when it breaks none.
export function validityText(field: Field, locale: Locale): string {
  const validity = field.validity;
  const input = field instanceof HTMLInputElement ? field : null;
  if (validity.valueMissing) {
    if (field instanceof HTMLSelectElement)
      return pick(locale, ["Bitte wähle einen Eintrag aus der Liste.", "Please select an item in the list.", "Selecciona un elemento de la lista."]);
    if (input?.type === "checkbox")
      return pick(locale, ["Bitte setze das Häkchen, um fortzufahren.", "Please check this box to continue.", "Marca esta casilla para continuar."]);
    return pick(locale, ["Bitte fülle dieses Feld aus.", "Please fill out this field.", "Completa este campo."]);
  }
  if (validity.typeMismatch) {
    if (input?.type === "email")
      return pick(locale, ["Bitte gib eine gültige E-Mail-Adresse ein.", "Please enter a valid email address.", "Introduce una dirección de correo válida."]);
    if (input?.type === "url")
      return pick(locale, ["Bitte gib eine gültige Internetadresse ein.", "Please enter a valid URL.", "Introduce una URL válida."]);
  }
  if (validity.tooShort && input) {
    const n = input.minLength;
    return pick(locale, [`Bitte gib mindestens ${n} Zeichen ein.`, `Please enter at least ${n} characters.`, `Introduce al menos ${n} caracteres.`]);
  }
  if (validity.tooLong && !(field instanceof HTMLSelectElement)) {
    const n = field.maxLength;
    return pick(locale, [`Bitte gib höchstens ${n} Zeichen ein.`, `Please enter at most ${n} characters.`, `Introduce como máximo ${n} caracteres.`]);
  }
  if (validity.rangeUnderflow && input) {
    const min = input.min;
    return pick(locale, [`Der Wert muss mindestens ${min} sein.`, `The value must be ${min} or more.`, `El valor debe ser ${min} o más.`]);
  }
  if (validity.rangeOverflow && input) {
    const max = input.max;
    return pick(locale, [`Der Wert darf höchstens ${max} sein.`, `The value must be ${max} or less.`, `El valor debe ser ${max} o menos.`]);
  }
  if (validity.patternMismatch)
    return pick(locale, ["Bitte halte dich an das verlangte Format.", "Please match the requested format.", "Respeta el formato solicitado."]);
  if (validity.valid) return "";
  return pick(locale, ["Bitte gib einen gültigen Wert ein.", "Please enter a valid value.", "Introduce un valor válido."]);
}

// Gives invalid fields the interface's words whenever the engine speaks another language; a
// field's own message set by the page stays. Returns the function that stops it.
export function installInterfaceValidityTexts(doc: Document, engineLanguage: string): () => void {
  const ours = new WeakSet<Field>();
  const onInvalid = (event: Event) => {
    const field = event.target;
    if (!isField(field)) return;
    if (ours.has(field)) field.setCustomValidity("");
    else if (field.validity.customError) return;
    const locale = normaliseLocale(doc.documentElement.lang);
    if (normaliseLocale(engineLanguage) === locale) return;
    const text = validityText(field, locale);
    if (!text) return;
    field.setCustomValidity(text);
    ours.add(field);
  };
  // An edit is judged afresh, by the engine's rules.
  const onEdit = (event: Event) => {
    const field = event.target;
    if (!isField(field) || !ours.has(field)) return;
    ours.delete(field);
    field.setCustomValidity("");
  };
  doc.addEventListener("invalid", onInvalid, true);
  doc.addEventListener("input", onEdit, true);
  doc.addEventListener("change", onEdit, true);
  return () => {
    doc.removeEventListener("invalid", onInvalid, true);
    doc.removeEventListener("input", onEdit, true);
    doc.removeEventListener("change", onEdit, true);
  };
}

// The engine writes its form-check bubbles ("Please fill out this field.") in its own
// language. Every field the page checks gets the interface's text instead, set as the field's
// message while it is refused and cleared as soon as the user edits it or tries again.

type Translate = (german: string, english: string, spanish: string) => string;
type Checked = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

const isChecked = (target: EventTarget | null): target is Checked =>
  target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;

// The interface's text for what the field's own rules refuse, or "" when they refuse nothing.
export function validityText(field: Checked, t: Translate): string {
  const state = field.validity;
  const type = field instanceof HTMLInputElement ? field.type : "";
  if (state.valueMissing) {
    if (type === "checkbox") return t("Bitte aktiviere dieses Kästchen, um fortzufahren.", "Please tick this box to continue.", "Marca esta casilla para continuar.");
    if (type === "radio" || field instanceof HTMLSelectElement) return t("Bitte wähle eine Option aus.", "Please choose an option.", "Elige una opción.");
    return t("Bitte fülle dieses Feld aus.", "Please fill in this field.", "Rellena este campo.");
  }
  if (state.typeMismatch) {
    if (type === "email") return t("Bitte gib eine gültige E-Mail-Adresse ein.", "Please enter a valid e-mail address.", "Introduce una dirección de correo válida.");
    if (type === "url") return t("Bitte gib eine gültige Adresse ein.", "Please enter a valid address.", "Introduce una dirección válida.");
  }
  if (state.tooShort && "minLength" in field) {
    const n = field.minLength;
    return t(`Bitte gib mindestens ${n} Zeichen ein.`, `Please enter at least ${n} characters.`, `Introduce al menos ${n} caracteres.`);
  }
  if (state.tooLong && "maxLength" in field) {
    const n = field.maxLength;
    return t(`Bitte gib höchstens ${n} Zeichen ein.`, `Please enter at most ${n} characters.`, `Introduce como máximo ${n} caracteres.`);
  }
  if (state.rangeUnderflow && field instanceof HTMLInputElement) {
    return t(`Der Wert muss mindestens ${field.min} sein.`, `The value must be at least ${field.min}.`, `El valor debe ser como mínimo ${field.min}.`);
  }
  if (state.rangeOverflow && field instanceof HTMLInputElement) {
    return t(`Der Wert darf höchstens ${field.max} sein.`, `The value must be at most ${field.max}.`, `El valor debe ser como máximo ${field.max}.`);
  }
  if (state.valid || state.customError) return "";
  return t("Bitte gib einen gültigen Wert ein.", "Please enter a valid value.", "Introduce un valor válido.");
}

// Installs the texts for the whole document; returns the function that takes them away.
export function installValidityTexts(target: Document, t: Translate): () => void {
  const ours = new Set<Checked>();
  const release = (field: Checked) => {
    if (!ours.delete(field)) return;
    field.setCustomValidity("");
  };
  const releaseAll = () => {
    for (const field of [...ours]) release(field);
  };
  const onInvalid = (event: Event) => {
    const field = event.target;
    if (!isChecked(field)) return;
    // A message the page set itself stays.
    if (field.validity.customError && !ours.has(field)) return;
    release(field);
    const text = validityText(field, t);
    if (text === "") return;
    field.setCustomValidity(text);
    ours.add(field);
  };
  const onEdit = (event: Event) => {
    if (isChecked(event.target)) release(event.target);
  };
  // Before a new try the fields are judged by their own rules again.
  const onTry = (event: Event) => {
    if (event instanceof KeyboardEvent && event.key !== "Enter") return;
    releaseAll();
  };
  target.addEventListener("invalid", onInvalid, true);
  target.addEventListener("input", onEdit, true);
  target.addEventListener("change", onEdit, true);
  target.addEventListener("pointerdown", onTry, true);
  target.addEventListener("keydown", onTry, true);
  return () => {
    target.removeEventListener("invalid", onInvalid, true);
    target.removeEventListener("input", onEdit, true);
    target.removeEventListener("change", onEdit, true);
    target.removeEventListener("pointerdown", onTry, true);
    target.removeEventListener("keydown", onTry, true);
    releaseAll();
  };
}

import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { recognitionLanguage, useDictation } from "./useDictation";
import type { Recognition, RecognitionResultEvent } from "./useDictation";

class FakeRecognition implements Recognition {
  static instances: FakeRecognition[] = [];
  static failStart = false;
  lang = "";
  continuous = false;
  interimResults = false;
  onresult: ((event: RecognitionResultEvent) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onend: (() => void) | null = null;
  started = false;
  stopped = false;
  private heard: string[] = [];

  constructor() {
    FakeRecognition.instances.push(this);
  }

  start() {
    if (FakeRecognition.failStart) throw new Error("not-allowed");
    this.started = true;
  }

  stop() {
    this.stopped = true;
  }

  // Delivers every result so far, as the platform does.
  hear(...transcripts: string[]) {
    this.heard.push(...transcripts);
    this.onresult?.({ results: this.heard.map((transcript) => [{ transcript }]) });
  }
}

const latest = () => FakeRecognition.instances[FakeRecognition.instances.length - 1];

interface Props {
  initial: string;
  contextKey: string;
  enabled: boolean;
  limit: number;
  languageTag: string;
}

// A text field's value with its dictation, as a composer holds them.
function renderField(props: Partial<Props> = {}) {
  const initialProps: Props = { initial: "", contextKey: "", enabled: true, limit: 8000, languageTag: "de-DE", ...props };
  return renderHook(
    ({ initial, contextKey, enabled, limit, languageTag }: Props) => {
      const [value, setValue] = useState(initial);
      const dictation = useDictation(setValue, value, languageTag, limit, contextKey, enabled);
      return { value, setValue, dictation };
    },
    { initialProps },
  );
}

beforeEach(() => {
  FakeRecognition.instances = [];
  FakeRecognition.failStart = false;
  (window as unknown as Record<string, unknown>).webkitSpeechRecognition = FakeRecognition;
});

afterEach(() => {
  delete (window as unknown as Record<string, unknown>).webkitSpeechRecognition;
  delete (window as unknown as Record<string, unknown>).SpeechRecognition;
});

describe("useDictation", () => {
  it("reports dictation unavailable and starts nothing without a recognition facility", () => {
    delete (window as unknown as Record<string, unknown>).webkitSpeechRecognition;
    const { result } = renderField();
    expect(result.current.dictation.supported).toBe(false);
    act(() => result.current.dictation.toggle());
    expect(result.current.dictation.listening).toBe(false);
    expect(FakeRecognition.instances).toHaveLength(0);
  });

  it.each([
    ["es-MX", "es-ES"],
    ["EN-gb", "en-US"],
    ["de-DE", "de-DE"],
    ["fr-FR", "de-DE"],
  ])("recognises %s speech as %s", (tag, language) => {
    expect(recognitionLanguage(tag)).toBe(language);
  });

  it("appends the recognised words to the text without its trailing blank, joined by single blanks", () => {
    const { result } = renderField({ initial: "Hallo  ", languageTag: "en-US" });
    act(() => result.current.dictation.toggle());
    const recognition = latest();
    expect(recognition).toMatchObject({ lang: "en-US", continuous: true, interimResults: true, started: true });
    expect(result.current.dictation.listening).toBe(true);

    act(() => recognition.hear("schöne"));
    expect(result.current.value).toBe("Hallo schöne");
    act(() => recognition.hear(" ", " Welt "));
    expect(result.current.value).toBe("Hallo schöne Welt");
  });

  it("replaces text typed while dictating with the next result", () => {
    const { result } = renderField({ initial: "Notiz" });
    act(() => result.current.dictation.toggle());
    act(() => result.current.setValue("Notiz und getippt"));
    act(() => latest().hear("diktiert"));
    expect(result.current.value).toBe("Notiz diktiert");
  });

  it("never lets the text grow beyond the limit", () => {
    const { result } = renderField({ initial: "a".repeat(3995), limit: 4000 });
    act(() => result.current.dictation.toggle());
    act(() => latest().hear("abcdefghij"));
    expect(result.current.value).toHaveLength(4000);
    expect(result.current.value.endsWith(" abcd")).toBe(true);
  });

  it("cuts before an emoji that would be split at the limit", () => {
    const { result } = renderField({ initial: "a".repeat(3997), limit: 4000 });
    act(() => result.current.dictation.toggle());
    act(() => latest().hear("b\u{1F600}"));
    expect(result.current.value).toBe(`${"a".repeat(3997)} b`);
  });

  it("toggling again stops the recognizer, and a later result changes nothing", () => {
    const { result } = renderField({ initial: "x" });
    act(() => result.current.dictation.toggle());
    const recognition = latest();
    act(() => result.current.dictation.toggle());
    expect(recognition.stopped).toBe(true);
    expect(result.current.dictation.listening).toBe(false);
    recognition.onresult?.({ results: [[{ transcript: "spät" }]] });
    expect(result.current.value).toBe("x");
  });

  it("ends listening when the recognizer ends by itself and starts a new one on the next toggle", () => {
    const { result } = renderField();
    act(() => result.current.dictation.toggle());
    act(() => latest().onend?.());
    expect(result.current.dictation.listening).toBe(false);
    act(() => result.current.dictation.toggle());
    expect(FakeRecognition.instances).toHaveLength(2);
    expect(result.current.dictation.listening).toBe(true);
  });

  it("stops and reports the error of the running recognizer in the recognition language", () => {
    const { result } = renderField({ languageTag: "en-US" });
    act(() => result.current.dictation.toggle());
    const recognition = latest();
    act(() => recognition.onerror?.({ error: "not-allowed" }));
    expect(recognition.stopped).toBe(true);
    expect(result.current.dictation).toMatchObject({
      listening: false,
      error: "Dictation could not be started. Check microphone access.",
    });
    act(() => result.current.dictation.toggle());
    expect(result.current.dictation.error).toBe("");
  });

  it("handles a failure to start as an error", () => {
    FakeRecognition.failStart = true;
    const { result } = renderField();
    act(() => result.current.dictation.toggle());
    expect(result.current.dictation).toMatchObject({
      listening: false,
      error: "Diktieren konnte nicht gestartet werden. Prüfe den Mikrofonzugriff.",
    });
  });

  it("a change of conversation stops the dictation and a late result does not reach the new draft", () => {
    const { result, rerender } = renderField({ initial: "Entwurf A", contextKey: '["u1","a"]' });
    act(() => result.current.dictation.toggle());
    const recognition = latest();
    // The platform may still deliver a result through the handler it held before the stop.
    const queuedHandler = recognition.onresult;
    rerender({ initial: "", contextKey: '["u1","b"]', enabled: true, limit: 8000, languageTag: "de-DE" });
    act(() => result.current.setValue("Entwurf B"));
    expect(recognition.stopped).toBe(true);
    expect(result.current.dictation.listening).toBe(false);

    act(() => queuedHandler?.({ results: [[{ transcript: "spät" }]] }));
    expect(result.current.value).toBe("Entwurf B");
  });

  it("does not start while disabled, and disabling stops a running dictation", () => {
    const { result, rerender } = renderField();
    act(() => result.current.dictation.toggle());
    const recognition = latest();
    rerender({ initial: "", contextKey: "", enabled: false, limit: 8000, languageTag: "de-DE" });
    expect(recognition.stopped).toBe(true);
    expect(result.current.dictation.listening).toBe(false);
    act(() => result.current.dictation.toggle());
    expect(FakeRecognition.instances).toHaveLength(1);
  });

  it("stops the running recognizer when the field goes away", () => {
    const { result, unmount } = renderField();
    act(() => result.current.dictation.toggle());
    unmount();
    expect(latest().stopped).toBe(true);
  });
});

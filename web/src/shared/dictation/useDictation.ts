import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { cutToLimit } from "../chat/cutToLimit";

// The part of the web speech-recognition interface the hook uses.
export interface RecognitionAlternative {
  transcript: string;
}

export interface RecognitionResultEvent {
  results: ArrayLike<ArrayLike<RecognitionAlternative>>;
}

export interface Recognition {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  onresult: ((event: RecognitionResultEvent) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

export type RecognitionConstructor = new () => Recognition;

export type RecognitionLanguage = "de-DE" | "en-US" | "es-ES";

export interface Dictation {
  supported: boolean;
  listening: boolean;
  error: string;
  toggle: () => void;
  stop: () => void;
}

// The standard interface, or its prefixed variant; absent in Qt WebEngine.
export function recognitionConstructor(win: Window = window): RecognitionConstructor | null {
  const scope = win as unknown as Record<string, unknown>;
  const found = scope.SpeechRecognition ?? scope.webkitSpeechRecognition;
  return typeof found === "function" ? (found as RecognitionConstructor) : null;
}

export function recognitionLanguage(languageTag: string): RecognitionLanguage {
  const tag = languageTag.toLowerCase();
  if (tag.startsWith("es")) return "es-ES";
  if (tag.startsWith("en")) return "en-US";
  return "de-DE";
}

const ERROR_TEXTS: Record<RecognitionLanguage, string> = {
  "de-DE": "Diktieren konnte nicht gestartet werden. Prüfe den Mikrofonzugriff.",
  "en-US": "Dictation could not be started. Check microphone access.",
  "es-ES": "No se pudo iniciar el dictado. Comprueba el acceso al micrófono.",
};

// The base text and every result's first alternative, joined by single blanks and cut to the limit.
export function dictatedText(base: string, event: RecognitionResultEvent, limit: number): string {
  const parts = [base];
  for (const result of Array.from(event.results)) parts.push((result[0]?.transcript ?? "").trim());
  return cutToLimit(
    parts.filter((part) => part !== "").join(" "),
    limit,
  );
}

interface Scope {
  contextKey: string;
  enabled: boolean;
}

interface DictationState {
  scope: Scope | null;
  listening: boolean;
  error: string;
}

function detach(recognition: Recognition) {
  recognition.onresult = null;
  recognition.onerror = null;
  recognition.onend = null;
  try {
    recognition.stop();
  } catch {
    // Stopping a recognizer that never ran is harmless.
  }
}

// Speech to text into one text field. A new scope (context key or enabled flag) stops a running
// recognizer, so a late result never reaches another field's text.
export function useDictation(
  setValue: (value: string) => void,
  value: string,
  languageTag = "de-DE",
  limit = 8_000,
  contextKey = "",
  enabled = true,
): Dictation {
  const [scope, setScope] = useState<Scope>({ contextKey, enabled });
  if (scope.contextKey !== contextKey || scope.enabled !== enabled) setScope({ contextKey, enabled });
  const scopeRef = useRef(scope);
  const runningRef = useRef<Recognition | null>(null);
  const valueRef = useRef(value);
  valueRef.current = value;
  const setValueRef = useRef(setValue);
  setValueRef.current = setValue;
  const [state, setState] = useState<DictationState>({ scope: null, listening: false, error: "" });

  const Constructor = recognitionConstructor();
  const supported = Constructor !== null;

  // Synchronously after the commit, so no result slips in between a scope change and the stop.
  useLayoutEffect(() => {
    scopeRef.current = scope;
    return () => {
      const running = runningRef.current;
      runningRef.current = null;
      if (running) detach(running);
    };
  }, [scope]);

  const stop = useCallback(() => {
    const running = runningRef.current;
    runningRef.current = null;
    if (running) detach(running);
    setState((current) => ({ ...current, listening: false }));
  }, []);

  const start = useCallback(() => {
    if (!Constructor) return;
    const language = recognitionLanguage(languageTag);
    const startScope = scopeRef.current;
    const base = valueRef.current.replace(/\s+$/, "");
    const fail = () => {
      if (runningRef.current === recognition) runningRef.current = null;
      detach(recognition);
      setState({ scope: startScope, listening: false, error: ERROR_TEXTS[language] });
    };

    let recognition: Recognition;
    try {
      recognition = new Constructor();
    } catch {
      setState({ scope: startScope, listening: false, error: ERROR_TEXTS[language] });
      return;
    }
    recognition.lang = language;
    recognition.continuous = true;
    recognition.interimResults = true;
    recognition.onresult = (event) => {
      if (runningRef.current !== recognition || scopeRef.current !== startScope) return;
      setValueRef.current(dictatedText(base, event, limit));
    };
    recognition.onerror = () => {
      if (runningRef.current === recognition) fail();
    };
    recognition.onend = () => {
      if (runningRef.current !== recognition) return;
      runningRef.current = null;
      setState((current) => ({ ...current, listening: false }));
    };

    runningRef.current = recognition;
    setState({ scope: startScope, listening: true, error: "" });
    try {
      recognition.start();
    } catch {
      fail();
    }
  }, [Constructor, languageTag, limit]);

  const toggle = useCallback(() => {
    if (runningRef.current) stop();
    else if (supported && scopeRef.current.enabled) start();
  }, [start, stop, supported]);

  const current = state.scope === scope;
  return {
    supported,
    listening: current && state.listening,
    error: current ? state.error : "",
    toggle,
    stop,
  };
}

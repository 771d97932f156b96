// The web view's speech recognition as the own-voice captions use it: continuous, final results
// only. Qt WebEngine offers none, so the constructor is looked up on the window each time.
import { recognitionConstructor } from "../../../shared/dictation/useDictation";
import type { TranscriptionLanguage } from "./captionRecords";

export interface CaptionRecognitionResult {
  readonly isFinal: boolean;
  readonly length: number;
  readonly [index: number]: { transcript: string } | undefined;
}

export interface CaptionRecognitionEvent {
  resultIndex?: number;
  results: ArrayLike<CaptionRecognitionResult>;
}

export interface CaptionRecognizer {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  onresult: ((event: CaptionRecognitionEvent) => void) | null;
  onerror: ((event: { error?: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

export type CaptionRecognizerConstructor = new () => CaptionRecognizer;

// The standard or the prefixed constructor of the window, or null without one.
export function captionRecognizerConstructor(win: Window = window): CaptionRecognizerConstructor | null {
  return recognitionConstructor(win) as unknown as CaptionRecognizerConstructor | null;
}

export function createCaptionRecognizer(Constructor: CaptionRecognizerConstructor, language: TranscriptionLanguage): CaptionRecognizer {
  const recognizer = new Constructor();
  recognizer.lang = language === "en" ? "en-US" : "de-DE";
  recognizer.continuous = true;
  recognizer.interimResults = false;
  return recognizer;
}

// The texts of the event's new final results, trimmed, empty ones left out.
export function newFinalTexts(event: CaptionRecognitionEvent): string[] {
  const texts: string[] = [];
  const results = event.results;
  for (let index = Math.max(0, event.resultIndex ?? 0); index < results.length; index += 1) {
    const result = results[index];
    if (!result?.isFinal) continue;
    const text = (result[0]?.transcript ?? "").trim();
    if (text !== "") texts.push(text);
  }
  return texts;
}

// Stops a recognizer for good: a result, error or end it still reports reaches nobody.
export function discardRecognizer(recognizer: CaptionRecognizer) {
  recognizer.onresult = null;
  recognizer.onerror = null;
  recognizer.onend = null;
  try {
    recognizer.stop();
  } catch {
    // Stopping a recognizer that no longer runs is harmless.
  }
}

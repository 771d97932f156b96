// Live captions of the open meeting room: the active transcription and its latest segments,
// polled while the room is connected or reconnecting, starting and stopping it, and the user's
// own voice through the web view's speech recognition. Answers that arrive for another meeting,
// or after a start or stop they predate, are dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { errorText } from "../../../shared/bridge";
import { useLocale } from "../../../shared/locale";
import { startPolling } from "../../../shared/polling";
import { useWorkspaces } from "../../workspaceStore";
import { transcriptionLanguage, withSegment } from "./captionRecords";
import type { CaptionSegment, Transcription } from "./captionRecords";
import { postSegment, readActiveTranscription, readSegments, startTranscription, stopTranscription } from "./captionsApi";
import type { CaptionsTarget } from "./captionsApi";
import { captionRecognizerConstructor, createCaptionRecognizer, discardRecognizer, newFinalTexts } from "./ownVoiceRecognizer";
import type { CaptionRecognizer } from "./ownVoiceRecognizer";

export const CAPTIONS_POLL_MS = 5_000;
// A final segment is taken to have begun at most this long before it was heard in full.
const SEGMENT_LOOKBACK_MS = 15_000;

// German in every language.
export const RECOGNITION_INTERRUPTED = "Die Live-Spracherkennung wurde unterbrochen.";

export interface MeetingCaptionsOptions {
  // The meeting of the join authority (also for a breakout room).
  meetingId: string;
  // The room is connected or reconnecting: captions are polled meanwhile.
  live: boolean;
  // Whether the user manages the meeting and so may start and stop captions.
  manages: boolean;
  // The own microphone is on. The web view's recognition hears the device whatever the
  // track says, so a muted microphone shares no voice.
  micOn: boolean;
  // Shows a failure in the room's error alert.
  onError: (text: string) => void;
  // Registers a stop with every tear-down of the room's connection; returns the unregistration.
  onTeardown?: (stop: () => void) => () => void;
}

export interface MeetingCaptions {
  active: Transcription | null;
  // Oldest first.
  segments: CaptionSegment[];
  manages: boolean;
  // A start or stop request runs.
  busy: boolean;
  ownVoice: boolean;
  // Own voice cannot be shared now: the microphone is off where recognition would listen.
  ownVoiceBlocked: boolean;
  start: () => Promise<void>;
  stop: () => Promise<void>;
  toggleOwnVoice: () => void;
  // For the room's tear-down: stops the own recognizer and sets own voice off.
  stopOwnVoice: () => void;
}

interface RunningRecognizer {
  recognizer: CaptionRecognizer;
  transcriptionId: string;
}

const idOf = (transcription: Transcription | null) => transcription?.transcriptionId ?? null;

function segmentStart(transcription: Transcription, now: number): number {
  const started = Date.parse(transcription.startedAtUtc);
  const earliest = now - SEGMENT_LOOKBACK_MS;
  return Number.isFinite(started) ? Math.max(started, earliest) : earliest;
}

// Recognition errors that a restart cannot mend: the recognizer ends with them.
const LASTING_ERRORS = new Set(["not-allowed", "service-not-allowed", "audio-capture", "language-not-supported"]);

export function useMeetingCaptions({ meetingId, live, manages, micOn, onError, onTeardown }: MeetingCaptionsOptions): MeetingCaptions {
  const { t } = useLocale();
  const { activeWorkspace, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";

  const [active, setActive] = useState<Transcription | null>(null);
  const [segments, setSegments] = useState<CaptionSegment[]>([]);
  const [busy, setBusy] = useState(false);
  const [ownVoice, setOwnVoice] = useState(false);

  const target = useMemo<CaptionsTarget>(() => ({ request: workspaceRequest, workspaceId, meetingId }), [workspaceRequest, workspaceId, meetingId]);
  const targetRef = useRef(target);
  // The held transcription as the recognizer's handlers, called later, must see it.
  const activeRef = useRef<Transcription | null>(null);
  const runningRef = useRef<RunningRecognizer | null>(null);
  const busyRef = useRef(false);
  // Bumped by every start or stop the service confirmed: a poll that began earlier is stale.
  const writeSeq = useRef(0);
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;
  const micOnRef = useRef(micOn);
  micOnRef.current = micOn;

  const stopOwnVoice = useCallback(() => {
    const running = runningRef.current;
    runningRef.current = null;
    if (running) discardRecognizer(running.recognizer);
    setOwnVoice(false);
  }, []);

  // A different transcription (or none) ends the own voice, which was shared for the old one.
  const hold = useCallback(
    (next: Transcription | null) => {
      if (idOf(activeRef.current) !== idOf(next)) {
        stopOwnVoice();
        setSegments([]);
      }
      activeRef.current = next;
      setActive(next);
      if (!next) setSegments([]);
    },
    [stopOwnVoice],
  );

  // Another meeting or workspace starts from nothing; leaving it stops the own voice.
  useEffect(() => {
    targetRef.current = target;
    return () => {
      stopOwnVoice();
      activeRef.current = null;
      setActive(null);
      setSegments([]);
    };
  }, [target, stopOwnVoice]);

  // The connection's tear-down ends recognition, and so does muting the microphone.
  useEffect(() => {
    if (!live || !micOn) stopOwnVoice();
  }, [live, micOn, stopOwnVoice]);
  useEffect(() => onTeardown?.(stopOwnVoice), [onTeardown, stopOwnVoice]);

  useEffect(() => {
    if (!live || !target.workspaceId || !target.meetingId) return;
    let ended = false;
    const stopPolling = startPolling(async () => {
      const seq = writeSeq.current;
      const fresh = () => !ended && seq === writeSeq.current;
      const next = await readActiveTranscription(target);
      if (!fresh()) return;
      hold(next);
      if (!next) return;
      const items = await readSegments(target, next.transcriptionId);
      if (fresh() && idOf(activeRef.current) === next.transcriptionId) setSegments(items);
    }, CAPTIONS_POLL_MS);
    return () => {
      ended = true;
      stopPolling();
    };
  }, [live, target, hold]);

  // A start or stop: the transcription the service then confirms is held, a failure shown.
  const write = useCallback(
    async (send: (at: CaptionsTarget) => Promise<Transcription | null>) => {
      const at = targetRef.current;
      busyRef.current = true;
      setBusy(true);
      try {
        const next = await send(at);
        if (targetRef.current !== at) return;
        writeSeq.current += 1;
        hold(next);
      } catch (failure) {
        if (targetRef.current === at) onErrorRef.current(errorText(failure));
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [hold],
  );

  const start = useCallback(async () => {
    if (!manages || busyRef.current || activeRef.current) return;
    const question = t(
      "Bestätige, dass alle Teilnehmer über die Live-Untertitel und die Speicherung finaler Textsegmente informiert wurden. Jede eigene Stimme wird erst nach separater persönlicher Zustimmung übertragen.",
      "Confirm that all participants were informed about live captions and storage of final text segments. Each participant's voice is transmitted only after separate personal consent.",
      "Confirma que todos los participantes han sido informados sobre los subtítulos en directo y el almacenamiento de los segmentos de texto finales. La voz de cada participante solo se transmite tras su consentimiento personal por separado.",
    );
    if (!window.confirm(question)) return;
    await write((at) => startTranscription(at, transcriptionLanguage(navigator.language ?? "")));
  }, [manages, t, write]);

  const stop = useCallback(async () => {
    const held = activeRef.current;
    if (!manages || busyRef.current || !held) return;
    const question = t(
      "Live-Untertitel und weitere Transkriptsegmente jetzt beenden?",
      "Stop live captions and additional transcript segments now?",
      "¿Detener ahora los subtítulos en directo y los demás segmentos de la transcripción?",
    );
    if (!window.confirm(question)) return;
    stopOwnVoice();
    await write(async (at) => {
      await stopTranscription(at, held.transcriptionId);
      return null;
    });
  }, [manages, t, write, stopOwnVoice]);

  const post = useCallback(async (transcription: Transcription, text: string) => {
    const at = targetRef.current;
    const now = Date.now();
    try {
      const segment = await postSegment(at, transcription, {
        text,
        startedAtUtc: new Date(segmentStart(transcription, now)).toISOString(),
        endedAtUtc: new Date(now).toISOString(),
      });
      if (targetRef.current === at && idOf(activeRef.current) === transcription.transcriptionId) {
        setSegments((held) => withSegment(held, segment));
      }
    } catch (failure) {
      if (targetRef.current === at) onErrorRef.current(errorText(failure));
    }
  }, []);

  const toggleOwnVoice = useCallback(() => {
    if (runningRef.current) {
      stopOwnVoice();
      return;
    }
    const transcription = activeRef.current;
    if (!transcription) {
      onErrorRef.current(
        t(
          "Ein Organisator muss Live-Untertitel zuerst starten.",
          "An organizer must start live captions first.",
          "Un organizador debe iniciar primero los subtítulos en directo.",
        ),
      );
      return;
    }
    // Muted, the button is off; recognition would hear the microphone all the same.
    if (!micOnRef.current && captionRecognizerConstructor()) return;
    const question = t(
      "Nur dein eigenes Mikrofon wird an den Spracherkennungsdienst übertragen. Finale Segmente werden mit dir als Sprecher gespeichert. Fortfahren?",
      "Only your own microphone is sent to the speech recognition service. Final segments are stored with you as the speaker. Continue?",
      "Solo tu propio micrófono se envía al servicio de reconocimiento de voz. Los segmentos finales se guardan contigo como orador. ¿Continuar?",
    );
    if (!window.confirm(question)) return;
    const Constructor = captionRecognizerConstructor();
    if (!Constructor) {
      onErrorRef.current(
        t(
          "Live-Spracherkennung wird von dieser Desktop-Laufzeit nicht unterstützt.",
          "Live speech recognition is not supported by this desktop runtime.",
          "El reconocimiento de voz en directo no es compatible con este entorno de escritorio.",
        ),
      );
      return;
    }
    const notStarted = t(
      "Live-Spracherkennung konnte nicht gestartet werden.",
      "Live speech recognition could not be started.",
      "No se pudo iniciar el reconocimiento de voz en directo.",
    );
    let recognizer: CaptionRecognizer;
    try {
      recognizer = createCaptionRecognizer(Constructor, transcription.language);
    } catch {
      onErrorRef.current(notStarted);
      return;
    }
    const running: RunningRecognizer = { recognizer, transcriptionId: transcription.transcriptionId };
    const current = () => runningRef.current === running;
    const forget = () => {
      runningRef.current = null;
      discardRecognizer(recognizer);
      setOwnVoice(false);
    };
    recognizer.onresult = (event) => {
      const held = activeRef.current;
      if (!current() || idOf(held) !== running.transcriptionId || !held) return;
      for (const text of newFinalTexts(event)) void post(held, text);
    };
    recognizer.onerror = (event) => {
      if (!current() || event?.error === "no-speech") return;
      // A refusal would come back with every restart.
      if (LASTING_ERRORS.has(event?.error ?? "")) forget();
      onErrorRef.current(RECOGNITION_INTERRUPTED);
    };
    // The platform ends a continuous recognizer after silence or a network hiccup: it goes on
    // for as long as its transcription is the active one.
    recognizer.onend = () => {
      if (!current()) return;
      if (idOf(activeRef.current) !== running.transcriptionId) {
        forget();
        return;
      }
      try {
        recognizer.start();
      } catch {
        forget();
      }
    };
    runningRef.current = running;
    try {
      recognizer.start();
    } catch {
      runningRef.current = null;
      discardRecognizer(recognizer);
      onErrorRef.current(notStarted);
      return;
    }
    setOwnVoice(true);
  }, [t, post, stopOwnVoice]);

  const ownVoiceBlocked = !micOn && !ownVoice && captionRecognizerConstructor() !== null;
  return { active, segments, manages, busy, ownVoice, ownVoiceBlocked, start, stop, toggleOwnVoice, stopOwnVoice };
}

import { useLocale } from "../../../shared/locale";
import type { MeetingCaptions } from "./useMeetingCaptions";

export interface MeetingCaptionControlsProps {
  captions: MeetingCaptions;
  // Whether the room's side panel shows the transcript; the button opens or closes it.
  transcriptOpen: boolean;
  onToggleTranscript: () => void;
  className?: string;
}

// The caption buttons of the room's control bar.
export function MeetingCaptionControls({ captions, transcriptOpen, onToggleTranscript, className = "meeting-caption-control" }: MeetingCaptionControlsProps) {
  const { t } = useLocale();
  const active = captions.active !== null;
  return (
    <>
      {captions.manages ? (
        <button
          type="button"
          className={className}
          disabled={captions.busy}
          aria-pressed={active}
          aria-label={
            active
              ? t("Live-Untertitel beenden", "Stop live captions", "Detener subtítulos en directo")
              : t("Live-Untertitel starten", "Start live captions", "Iniciar subtítulos en directo")
          }
          onClick={() => void (active ? captions.stop() : captions.start())}
        >
          {t("Untertitel", "Captions", "Subtítulos")}
        </button>
      ) : null}
      {active ? (
        <>
          <button
            type="button"
            className={className}
            aria-pressed={captions.ownVoice}
            disabled={captions.ownVoiceBlocked}
            title={
              captions.ownVoiceBlocked
                ? t("Schalte zuerst dein Mikrofon ein.", "Turn on your microphone first.", "Activa primero tu micrófono.")
                : undefined
            }
            aria-label={
              captions.ownVoice
                ? t("Eigene Sprachübertragung beenden", "Stop sharing own voice", "Dejar de compartir la propia voz")
                : t("Eigene Sprache freigeben", "Share own voice", "Compartir la propia voz")
            }
            onClick={captions.toggleOwnVoice}
          >
            {t("Meine Stimme", "My voice", "Mi voz")}
          </button>
          <button
            type="button"
            className={className}
            aria-pressed={transcriptOpen}
            aria-label={t("Transkript anzeigen", "Show transcript", "Mostrar transcripción")}
            onClick={onToggleTranscript}
          >
            {t("Transkript", "Transcript", "Transcripción")}
          </button>
        </>
      ) : null}
    </>
  );
}

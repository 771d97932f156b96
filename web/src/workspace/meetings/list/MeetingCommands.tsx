import { useLocale } from "../../../shared/locale";

export interface MeetingCommandsProps {
  channelName: string | null;
  mayCreate: boolean;
  disabled: boolean;
  onMeetNow: () => void;
  onSchedule: () => void;
}

export function MeetingCommands({ channelName, mayCreate, disabled, onMeetNow, onSchedule }: MeetingCommandsProps) {
  const { t } = useLocale();
  return (
    <div className="workspace-meetings__commands">
      {channelName !== null ? <span className="workspace-meetings__chip"># {channelName}</span> : null}
      {mayCreate ? (
        <>
          <button type="button" className="primary-button" disabled={disabled} onClick={onMeetNow}>
            {t("Jetzt starten", "Meet now", "Iniciar ahora")}
          </button>
          <button type="button" disabled={disabled} onClick={onSchedule}>
            {t("Termin planen", "Schedule meeting", "Programar reunión")}
          </button>
        </>
      ) : null}
    </div>
  );
}

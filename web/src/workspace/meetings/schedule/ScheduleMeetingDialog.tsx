// The dialog that schedules a meeting, once or as a series.
import { useState } from "react";

import { useLocale } from "../../../shared/locale";
import { readableFailure } from "../../../shared/transportFailure";
import { ModalDialog } from "../../messages/ModalDialog";
import type { MeetingScreenModel } from "../meetingScreenModel";
import type { MeetingChannelContext } from "../useMeetingOperations";
import { DESCRIPTION_MAX, TITLE_MAX, TITLE_MIN } from "./meetingCommand";
import { RecurrenceFields } from "./RecurrenceFields";

export function ScheduleMeetingDialog({ model, channel }: { model: MeetingScreenModel; channel: MeetingChannelContext | null }) {
  const { t } = useLocale();
  const { ops } = model;
  const { form, setForm } = ops;
  const [candidate, setCandidate] = useState("");
  const title = t("Termin planen", "Schedule meeting", "Programar reunión");
  const close = () => {
    if (!model.busy) ops.setScheduleOpen(false);
  };
  const linked = channel?.channelId ?? form.channelId;
  const candidates = model.members.filter(
    (member) => member.status === "active" && member.membershipId !== model.membership.membershipId && !form.participantMembershipIds.includes(member.membershipId),
  );
  const channels = model.channels.filter((entry) => entry.kind === "channel");

  return (
    <ModalDialog className="workspace-meetings__schedule" title={title} onEscape={close}>
      <header>
        <h3>{title}</h3>
        <button type="button" disabled={model.busy} onClick={close}>
          {t("Schließen", "Close", "Cerrar")}
        </button>
      </header>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void ops.create(false);
        }}
      >
        <label>
          {t("Meeting-Titel", "Meeting title", "Título de la reunión")}
          <input maxLength={TITLE_MAX} value={form.title} onChange={(event) => setForm({ ...form, title: event.target.value })} />
        </label>
        <label>
          {t("Beschreibung", "Description", "Descripción")}
          <textarea maxLength={DESCRIPTION_MAX} value={form.description} onChange={(event) => setForm({ ...form, description: event.target.value })} />
        </label>
        <RecurrenceFields value={form.recurrence} onChange={(recurrence) => setForm({ ...form, recurrence })} />
        <label>
          {t("Beginn", "Start", "Inicio")}
          <input type="datetime-local" value={form.startsAt} onChange={(event) => setForm({ ...form, startsAt: event.target.value })} />
        </label>
        <label>
          {t("Ende", "End", "Fin")}
          <input type="datetime-local" value={form.endsAt} onChange={(event) => setForm({ ...form, endsAt: event.target.value })} />
        </label>
        <label>
          {t("Sichtbarkeit", "Visibility", "Visibilidad")}
          <select
            value={linked ? "workspace" : form.visibility}
            disabled={!!linked}
            onChange={(event) => setForm({ ...form, visibility: event.target.value === "invited" ? "invited" : "workspace" })}
          >
            <option value="workspace">
              {linked ? t("Channel-Mitglieder", "Channel members", "Miembros del canal") : t("Gesamter Workspace", "Entire workspace", "Todo el workspace")}
            </option>
            <option value="invited">{t("Nur Eingeladene", "Invitees only", "Solo invitados")}</option>
          </select>
        </label>
        <label>
          Channel
          <select value={linked ?? ""} disabled={channel !== null} onChange={(event) => setForm({ ...form, channelId: event.target.value || null })}>
            <option value="">{t("Kein verknüpfter Channel", "No linked channel", "Sin canal vinculado")}</option>
            {channel && !channels.some((entry) => entry.channelId === channel.channelId) ? <option value={channel.channelId}># {channel.name}</option> : null}
            {channels.map((entry) => (
              <option key={entry.channelId} value={entry.channelId}>
                # {entry.name}
              </option>
            ))}
          </select>
        </label>
        <label className="workspace-meetings__check">
          <input type="checkbox" checked={form.lobbyEnabled} onChange={(event) => setForm({ ...form, lobbyEnabled: event.target.checked })} />
          {t("Warteraum aktivieren", "Enable lobby", "Activar sala de espera")}
        </label>
        <div className="workspace-meetings__picker">
          <select aria-label={t("Teilnehmer auswählen", "Select participant", "Seleccionar participante")} value={candidate} onChange={(event) => setCandidate(event.target.value)}>
            <option value="">{t("Teilnehmer auswählen", "Select participant", "Seleccionar participante")}</option>
            {candidates.map((member) => (
              <option key={member.membershipId} value={member.membershipId}>
                {model.nameOf(member.membershipId)}
              </option>
            ))}
          </select>
          <button
            type="button"
            disabled={candidate === ""}
            onClick={() => {
              setForm({ ...form, participantMembershipIds: [...form.participantMembershipIds, candidate] });
              setCandidate("");
            }}
          >
            {t("Hinzufügen", "Add", "Añadir")}
          </button>
        </div>
        <ul className="workspace-meetings__chosen">
          {form.participantMembershipIds.map((membershipId) => (
            <li key={membershipId}>
              <button
                type="button"
                className="workspace-meetings__chip"
                onClick={() => setForm({ ...form, participantMembershipIds: form.participantMembershipIds.filter((id) => id !== membershipId) })}
              >
                {model.nameOf(membershipId)} ×
              </button>
            </li>
          ))}
        </ul>
        <button type="submit" className="primary-button" disabled={model.busy || form.title.trim().length < TITLE_MIN}>
          {t("Meeting planen", "Schedule meeting", "Programar reunión")}
        </button>
        {model.data.error ? (
          <p className="workspace-error" role="alert">
            {readableFailure(model.data.error, t)}
          </p>
        ) : null}
      </form>
    </ModalDialog>
  );
}

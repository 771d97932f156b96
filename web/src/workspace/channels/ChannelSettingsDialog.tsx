import { useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { memberDisplayName } from "../memberNames";
import { ModalDialog } from "../messages/ModalDialog";
import { workspacePath } from "../workspaceCommands";
import { useWorkspaces } from "../workspaceStore";
import type { ChannelPostingPolicy, WorkspaceChannel } from "../workspaceStore";
import { MAX_PUBLISHERS } from "./ChannelCreateDialog";
import { pendingSaveFor, settingsFingerprint } from "./settingsSave";
import type { PendingSave } from "./settingsSave";

const OPEN_POLICY: ChannelPostingPolicy = { publisherMembershipIds: [], allowReplies: true, allowReactions: true };

export function ChannelSettingsDialog({ channel, onClose }: { channel: WorkspaceChannel; onClose: () => void }) {
  const { t } = useLocale();
  const { activeWorkspace, bootstrap, workspaceRequest, updateChannelPostingPolicy } = useWorkspaces();
  const [copy, setCopy] = useState(channel);
  const [announcement, setAnnouncement] = useState(channel.postingPolicy !== null);
  const [policy, setPolicy] = useState<ChannelPostingPolicy>(channel.postingPolicy ?? OPEN_POLICY);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const pending = useRef<PendingSave | null>(null);

  const members = bootstrap?.members ?? [];
  const eligible = members.filter(
    (m) => m.status === "active" && !["guest", "owner", "admin"].includes(m.role) && m.membershipId !== copy.createdByMembershipId,
  );
  const stale = policy.publisherMembershipIds.filter((id) => !members.some((m) => m.membershipId === id && m.status === "active" && m.role !== "guest"));
  const chosen = (id: string) => policy.publisherMembershipIds.includes(id);
  const setChosen = (id: string, on: boolean) =>
    setPolicy((current) => ({
      ...current,
      publisherMembershipIds: on ? [...current.publisherMembershipIds, id] : current.publisherMembershipIds.filter((item) => item !== id),
    }));
  const canSave = !busy && copy.permissions?.canManage === true && !!copy.updatedAtUtc;

  const save = async () => {
    if (!canSave) return;
    const sent = announcement ? policy : null;
    pending.current = pendingSaveFor(pending.current, settingsFingerprint(copy.updatedAtUtc, sent));
    setBusy(true);
    setError("");
    try {
      await updateChannelPostingPolicy(copy, sent, pending.current.clientRequestId);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const reload = async () => {
    try {
      const fresh = await workspaceRequest<WorkspaceChannel>(
        "GET",
        `${workspacePath(activeWorkspace?.workspaceId ?? "")}/channels/${encodeURIComponent(channel.channelId)}`,
      );
      setCopy(fresh);
      setAnnouncement(fresh.postingPolicy !== null);
      setPolicy(fresh.postingPolicy ?? OPEN_POLICY);
      pending.current = null;
      setError("");
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const close = () => {
    if (!busy) onClose();
  };

  return (
    <ModalDialog className="workspace-channel-settings" title={t("Kanal verwalten", "Manage channel", "Gestionar canal")} onEscape={close}>
      <h2>
        {t("Kanal verwalten", "Manage channel", "Gestionar canal")} #{copy.name}
      </h2>
      <label>
        <input type="checkbox" className="workspace-channel-mode" checked={announcement} onChange={(event) => setAnnouncement(event.target.checked)} />
        {t("Ankündigungskanal", "Announcement channel", "Canal de anuncios")}
      </label>
      <p className="muted">
        {announcement
          ? t("Owner, Admins, Kanalersteller und ausgewählte Publisher veröffentlichen Beiträge.", "Owners, admins, the channel creator and designated publishers can post.", "Propietarios, administradores, el creador del canal y los publicadores elegidos pueden publicar.")
          : t("Alle Mitglieder mit Schreibzugriff können Beiträge veröffentlichen.", "All members with write access can post.", "Todos los miembros con acceso de escritura pueden publicar.")}
      </p>
      {announcement && (
        <fieldset>
          <legend>{t("Veröffentlichung und Diskussion", "Publishing and discussion", "Publicación y debate")}</legend>
          <p className="muted">
            {t(
              "Ausgewählte Publisher erhalten Kanalzugriff. Das Abwählen entzieht das Veröffentlichungsrecht; der Lesezugriff bleibt erhalten.",
              "Selected publishers receive channel access. Deselecting removes publishing rights and retains read access.",
              "Los publicadores elegidos reciben acceso al canal. Quitarlos retira el derecho a publicar y conserva la lectura.",
            )}
          </p>
          <div className="workspace-channel-publishers">
            {eligible.map((member) => (
              <label key={member.membershipId}>
                <input
                  type="checkbox"
                  checked={chosen(member.membershipId)}
                  disabled={!chosen(member.membershipId) && policy.publisherMembershipIds.length >= MAX_PUBLISHERS}
                  onChange={(event) => setChosen(member.membershipId, event.target.checked)}
                />
                {member.displayName?.trim() || member.userId}
              </label>
            ))}
            {stale.map((id) => {
              const member = members.find((m) => m.membershipId === id);
              return (
                <label key={id}>
                  <input type="checkbox" checked onChange={() => setChosen(id, false)} />
                  {member ? memberDisplayName(member) : t("Entferntes Mitglied", "Removed member", "Miembro eliminado")} ·{" "}
                  {t("nicht mehr berechtigt – Auswahl entfernen", "no longer eligible – deselect", "ya no es elegible – quitar selección")}
                </label>
              );
            })}
          </div>
          <label>
            <input type="checkbox" checked={policy.allowReplies} onChange={(event) => setPolicy({ ...policy, allowReplies: event.target.checked })} />
            {t("Antworten erlauben", "Allow replies", "Permitir respuestas")}
          </label>
          <label>
            <input type="checkbox" checked={policy.allowReactions} onChange={(event) => setPolicy({ ...policy, allowReactions: event.target.checked })} />
            {t("Reaktionen erlauben", "Allow reactions", "Permitir reacciones")}
          </label>
        </fieldset>
      )}
      {error !== "" && (
        <div className="workspace-error" role="alert">
          {readableFailure(error, t)}
          <button type="button" onClick={() => void reload()}>
            {t("Aktuelle Einstellungen laden", "Load current settings", "Cargar ajustes actuales")}
          </button>
        </div>
      )}
      <footer>
        <button type="button" disabled={busy} onClick={close}>
          {t("Abbrechen", "Cancel", "Cancelar")}
        </button>
        <button type="button" className="primary" disabled={!canSave} onClick={() => void save()}>
          {busy ? t("Wird gespeichert …", "Saving…", "Guardando…") : t("Änderungen speichern", "Save changes", "Guardar cambios")}
        </button>
      </footer>
    </ModalDialog>
  );
}

import { useLocale } from "../../shared/locale";
import { IconButton } from "../../shared/ui/IconButton";
import { ChannelAvatar } from "./ChannelAvatar";
import { linkedProfileName } from "./channelModel";
import { ChannelIcon } from "./icons";
import type { ChannelScreen } from "./useChannelScreen";

export interface ChannelInspectorProps {
  screen: ChannelScreen;
  onClose: () => void;
}

export function ChannelInspector({ screen, onClose }: ChannelInspectorProps) {
  const { t } = useLocale();
  const channel = screen.channel;
  if (!channel) return null;
  const linkedName = linkedProfileName(channel, screen.profiles);
  const editors = t("Admins, Redakteure", "Admins, editors", "Administradores, editores");

  return (
    <div className="inspector-content">
      <header className="inspector-content__header">
        <h2>{t("Channel-Informationen", "Channel information", "Información del canal")}</h2>
        <IconButton
          label={t("Channel-Informationen schließen", "Close channel information", "Cerrar información del canal")}
          onClick={onClose}
        >
          <ChannelIcon name="close" />
        </IconButton>
      </header>

      <div className="channel-inspector-hero">
        <ChannelAvatar channel={channel} />
        <h3>{channel.name}</h3>
        <p className="muted">
          {t(`${channel.members} Mitglieder`, `${channel.members} members`, `${channel.members} miembros`)}
        </p>
        {channel.description ? <p>{channel.description}</p> : null}
      </div>

      {linkedName ? (
        <section className="inspector-content__section">
          <h3>{t("Verknüpftes Nachrichtenprofil", "Linked messaging profile", "Perfil de mensajes vinculado")}</h3>
          <div className="compact-account">
            <span className="compact-account__name">{linkedName}</span>
            <span className="compact-account__handle muted">
              {t("KLAD-Nachrichtenprofil", "KLAD messaging profile", "Perfil de mensajes de KLAD")}
            </span>
          </div>
        </section>
      ) : null}

      <section className="inspector-content__section">
        <h3>{t("Veröffentlichungsberechtigungen", "Publishing permissions", "Permisos de publicación")}</h3>
        <dl className="inspector-content__facts">
          <div>
            <dt>{t("Veröffentlichen", "Publish", "Publicar")}</dt>
            <dd>{editors}</dd>
          </div>
          <div>
            <dt>{t("Inhalte bearbeiten", "Edit content", "Editar contenido")}</dt>
            <dd>{editors}</dd>
          </div>
        </dl>
      </section>

      <section className="inspector-content__section">
        <h3>{t("Zugriff", "Access", "Acceso")}</h3>
        <button
          type="button"
          className="secondary-button"
          disabled={!channel.owned || screen.busy}
          onClick={() => void screen.openAccess()}
        >
          {t("Mitglieder", "Members", "Miembros")}
        </button>
        <dl className="inspector-content__facts">
          <div>
            <dt>{t("Zugriffsart", "Access type", "Tipo de acceso")}</dt>
            <dd>
              {channel.owned
                ? t("Ausgewählte Kontakte", "Selected contacts", "Contactos seleccionados")
                : t("Geteilt", "Shared", "Compartido")}
            </dd>
          </div>
        </dl>
      </section>

      <div className="inspector-content__actions">
        <button type="button" className="secondary-button" onClick={() => void screen.editChannel()}>
          {t("Channel-Einstellungen", "Channel settings", "Ajustes del canal")}
        </button>
        {channel.owned ? (
          <>
            <button
              type="button"
              className="secondary-button"
              disabled={screen.busy}
              onClick={() => void screen.changeCover()}
            >
              {t("Titelbild ändern", "Change cover", "Cambiar portada")}
            </button>
            <button type="button" className="danger-button" onClick={() => void screen.deleteChannel()}>
              {t("Channel löschen", "Delete channel", "Eliminar canal")}
            </button>
          </>
        ) : null}
      </div>
    </div>
  );
}

import { useId } from "react";

import { useLocale } from "../../shared/locale";
import { useDictation } from "../../shared/dictation/useDictation";
import { DESTINATION_LABELS, DRAFT_ASSET_LIMIT, POST_LIMIT } from "./channelModel";
import { ChannelIcon } from "./icons";
import type { ChannelScreen } from "./useChannelScreen";

export function PostComposer({ screen }: { screen: ChannelScreen }) {
  const { t, languageTag } = useLocale();
  const profileId = useId();
  const dictation = useDictation(screen.setDraft, screen.draft, languageTag, POST_LIMIT);
  const owned = screen.channel?.owned === true;
  const item = screen.libraryItem;

  return (
    <section className="post-composer" aria-labelledby="post-composer-title">
      <h2 id="post-composer-title">{t("Neuer Beitrag", "New post", "Nueva publicación")}</h2>

      {screen.profiles.length > 1 ? (
        <div className="post-composer__profile">
          <label htmlFor={profileId}>{t("Nachrichtenprofil", "Messaging profile", "Perfil de mensajes")}</label>
          <select
            id={profileId}
            value={screen.profile?.producerId ?? ""}
            onChange={(event) => screen.chooseProfile(event.target.value)}
          >
            {screen.profiles.map((profile) => (
              <option key={profile.producerId} value={profile.producerId}>
                {profile.producerPseudo}
              </option>
            ))}
          </select>
        </div>
      ) : null}

      <div className="destination-row" role="group" aria-labelledby="destination-row-title">
        <span id="destination-row-title" className="destination-row__title">
          {t("Veröffentlichungsziele", "Publishing targets", "Destinos de publicación")}
        </span>
        {screen.available.map((key) => {
          const active = screen.destinations.includes(key);
          return (
            <button
              key={key}
              type="button"
              className="destination-toggle"
              data-active={active ? "true" : "false"}
              aria-pressed={active}
              disabled={!owned}
              onClick={() => screen.toggleDestination(key)}
            >
              {active ? <ChannelIcon name="check" /> : null}
              {DESTINATION_LABELS[key]}
            </button>
          );
        })}
        {owned ? (
          <button type="button" className="secondary-button" onClick={() => void screen.saveTargets()}>
            {t("Ziele speichern", "Save targets", "Guardar destinos")}
          </button>
        ) : null}
      </div>

      <div className="post-composer__field">
        <textarea
          className="post-textarea"
          aria-label={t("Beitragstext", "Post text", "Texto de la publicación")}
          maxLength={POST_LIMIT}
          placeholder={t("Was möchtest du teilen?", "What would you like to share?", "¿Qué te gustaría compartir?")}
          value={screen.draft}
          onChange={(event) => screen.setDraft(event.target.value)}
        />
        <div className="post-composer__field-footer">
          <span className="post-composer__counter muted">
            {screen.draft.length} / {POST_LIMIT}
          </span>
          <button
            type="button"
            className={`toolbar-button post-composer__dictation${dictation.listening ? " post-composer__dictation--listening" : ""}`}
            aria-pressed={dictation.listening}
            disabled={!dictation.supported || screen.busy}
            onClick={dictation.toggle}
          >
            <ChannelIcon name="microphone" />
            {dictation.supported
              ? t("Diktat", "Dictation", "Dictado")
              : t("Diktat nicht verfügbar", "Dictation unavailable", "Dictado no disponible")}
          </button>
        </div>
        {dictation.error ? (
          <p className="inline-error" role="alert">
            {dictation.error}
          </p>
        ) : null}
      </div>

      <div className="post-media-row">
        {item ? (
          <div className="selected-post-media">
            {item.url ? <img src={item.url} alt="" /> : null}
            <span className="selected-post-media__name">{item.name}</span>
            <span className="selected-post-media__size muted">{item.size}</span>
            <button type="button" className="text-button" onClick={screen.clearLibraryItem}>
              {t("Medium entfernen", "Remove media", "Quitar medio")}
            </button>
          </div>
        ) : (
          <button type="button" className="add-media-tile" onClick={screen.chooseLibraryItem}>
            <ChannelIcon name="plus" />
            {t("Medien hinzufügen", "Add media", "Añadir medios")}
          </button>
        )}
        <button
          type="button"
          className="add-media-tile"
          disabled={!owned || screen.busy || screen.draftAssets.length >= DRAFT_ASSET_LIMIT}
          onClick={() => void screen.chooseFiles()}
        >
          <ChannelIcon name="plus" />
          {t("Dateien auswählen", "Choose files", "Elegir archivos")}
        </button>
        {screen.draftAssets.map((asset) => (
          <div key={asset.assetId} className="draft-asset">
            <span className="draft-asset__name">{asset.fileName}</span>
            <span className="draft-asset__type muted">{asset.contentType}</span>
            <button
              type="button"
              className="icon-button icon-button--ghost"
              aria-label={t(
                `${asset.fileName} entfernen`,
                `Remove ${asset.fileName}`,
                `Quitar ${asset.fileName}`,
              )}
              onClick={() => screen.removeDraftAsset(asset.assetId)}
            >
              <ChannelIcon name="close" />
            </button>
          </div>
        ))}
      </div>

      <div className="publish-toolbar">
        <dl className="publish-toolbar__facts">
          <div>
            <dt>{t("Sichtbarkeit", "Visibility", "Visibilidad")}</dt>
            <dd>{t("Öffentlich", "Public", "Pública")}</dd>
          </div>
          <div>
            <dt>{t("Zeitpunkt", "Time", "Momento")}</dt>
            <dd>{t("Jetzt", "Now", "Ahora")}</dd>
          </div>
        </dl>
        <button
          type="button"
          className="primary-button publish-button"
          disabled={!screen.canPublish}
          onClick={() => {
            // A running dictation would bring the published text back into the cleared draft.
            dictation.stop();
            void screen.publish();
          }}
        >
          {screen.busy
            ? t("Wird veröffentlicht …", "Publishing…", "Publicando…")
            : t("Jetzt veröffentlichen", "Publish now", "Publicar ahora")}
        </button>
      </div>
      <p className="moderation-note muted">
        {t(
          "Bilder und Videos werden vor der Veröffentlichung auf unzulässige Inhalte geprüft.",
          "Images and videos are reviewed for prohibited content before publishing.",
          "Las imágenes y los vídeos se revisan antes de publicarse para detectar contenido no permitido.",
        )}
      </p>
      {screen.notice ? (
        <p className="inline-success" role="status">
          {screen.notice}
        </p>
      ) : null}
    </section>
  );
}

import { useLocale } from "../../shared/locale";
import type { Delegation } from "../../shared/session/desktopAuth";
import { AccountHeader, AccountSection } from "./AccountParts";

export function MessagingProfilePage({ delegation, email }: { delegation?: Delegation; email: string }) {
  const { t } = useLocale();
  return (
    <div className="account-page account-page--messaging">
      <AccountHeader title={t("Nachrichtenprofil", "Messaging profile", "Perfil de mensajes")} />
      <div className="account-page__body">
        <AccountSection title={t("Verknüpftes Profil", "Linked profile", "Perfil vinculado")}>
          {delegation ? (
            <p className="account-linked-profile">
              <strong>{delegation.producerPseudo}</strong>
              {email ? <span className="muted"> · {email}</span> : null}
            </p>
          ) : (
            <>
              <p>
                <strong>{t("Kein Profil verknüpft", "No profile linked", "Ningún perfil vinculado")}</strong>
              </p>
              <p className="muted">
                {t(
                  "Verknüpfe ein Profil in der mobilen Tavelo-App.",
                  "Link a profile in the Tavelo mobile app.",
                  "Vincula un perfil en la app móvil de Tavelo.",
                )}
              </p>
            </>
          )}
          <p className="muted account-note">
            {t(
              "Chats, Medien und Veröffentlichungsziele dieses Profils stehen dir auch in der Desktop-App zur Verfügung.",
              "Chats, media and publishing destinations of this profile are shared with the desktop app.",
              "Los chats, los medios y los destinos de publicación de este perfil también están disponibles en la app de escritorio.",
            )}
          </p>
        </AccountSection>
      </div>
    </div>
  );
}

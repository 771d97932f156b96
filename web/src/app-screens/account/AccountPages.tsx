import { useState } from "react";

import { SurfaceGrid } from "../../shared/layout/SurfaceGrid";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { usePanelState } from "../../shared/ui/usePanelState";
import { accountPages } from "./accountModel";
import type { AccountPageKey } from "./accountModel";
import { DeleteAccountPage } from "./DeleteAccountPage";
import { AccountIcon } from "./icons";
import { MessagingProfilePage } from "./MessagingProfilePage";
import { NotificationsPage } from "./NotificationsPage";
import { ProfilePage, ProfilePreview } from "./ProfilePage";
import { SecurityPage } from "./SecurityPage";
import { useAccountData } from "./useAccountData";

type T = (german: string, english: string, spanish: string) => string;

function pageLabel(page: AccountPageKey, t: T): string {
  switch (page) {
    case "Profil":
      return t("Profil", "Profile", "Perfil");
    case "Nachrichtenprofil":
      return t("Nachrichtenprofil", "Messaging profile", "Perfil de mensajes");
    case "Sicherheit":
      return t("Sicherheit", "Security", "Seguridad");
    case "Benachrichtigungen":
      return t("Benachrichtigungen", "Notifications", "Notificaciones");
    case "Konto löschen":
      return t("Konto löschen", "Delete account", "Eliminar cuenta");
  }
}

// The pages of the `account` section.
export function AccountPages() {
  const { t } = useLocale();
  const api = usePersonalApi();
  const auth = useDesktopAuth();
  const data = useAccountData(api, auth.session);
  const [chosen, setChosen] = useState<AccountPageKey>("Profil");
  const [previewOpen, setPreviewOpen] = usePanelState();
  const pages = accountPages(auth.delegations.length > 0);
  const page = pages.includes(chosen) ? chosen : "Profil";
  const delegation = auth.delegations[0];
  const signOutLabel = t("Abmelden", "Sign out", "Cerrar sesión");
  const signOut = () => void auth.logout();

  const rail = (
    <div className="account-rail">
      <header className="account-rail__header">
        <h2>{t("Konto", "Account", "Cuenta")}</h2>
        <p className="muted">
          {t("Profil und Zugänge verwalten", "Manage profile and access", "Gestiona tu perfil y tus accesos")}
        </p>
      </header>
      <nav className="account-rail__pages" aria-label={t("Kontobereich", "Account section", "Sección de la cuenta")}>
        {pages.map((key) => (
          <button
            key={key}
            type="button"
            className="account-rail__page"
            data-active={key === page ? "true" : undefined}
            aria-pressed={key === page}
            onClick={() => setChosen(key)}
          >
            {pageLabel(key, t)}
          </button>
        ))}
      </nav>
      <div className="account-rail__footer">
        {auth.error ? (
          <p className="inline-error" role="alert">
            {readableFailure(auth.error, t)}
          </p>
        ) : null}
        <button type="button" className="secondary-button account-sign-out" disabled={auth.loading} onClick={signOut}>
          <AccountIcon name="signOut" />
          {signOutLabel}
        </button>
      </div>
    </div>
  );

  const content = (() => {
    switch (page) {
      case "Profil":
        return (
          <ProfilePage
            api={api}
            data={data}
            delegation={delegation}
            previewOpen={previewOpen}
            onTogglePreview={() => setPreviewOpen((open) => !open)}
          />
        );
      case "Nachrichtenprofil":
        return <MessagingProfilePage delegation={delegation} email={data.profile.email} />;
      case "Sicherheit":
        return <SecurityPage api={api} data={data} />;
      case "Benachrichtigungen":
        return <NotificationsPage api={api} data={data} native={auth.native} />;
      case "Konto löschen":
        return <DeleteAccountPage api={api} logout={auth.logout} />;
    }
  })();

  const main = (
    <div className="account-main">
      <div className="account-compact-navigation">
        <div className="form-field">
          <label className="form-field__control">
            <span className="form-field__label">{t("Kontobereich", "Account section", "Sección de la cuenta")}</span>
            <select value={page} onChange={(event) => setChosen(event.target.value as AccountPageKey)}>
              {pages.map((key) => (
                <option key={key} value={key}>
                  {pageLabel(key, t)}
                </option>
              ))}
            </select>
          </label>
        </div>
        <button type="button" className="secondary-button" disabled={auth.loading} onClick={signOut}>
          {signOutLabel}
        </button>
      </div>
      {content}
    </div>
  );

  return (
    <SurfaceGrid
      layoutId="account"
      listButton={false}
      rail={rail}
      main={main}
      inspector={page === "Profil" ? <ProfilePreview data={data} /> : undefined}
      inspectorOpen={previewOpen}
    />
  );
}

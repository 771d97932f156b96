import { useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { ProfileRecord } from "../../shared/personalApi/records";
import type { Delegation } from "../../shared/session/desktopAuth";
import { Avatar } from "../../shared/ui/Avatar";
import { AccountHeader, AccountMessages, AccountSection } from "./AccountParts";
import { isProfileDirty, profileProblem, withPseudo } from "./accountModel";
import type { AccountData } from "./useAccountData";
import { answerMessage } from "./useAccountData";

type T = (german: string, english: string, spanish: string) => string;

export function saveStateText(dirty: boolean, t: T): string {
  return dirty
    ? t("Nicht gespeicherte Änderungen", "Unsaved changes", "Cambios sin guardar")
    : t("Alle Änderungen gespeichert", "All changes saved", "Todos los cambios guardados");
}

interface ProfilePageProps {
  api: PersonalApiClient;
  data: AccountData;
  delegation?: Delegation;
  previewOpen: boolean;
  onTogglePreview: () => void;
}

export function ProfilePage({ api, data, delegation, previewOpen, onTogglePreview }: ProfilePageProps) {
  const { t } = useLocale();
  const { profile, savedProfile } = data;
  const [pictureBusy, setPictureBusy] = useState(false);
  const [saving, setSaving] = useState(false);
  const dirty = isProfileDirty(profile, savedProfile);

  const clearMessages = () => {
    data.setNotice("");
    data.setError("");
  };

  // The new picture replaces the saved one; what the user is typing stays.
  const adoptPicture = (loaded: ProfileRecord | null) => {
    if (loaded) data.setProfile((edited) => ({ ...edited, avatarUrl: loaded.avatarUrl }));
  };

  const choosePicture = async () => {
    clearMessages();
    setPictureBusy(true);
    let uploadedId: string | null = null;
    let adopted = false;
    try {
      const picked = await api.pickMessageImage();
      if (!picked) return;
      const uploaded = await api.uploadMessageImage(picked);
      uploadedId = uploaded.id;
      const answer = await api.updateProfileAvatar(uploaded.id);
      adopted = true;
      const [loaded] = await Promise.all([data.reloadProfile(), data.reloadSummary()]);
      adoptPicture(loaded);
      data.setNotice(
        answerMessage(answer) || t("Profilbild gespeichert.", "Profile picture saved.", "Foto de perfil guardada."),
      );
    } catch (failure) {
      // An uploaded picture that never became the avatar would stay behind as an orphan.
      if (uploadedId !== null && !adopted) await api.deleteMessageImage(uploadedId).catch(() => {});
      data.setError(errorText(failure));
    } finally {
      setPictureBusy(false);
    }
  };

  const removePicture = async () => {
    clearMessages();
    setPictureBusy(true);
    try {
      const answer = await api.deleteProfileAvatar();
      const [loaded] = await Promise.all([data.reloadProfile(), data.reloadSummary()]);
      adoptPicture(loaded);
      data.setNotice(
        answerMessage(answer) || t("Profilbild entfernt.", "Profile picture removed.", "Foto de perfil eliminada."),
      );
    } catch (failure) {
      data.setError(errorText(failure));
    } finally {
      setPictureBusy(false);
    }
  };

  const save = async () => {
    clearMessages();
    const problem = profileProblem(profile, savedProfile);
    if (problem === "emptyName") {
      data.setError(t("Gib einen Anzeigenamen ein.", "Enter a display name.", "Introduce un nombre visible."));
      return;
    }
    if (problem === "invalidEmail") {
      data.setError(
        t(
          "Gib eine gültige E-Mail-Adresse ein, zum Beispiel name@example.com.",
          "Enter a valid email address, for example name@example.com.",
          "Introduce un correo electrónico válido, por ejemplo nombre@example.com.",
        ),
      );
      return;
    }
    setSaving(true);
    try {
      const saved = await api.saveProfile(profile);
      data.setSavedProfile(saved);
      data.setSavedAt(new Date());
      await data.reloadSummary();
      data.setNotice(t("Profil gespeichert.", "Profile saved.", "Perfil guardado."));
    } catch (failure) {
      data.setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="account-page account-page--profile">
      <AccountHeader
        title={t("Mein Konto", "My account", "Mi cuenta")}
        subtitle={t(
          "Tavelo-Kontodaten verwalten.",
          "Manage Tavelo account details.",
          "Gestiona los datos de tu cuenta de Tavelo.",
        )}
      >
        <button type="button" className="secondary-button" aria-expanded={previewOpen} onClick={onTogglePreview}>
          {previewOpen
            ? t("Profilvorschau ausblenden", "Hide profile preview", "Ocultar vista previa del perfil")
            : t("Profilvorschau einblenden", "Show profile preview", "Mostrar vista previa del perfil")}
        </button>
      </AccountHeader>
      <div className="account-page__body">
        <AccountMessages notice={data.notice} error={data.error} />
        <section className="account-profile">
          <Avatar name={profile.displayName} src={profile.avatarUrl || undefined} size="large" />
          <div className="account-profile__identity">
            <h2 className="account-profile__name">{profile.displayName}</h2>
            {profile.pseudo ? <p className="muted">{profile.pseudo}</p> : null}
          </div>
          <div className="account-profile__actions">
            <button
              type="button"
              className="secondary-button"
              disabled={pictureBusy}
              onClick={() => void choosePicture()}
            >
              {pictureBusy
                ? t("Wird verarbeitet …", "Processing…", "Procesando…")
                : t("Bild auswählen", "Choose picture", "Elegir imagen")}
            </button>
            {profile.avatarUrl ? (
              <button type="button" className="text-button" disabled={pictureBusy} onClick={() => void removePicture()}>
                {t("Entfernen", "Remove", "Eliminar")}
              </button>
            ) : null}
          </div>
        </section>

        <div className="account-form">
          <div className="form-field">
            <label className="form-field__control">
              <span className="form-field__label">{t("Anzeigename", "Display name", "Nombre visible")}</span>
              <input
                value={profile.pseudo}
                autoComplete="nickname"
                onChange={(event) => data.setProfile(withPseudo(profile, event.target.value))}
              />
            </label>
            <span className="form-field__hint">
              {t("Dein eindeutiger Tavelo-Name.", "Your unique Tavelo name.", "Tu nombre único de Tavelo.")}
            </span>
          </div>
          <div className="form-field">
            <label className="form-field__control">
              <span className="form-field__label">{t("E-Mail", "Email", "Correo electrónico")}</span>
              <input
                type="email"
                value={profile.email}
                autoComplete="email"
                onChange={(event) => data.setProfile({ ...profile, email: event.target.value })}
              />
            </label>
            <span className="form-field__hint">
              {t(
                "Wird für Anmeldung und Kontohinweise verwendet.",
                "Used for sign-in and account notices.",
                "Se usa para iniciar sesión y para avisos de la cuenta.",
              )}
            </span>
          </div>
          <div className="form-field">
            <label className="form-field__control">
              <span className="form-field__label">{t("Telefon", "Phone", "Teléfono")}</span>
              <input
                readOnly
                value={profile.primaryPhoneNumber || t("Nicht hinterlegt", "Not provided", "No indicado")}
              />
            </label>
            <span className="form-field__hint">
              {t(
                "Telefonnummern verknüpfst du unter Sicherheit.",
                "Link phone numbers under Security.",
                "Vincula números de teléfono en Seguridad.",
              )}
            </span>
          </div>
          <div className="form-field">
            <label className="form-field__control">
              <span className="form-field__label">{t("Profilstatus", "Profile status", "Estado del perfil")}</span>
              <input
                readOnly
                value={
                  profile.requiresProfileCompletion
                    ? t("Ergänzung nötig", "Completion required", "Falta completar")
                    : t("Komplett", "Complete", "Completo")
                }
              />
            </label>
          </div>
        </div>

        {delegation ? (
          <AccountSection
            title={t("Verknüpftes Nachrichtenprofil", "Linked messaging profile", "Perfil de mensajes vinculado")}
          >
            <p className="account-linked-profile">
              <strong>{delegation.producerPseudo}</strong>
              {profile.email ? <span className="muted"> · {profile.email}</span> : null}
            </p>
          </AccountSection>
        ) : null}

        <footer className="account-form__footer">
          <span className={dirty ? "account-save-state account-save-state--dirty" : "account-save-state"}>
            {saveStateText(dirty, t)}
          </span>
          <button type="button" className="primary-button" disabled={!dirty || saving} onClick={() => void save()}>
            {saving
              ? t("Wird gespeichert …", "Saving…", "Guardando…")
              : t("Änderungen speichern", "Save changes", "Guardar cambios")}
          </button>
        </footer>
      </div>
    </div>
  );
}

export function ProfilePreview({ data }: { data: AccountData }) {
  const { t, languageTag } = useLocale();
  const { profile, savedProfile, savedAt } = data;
  const checks: [string, boolean][] = [
    [t("Anzeigename gesetzt", "Display name set", "Nombre visible definido"), profile.displayName.trim() !== ""],
    [t("E-Mail hinterlegt", "Email provided", "Correo indicado"), profile.email.trim() !== ""],
    [t("Telefon hinterlegt", "Phone provided", "Teléfono indicado"), profile.primaryPhoneNumber.trim() !== ""],
    [t("Profil vollständig", "Profile complete", "Perfil completo"), !profile.requiresProfileCompletion],
  ];
  const savedTime = savedAt
    ? new Intl.DateTimeFormat(languageTag, { hour: "2-digit", minute: "2-digit" }).format(savedAt)
    : null;
  return (
    <div className="account-preview">
      <Avatar name={profile.displayName} src={profile.avatarUrl || undefined} size="large" />
      <h2 className="account-preview__name">{profile.displayName}</h2>
      {profile.pseudo ? <p className="muted">{profile.pseudo}</p> : null}
      <p className="muted">
        {profile.email || t("Keine E-Mail hinterlegt", "No email provided", "Sin correo indicado")}
      </p>
      <h3 className="account-preview__title">
        {t("Vollständigkeit deines Profils", "Profile completeness", "Perfil completado")}
      </h3>
      <ul className="account-checklist">
        {checks.map(([label, done]) => (
          <li
            key={label}
            className={done ? "account-checklist__item account-checklist__item--done" : "account-checklist__item"}
          >
            <span aria-hidden="true">{done ? "✓" : "○"}</span> {label}
          </li>
        ))}
      </ul>
      <p className="account-preview__save">{saveStateText(isProfileDirty(profile, savedProfile), t)}</p>
      <p className="muted">
        {savedTime
          ? `${t("Zuletzt gespeichert: ", "Last saved: ", "Guardado por última vez: ")}${savedTime}`
          : t(
              "In dieser Sitzung noch nicht gespeichert",
              "Not saved in this session yet",
              "Aún no se ha guardado en esta sesión",
            )}
      </p>
    </div>
  );
}

import { useEffect, useRef, useState } from "react";

import { initLaunchAtLogin, setLaunchAtLogin } from "../desktop/launchAtLogin";
import { NotificationPermissionPanel } from "../desktop/NotificationPermissionPanel";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import { AccountHeader, AccountMessages, AccountSection, AccountSwitch } from "./AccountParts";
import type { AccountData } from "./useAccountData";

interface NotificationsPageProps {
  api: PersonalApiClient;
  data: AccountData;
  native: boolean;
}

type T = (german: string, english: string, spanish: string) => string;

// A device setting shown at once when toggled and put back when the change fails.
interface DeviceSwitch {
  value: boolean;
  loading: boolean;
  saving: boolean;
  message: string;
}

function useMounted() {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

interface DeviceSwitchTexts {
  loadFailed: string;
  enabled: string;
  disabled: string;
  changeFailed: string;
}

// Reads the setting once when the page opens; a toggle shows the new value at once, then the
// stored one, or the previous one again with the failure.
function useDeviceSwitch(
  read: () => Promise<boolean>,
  write: (enabled: boolean) => Promise<boolean>,
  texts: DeviceSwitchTexts,
) {
  const mounted = useMounted();
  const [state, setState] = useState<DeviceSwitch>({ value: false, loading: true, saving: false, message: "" });
  // Read once when the page opens, with the texts of the moment the answer comes.
  const { t } = useLocale();
  const opening = useRef({ read, texts, t });
  opening.current = { read, texts, t };

  useEffect(() => {
    let active = true;
    opening.current
      .read()
      .then((value) => active && setState((s) => ({ ...s, value, loading: false })))
      .catch(
        (failure) =>
          active &&
          setState((s) => ({ ...s, loading: false, message: opening.current.texts.loadFailed + readableFailure(failure, opening.current.t) })),
      );
    return () => {
      active = false;
    };
  }, []);

  const toggle = async (next: boolean) => {
    const previous = state.value;
    setState((s) => ({ ...s, value: next, saving: true, message: "" }));
    try {
      const stored = await write(next);
      if (!mounted.current) return;
      setState((s) => ({ ...s, value: stored, saving: false, message: stored ? texts.enabled : texts.disabled }));
    } catch (failure) {
      if (!mounted.current) return;
      setState((s) => ({ ...s, value: previous, saving: false, message: texts.changeFailed + readableFailure(failure, t) }));
    }
  };

  return { state, toggle };
}

function useAutostart(native: boolean, t: T) {
  return useDeviceSwitch(
    () => initLaunchAtLogin(native),
    (enabled) => setLaunchAtLogin(enabled, native),
    {
      loadFailed: t(
        "Der Autostart-Status konnte nicht geladen werden: ",
        "Autostart status could not be loaded: ",
        "No se pudo cargar el estado del inicio automático: ",
      ),
      enabled: t(
        "Tavelo startet bei der Anmeldung automatisch im Hintergrund.",
        "Tavelo starts automatically in the background when you sign in.",
        "Tavelo se inicia automáticamente en segundo plano al iniciar sesión.",
      ),
      disabled: t(
        "Der automatische Start wurde für dieses Gerät deaktiviert.",
        "Automatic startup was disabled for this device.",
        "El inicio automático se desactivó en este dispositivo.",
      ),
      changeFailed: t(
        "Der Autostart konnte nicht geändert werden: ",
        "Autostart could not be changed: ",
        "No se pudo cambiar el inicio automático: ",
      ),
    },
  );
}

function usePreviewPreference(api: PersonalApiClient, t: T) {
  return useDeviceSwitch(
    async () => (await api.getNativePushPreferences()).messagePreviewEnabled === true,
    async (enabled) => (await api.updateNativePushPreferences(enabled)).messagePreviewEnabled === true,
    {
      loadFailed: t(
        "Die Vorschau-Einstellung konnte nicht geladen werden: ",
        "Preview setting could not be loaded: ",
        "No se pudo cargar el ajuste de vista previa: ",
      ),
      enabled: t(
        "Nachrichtenvorschauen sind auf diesem Gerät aktiviert.",
        "Message previews are enabled on this device.",
        "Las vistas previas de mensajes están activadas en este dispositivo.",
      ),
      disabled: t(
        "Nachrichtenvorschauen sind auf diesem Gerät deaktiviert.",
        "Message previews are disabled on this device.",
        "Las vistas previas de mensajes están desactivadas en este dispositivo.",
      ),
      changeFailed: t(
        "Die Vorschau-Einstellung konnte nicht gespeichert werden: ",
        "Preview setting could not be saved: ",
        "No se pudo guardar el ajuste de vista previa: ",
      ),
    },
  );
}

function switchStatus(state: DeviceSwitch, loading: string, saving: string): string {
  if (state.loading) return loading;
  if (state.saving) return saving;
  return state.message;
}

export function NotificationsPage({ api, data, native }: NotificationsPageProps) {
  const { t } = useLocale();
  const autostart = useAutostart(native, t);
  const preview = usePreviewPreference(api, t);
  const [saving, setSaving] = useState(false);

  const save = async (change: () => Promise<boolean>) => {
    setSaving(true);
    try {
      await change();
    } finally {
      setSaving(false);
    }
  };

  const savePreferences = () =>
    save(() => data.runChange(() => api.updateAccountPreferences(data.newsletter, data.missingYou)));
  const savePhone = () => save(() => data.runChange(() => api.updateNotificationPhone(data.notificationPhone.trim())));

  const autostartLine = switchStatus(
    autostart.state,
    t("Autostart-Status wird geladen …", "Loading autostart status…", "Cargando el estado del inicio automático…"),
    t(
      "Autostart-Einstellung wird gespeichert …",
      "Saving autostart setting…",
      "Guardando el ajuste de inicio automático…",
    ),
  );
  const previewLine = switchStatus(
    preview.state,
    t("Vorschau-Einstellung wird geladen …", "Loading preview setting…", "Cargando el ajuste de vista previa…"),
    t("Vorschau-Einstellung wird gespeichert …", "Saving preview setting…", "Guardando el ajuste de vista previa…"),
  );

  return (
    <div className="account-page account-page--notifications">
      <AccountHeader
        title={t("Benachrichtigungen", "Notifications", "Notificaciones")}
        subtitle={t(
          "Desktop-Hinweise und Kontaktpräferenzen steuern.",
          "Manage desktop alerts and contact preferences.",
          "Gestiona los avisos de escritorio y las preferencias de contacto.",
        )}
      />
      <div className="account-page__body">
        <AccountMessages notice={data.notice} error={data.error} />

        <AccountSection
          title={t("App im Hintergrund", "App in the background", "App en segundo plano")}
          description={t(
            "Wenn du das Fenster schließt, bleibt Tavelo im Infobereich aktiv und empfängt weiter Nachrichten.",
            "When you close the window, Tavelo stays active in the tray and keeps receiving messages.",
            "Al cerrar la ventana, Tavelo sigue activo en la bandeja del sistema y continúa recibiendo mensajes.",
          )}
        >
          <AccountSwitch
            label={t(
              "Tavelo bei der Anmeldung automatisch starten",
              "Start Tavelo automatically when signing in",
              "Iniciar Tavelo automáticamente al iniciar sesión",
            )}
            checked={autostart.state.value}
            disabled={autostart.state.loading || autostart.state.saving}
            onChange={(next) => void autostart.toggle(next)}
          />
          {autostartLine ? (
            <p className="status-line" role="status">
              {autostartLine}
            </p>
          ) : null}
        </AccountSection>

        <AccountSection title={t("Desktop-Mitteilungen", "Desktop notifications", "Notificaciones de escritorio")}>
          <NotificationPermissionPanel native={native} />
          <AccountSwitch
            label={t(
              "Nachrichtentext in Mitteilungen anzeigen",
              "Show message text in notifications",
              "Mostrar el texto del mensaje en las notificaciones",
            )}
            checked={preview.state.value}
            disabled={preview.state.loading || preview.state.saving}
            onChange={(next) => void preview.toggle(next)}
          />
          {previewLine ? (
            <p className="status-line" role="status">
              {previewLine}
            </p>
          ) : null}
          <p className="muted account-note">
            {t(
              "Diese Einstellung gilt nur für dieses Gerät und ist standardmäßig aus, weil der Text auf dem Sperrbildschirm sichtbar sein kann.",
              "This setting applies to this device only and is off by default because the text may be visible on the lock screen.",
              "Este ajuste solo se aplica a este dispositivo y está desactivado de forma predeterminada porque el texto puede verse en la pantalla de bloqueo.",
            )}
          </p>
        </AccountSection>

        <AccountSection
          title={t("E-Mail-Präferenzen", "Email preferences", "Preferencias de correo")}
          description={t(
            "Werden für dein gesamtes Konto synchronisiert.",
            "Synchronised for your whole account.",
            "Se sincronizan para toda tu cuenta.",
          )}
        >
          <AccountSwitch
            label={t("Newsletter erhalten", "Receive newsletter", "Recibir el boletín")}
            checked={data.newsletter}
            disabled={saving}
            onChange={data.setNewsletter}
          />
          <AccountSwitch
            label={t("„Wir vermissen dich“-Hinweise", "“We miss you” alerts", "Avisos «Te echamos de menos»")}
            checked={data.missingYou}
            disabled={saving}
            onChange={data.setMissingYou}
          />
          <div className="account-actions">
            <button
              type="button"
              className="primary-button"
              disabled={!data.summary || saving}
              onClick={() => void savePreferences()}
            >
              {t("Präferenzen speichern", "Save preferences", "Guardar preferencias")}
            </button>
          </div>
        </AccountSection>

        <AccountSection
          title={t("Benachrichtigungstelefon", "Notification phone", "Teléfono de avisos")}
          description={t(
            "Optionaler Kontakt für Kontohinweise.",
            "Optional contact for account alerts.",
            "Contacto opcional para avisos de la cuenta.",
          )}
        >
          <div className="form-field">
            <label className="form-field__control">
              <span className="form-field__label">{t("Telefonnummer", "Phone number", "Número de teléfono")}</span>
              <input
                type="tel"
                autoComplete="tel"
                value={data.notificationPhone}
                disabled={saving}
                onChange={(event) => data.setNotificationPhone(event.target.value)}
              />
            </label>
          </div>
          <div className="account-actions">
            <button type="button" className="secondary-button" disabled={saving} onClick={() => void savePhone()}>
              {t("Nummer speichern", "Save number", "Guardar número")}
            </button>
          </div>
        </AccountSection>
      </div>
    </div>
  );
}

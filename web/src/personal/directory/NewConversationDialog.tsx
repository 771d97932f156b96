// "Neue Unterhaltung": find a contact in the directory by one identifier and start a
// conversation or invite them, or connect by QR code: the own invitation and someone else's,
// read with the camera or pasted.
import { useEffect, useEffectEvent, useId, useState } from "react";
import { TaskScope } from "../../shared/async/taskScope";
import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { errorText } from "../../shared/bridge";
import { readQrToken } from "../../shared/navigation/parseDeepLink";
import { useLocale } from "../../shared/locale";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import type { ConversationSummary, JsonObject } from "../../shared/personalApi/records";
import { readableFailure } from "../../shared/transportFailure";
import { Avatar } from "../../shared/ui/Avatar";
import { IconButton } from "../../shared/ui/IconButton";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { ChatIcon } from "../conversations/icons";
import { qrPicture, startQrScan, type QrScan } from "./qrCodes";

type Kind = "handle" | "email" | "phone";
type Operation = "resolve" | "start" | "invite" | "qr-create" | "qr-preview" | "qr-accept";

export const LOOKUP_KINDS: { kind: Kind; label: [string, string, string]; minLength: number; placeholder: string }[] = [
  { kind: "handle", label: ["Benutzername", "Username", "Nombre de usuario"], minLength: 3, placeholder: "@name" },
  { kind: "email", label: ["E-Mail", "Email", "Correo"], minLength: 5, placeholder: "name@example.com" },
  { kind: "phone", label: ["Telefon", "Phone", "Teléfono"], minLength: 5, placeholder: "+49 151 23456789" },
];

const INVALID_TOKEN = "Bitte füge einen gültigen Tavelo-QR-Link oder Token ein.";
const str = (value: unknown) => (typeof value === "string" ? value : "");

interface Props {
  onClose: () => void;
  onConversationStarted: (conversation: ConversationSummary) => void;
  initialQrValue?: string;
}

export function NewConversationDialog({ onClose, onConversationStarted, initialQrValue = "" }: Props) {
  const { t } = useLocale();
  const api = usePersonalApi();
  const titleId = useId();
  const [tab, setTab] = useState<"contact" | "qr">(initialQrValue ? "qr" : "contact");
  const [kind, setKind] = useState<Kind>("handle");
  const [value, setValue] = useState("");
  const [result, setResult] = useState<JsonObject | null>(null);
  const [firstMessage, setFirstMessage] = useState("");
  const [qrMessage, setQrMessage] = useState(t("Lass uns auf Tavelo verbunden bleiben.", "Let's stay connected on Tavelo.", "Sigamos conectados en Tavelo."));
  const [invite, setInvite] = useState<JsonObject | null>(null);
  const [picture, setPicture] = useState("");
  const [qrInput, setQrInput] = useState(initialQrValue);
  // The preview with the token it was asked for: accepting takes exactly that token.
  const [preview, setPreview] = useState<{ token: string; record: JsonObject } | null>(null);
  const [camera, setCamera] = useState(false);
  const [feedback, setFeedback] = useState("");
  const actions = useSingleFlight();
  // Answers belong to the input they were asked for: a lookup to the kind and value, a preview
  // to the QR text. Each setter below enters the new input at once, before any answer can land.
  const [inputs] = useState(() => ({ lookup: new TaskScope(["handle", ""]), qr: new TaskScope(initialQrValue) }));
  useEffect(
    () => () => {
      inputs.lookup.leave();
      inputs.qr.leave();
    },
    [inputs],
  );
  const changeLookup = (nextKind: Kind, nextValue: string) => {
    inputs.lookup.enter([nextKind, nextValue.trim()]);
    setKind(nextKind);
    setValue(nextValue);
    setResult(null);
  };
  const changeQrInput = (text: string) => {
    inputs.qr.enter(text);
    setQrInput(text);
    setPreview(null);
  };

  const spec = LOOKUP_KINDS.find((entry) => entry.kind === kind)!;
  const trimmed = value.trim();
  const canLookUp = trimmed.length >= spec.minLength;
  // A value begun but too short for its kind says why "Suchen" waits.
  const tooShort = trimmed !== "" && !canLookUp;
  const lookupHintId = useId();

  const OPERATIONS: Operation[] = ["resolve", "start", "invite", "qr-create", "qr-preview", "qr-accept"];
  const running = OPERATIONS.find((operation) => actions.isBusy(operation)) ?? null;
  // One operation at a time; every failure of a still current one ends in the feedback text.
  const run = (operation: Operation, work: (current: () => boolean) => Promise<void>, onFailure?: () => void) => {
    if (actions.busy) return;
    void actions.run(operation, async (scoped) => {
      // A new attempt: what the previous one said no longer stands.
      setFeedback("");
      try {
        await work(() => scoped.isCurrent());
      } catch (failure) {
        if (scoped.isCurrent()) {
          onFailure?.();
          setFeedback(readableFailure(failure, t));
        }
      }
    });
  };

  const lookUp = () => {
    if (!canLookUp) return;
    run("resolve", async (open) => {
      const answer = await inputs.lookup.run(() => api.resolveDirectory(kind, trimmed));
      if (!answer.current || !open()) return;
      setResult(answer.value);
      setFeedback(str(answer.value.message));
    }, () => setResult(null));
  };

  const target = result && typeof result.target === "object" && result.target ? (result.target as JsonObject) : null;

  const start = () =>
    run("start", async (open) => {
      if (!target) return;
      const conversation = await api.startConversation(
        { targetType: str(target.targetType), targetId: str(target.targetId) },
        firstMessage.trim(),
      );
      if (!open()) return;
      onConversationStarted(conversation);
      onClose();
    });

  const sendInvite = () =>
    run("invite", async (open) => {
      const answer = await api.inviteDirectory(kind, str(result?.normalizedValue) || trimmed, firstMessage.trim());
      if (open()) setFeedback(str(answer.message) || t("Einladung wurde gesendet.", "Invitation sent.", "Invitación enviada."));
    });

  const createQr = () =>
    run("qr-create", async (open) => {
      const created = await api.createDirectoryQrInvite(qrMessage.trim());
      if (!open()) return;
      setInvite(created);
      setFeedback(str(created.message) || t("QR-Code wurde erstellt.", "QR code created.", "Código QR creado."));
    });

  // A picture that finishes after a newer one was asked for is dropped.
  const appUrl = str(invite?.appUrl);
  useEffect(() => {
    // The picture of an earlier invitation never stands beside a newer link.
    setPicture("");
    if (!appUrl) return undefined;
    let current = true;
    qrPicture(appUrl).then(
      (url) => {
        if (current) setPicture(url);
      },
      () => {
        if (current) setFeedback(t("QR-Code konnte nicht dargestellt werden.", "The QR code could not be displayed.", "No se pudo mostrar el código QR."));
      },
    );
    return () => {
      current = false;
    };
  }, [appUrl, t]);

  const copyLink = () => {
    navigator.clipboard.writeText(str(invite?.linkUrl)).then(
      () => setFeedback(t("Link wurde kopiert.", "Link copied.", "Enlace copiado.")),
      () => setFeedback(t("Link konnte nicht kopiert werden.", "The link could not be copied.", "No se pudo copiar el enlace.")),
    );
  };

  const checkInvite = (text: string) => {
    const token = readQrToken(text);
    if (!token) {
      setFeedback(t(INVALID_TOKEN, "Enter a valid Tavelo QR link or token.", "Introduce un enlace QR o token de Tavelo válido."));
      return;
    }
    run("qr-preview", async (open) => {
      const answer = await inputs.qr.run(() => api.previewDirectoryQrInvite(token));
      if (!answer.current || !open()) return;
      setPreview({ token, record: answer.value });
      setFeedback(str(answer.value.message));
    }, () => setPreview(null));
  };

  // A dialog opened with a QR value asks for its preview at once.
  const openOn = useEffectEvent((value: string) => {
    setTab("qr");
    changeQrInput(value);
    checkInvite(value);
  });
  useEffect(() => {
    if (initialQrValue && readQrToken(initialQrValue)) openOn(initialQrValue);
  }, [initialQrValue]);

  const accept = () =>
    run("qr-accept", async (open) => {
      if (!preview) return;
      const conversation = await api.acceptDirectoryQrInvite(preview.token);
      if (!open()) return;
      onConversationStarted(conversation);
      onClose();
    });

  // A decoded text: an invitation ends the scan and is checked, anything else is reported.
  const onScanned = useEffectEvent((text: string, end: () => void) => {
    if (!readQrToken(text)) {
      setFeedback(t("Dieser QR-Code enthält keine gültige Tavelo-Einladung.", "This QR code does not contain a valid Tavelo invitation.", "Este código QR no contiene una invitación de Tavelo válida."));
      return;
    }
    end();
    setCamera(false);
    changeQrInput(text);
    checkInvite(text);
  });
  const onCameraFailed = useEffectEvent((failure: unknown) => {
    setCamera(false);
    setFeedback(
      t("Kamera konnte nicht für den QR-Scan verwendet werden: ", "The camera could not be used for QR scanning: ", "No se pudo usar la cámara para escanear QR: ") +
        errorText(failure),
    );
  });
  // The scan runs on the video element that is shown; leaving the QR tab switches it off.
  const [videoElement, setVideoElement] = useState<HTMLVideoElement | null>(null);
  const scanning = camera && tab === "qr" ? videoElement : null;
  useEffect(() => {
    if (!scanning) return undefined;
    let scan: QrScan | null = null;
    let ended = false;
    const end = () => {
      ended = true;
      scan?.stop();
    };
    startQrScan(scanning, (text) => {
      if (!ended) onScanned(text, end);
    }).then(
      (started) => {
        scan = started;
        if (ended) started.stop();
      },
      (failure: unknown) => {
        if (!ended) onCameraFailed(failure);
      },
    );
    return end;
  }, [scanning]);
  const showTab = (next: "contact" | "qr") => {
    if (next !== "qr") setCamera(false);
    setTab(next);
  };

  const busy = actions.busy;

  return (
    <ModalDialog
      backdrop
      onBackdropPress={onClose}
      className="tavelo-modal new-conversation-modal"
      aria-labelledby={titleId}
      onEscape={onClose}
    >
      <header className="tavelo-modal__header">
        <div>
          <p className="tavelo-modal__caption">Tavelo Messenger</p>
          <h2 id={titleId}>{t("Neue Unterhaltung", "New conversation", "Nueva conversación")}</h2>
        </div>
        <IconButton label={t("Dialog schließen", "Close dialog", "Cerrar diálogo")} onClick={onClose}>
          <ChatIcon name="close" />
        </IconButton>
      </header>
      <div className="modal-tabs" role="tablist" aria-label={t("Verbindungsmethode", "Connection method", "Método de conexión")}>
        <button type="button" role="tab" aria-selected={tab === "contact"} onClick={() => showTab("contact")}>
          {t("Kontakt suchen", "Find contact", "Buscar contacto")}
        </button>
        <button type="button" role="tab" aria-selected={tab === "qr"} onClick={() => showTab("qr")}>
          {t("QR-Code", "QR code", "Código QR")}
        </button>
      </div>
      {tab === "contact" ? (
        <div className="new-conversation-content">
          <p>
            {t(
              "Suche gezielt nach Benutzername, E-Mail oder Telefonnummer. Tavelo liest dein Adressbuch nicht.",
              "Search by username, email, or phone number. Tavelo does not read your address book.",
              "Busca por nombre de usuario, correo o número de teléfono. Tavelo no lee tu agenda.",
            )}
          </p>
          <div className="lookup-kind-row">
            {LOOKUP_KINDS.map((entry) => (
              <button
                key={entry.kind}
                type="button"
                aria-pressed={entry.kind === kind}
                className={entry.kind === kind ? "is-active" : undefined}
                disabled={busy}
                onClick={() => {
                  changeLookup(entry.kind, value);
                  setFeedback("");
                }}
              >
                {t(...entry.label)}
              </button>
            ))}
          </div>
          <div className="directory-search-row">
            <input
              aria-label={t("Kontakt suchen", "Find contact", "Buscar contacto")}
              placeholder={spec.placeholder}
              aria-invalid={tooShort || undefined}
              aria-describedby={tooShort ? lookupHintId : undefined}
              value={value}
              onChange={(event) => changeLookup(kind, event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  lookUp();
                }
              }}
            />
            <button type="button" className="primary-button" disabled={!canLookUp || busy} onClick={lookUp}>
              {running === "resolve" ? t("Suche …", "Searching…", "Buscando…") : t("Suchen", "Search", "Buscar")}
            </button>
          </div>
          {tooShort ? (
            <p id={lookupHintId} className="form-error">
              {t(
                `Bitte gib mindestens ${spec.minLength} Zeichen ein.`,
                `Please enter at least ${spec.minLength} characters.`,
                `Introduce al menos ${spec.minLength} caracteres.`,
              )}
            </p>
          ) : null}
          {target ? (
            <div className="directory-result-card">
              <Avatar name={str(target.displayName)} src={str(target.avatarUrl) || undefined} />
              <div>
                <strong>{str(target.displayName)}</strong>
                <span className="muted">{str(target.handle) || str(result?.maskedValue)}</span>
                {target.verified === true ? <span className="verified-state">{t("Verifiziert", "Verified", "Verificado")}</span> : null}
              </div>
            </div>
          ) : null}
          {result ? (
            <>
              <label className="field">
                <span>{t("Erste Nachricht oder Einladungstext", "First message or invitation text", "Primer mensaje o texto de invitación")}</span>
                <textarea value={firstMessage} onChange={(event) => setFirstMessage(event.target.value)} />
              </label>
              <div className="tavelo-modal__actions">
                {target && result.canStartConversation === true ? (
                  <button type="button" className="primary-button" disabled={busy} onClick={start}>
                    {running === "start" ? t("Wird gestartet …", "Starting…", "Iniciando…") : t("Unterhaltung starten", "Start conversation", "Iniciar conversación")}
                  </button>
                ) : null}
                {result.canInvite === true ? (
                  <button type="button" className="secondary-button" disabled={busy} onClick={sendInvite}>
                    {running === "invite"
                      ? t("Wird gesendet …", "Sending…", "Enviando…")
                      : kind === "email"
                        ? t("Einladung per E-Mail senden", "Send invitation by email", "Enviar invitación por correo")
                        : t("Einladung per SMS senden", "Send invitation by SMS", "Enviar invitación por SMS")}
                  </button>
                ) : null}
              </div>
            </>
          ) : null}
        </div>
      ) : (
        <div className="qr-connect-grid">
          <section>
            <h3>{t("Mein QR-Code", "My QR code", "Mi código QR")}</h3>
            <p>
              {t(
                "Erstelle einen Link, über den andere direkt eine Unterhaltung mit dir beginnen können.",
                "Create a link that lets others start a conversation with you directly.",
                "Crea un enlace con el que otros pueden iniciar una conversación contigo directamente.",
              )}
            </p>
            <label className="field">
              <span>{t("Persönliche Nachricht", "Personal message", "Mensaje personal")}</span>
              <input value={qrMessage} onChange={(event) => setQrMessage(event.target.value)} />
            </label>
            <button type="button" className="primary-button" disabled={busy} onClick={createQr}>
              {running === "qr-create"
                ? t("Wird erstellt …", "Creating…", "Creando…")
                : invite
                  ? t("Neuen QR-Code erstellen", "Create new QR code", "Crear nuevo código QR")
                  : t("QR-Code erstellen", "Create QR code", "Crear código QR")}
            </button>
            {invite ? (
              <div className="qr-result">
                {picture ? <img src={picture} alt="Tavelo QR-Code" width={280} height={280} /> : null}
                <strong>{str(invite.displayName)}</strong>
                <span className="muted">{str(invite.handle)}</span>
                <code>{str(invite.linkUrl)}</code>
                <button type="button" className="secondary-button" disabled={busy} onClick={copyLink}>
                  {t("Link kopieren", "Copy link", "Copiar enlace")}
                </button>
              </div>
            ) : null}
          </section>
          <section>
            <h3>{t("QR-Einladung annehmen", "Accept QR invitation", "Aceptar invitación QR")}</h3>
            <p>
              {t(
                "Scanne den Code mit deiner Webcam oder füge einen Tavelo-Link beziehungsweise Token ein.",
                "Scan the code with your webcam or paste a Tavelo link or token.",
                "Escanea el código con tu cámara o pega un enlace o token de Tavelo.",
              )}
            </p>
            <button type="button" className="secondary-button" disabled={busy} onClick={() => setCamera((on) => !on)}>
              {camera
                ? t("Kamera beenden", "Stop camera", "Detener cámara")
                : t("QR-Code mit Kamera scannen", "Scan QR code with camera", "Escanear código QR con la cámara")}
            </button>
            {camera ? (
              <div className="qr-camera-preview">
                <video ref={setVideoElement} muted playsInline autoPlay aria-label={t("QR-Kamera-Vorschau", "QR camera preview", "Vista previa de la cámara QR")} />
                <p className="muted">{t("Halte den Tavelo QR-Code in die Kamera.", "Hold the Tavelo QR code in front of the camera.", "Sostén el código QR de Tavelo frente a la cámara.")}</p>
              </div>
            ) : null}
            <label className="field">
              <span>{t("QR-Link oder Token", "QR link or token", "Enlace QR o token")}</span>
              <input
                value={qrInput}
                onChange={(event) => changeQrInput(event.target.value)}
              />
            </label>
            <button type="button" className="secondary-button" disabled={busy || qrInput.trim() === ""} onClick={() => checkInvite(qrInput)}>
              {running === "qr-preview" ? t("Wird geprüft …", "Checking…", "Comprobando…") : t("Einladung prüfen", "Check invitation", "Comprobar invitación")}
            </button>
            {preview ? (
              <div className="qr-preview-card">
                <strong>{str(preview.record.displayName) || t("Tavelo Kontakt", "Tavelo contact", "Contacto de Tavelo")}</strong>
                <span className="muted">{str(preview.record.handle)}</span>
                <p>{str(preview.record.messagePreview)}</p>
                {preview.record.canAccept === true ? (
                  <button type="button" className="primary-button" disabled={busy} onClick={accept}>
                    {running === "qr-accept" ? t("Wird verbunden …", "Connecting…", "Conectando…") : t("Einladung annehmen", "Accept invitation", "Aceptar invitación")}
                  </button>
                ) : null}
              </div>
            ) : null}
          </section>
        </div>
      )}
      <footer className="modal-feedback" role="status">
        {feedback ? <p>{feedback}</p> : null}
      </footer>
    </ModalDialog>
  );
}

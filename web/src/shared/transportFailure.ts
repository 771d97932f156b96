// Failures of the native HTTP transport carry the transport's own English words (a refused
// connection, a time-out, a proxy's answer, the client's set-up). The window shows the cause in
// the user's language; the words themselves stay in the failure for callers and the log.
import { errorText } from "./bridge";
import type { LocaleContextValue } from "./locale";

const TRANSPORT_PREFIXES = [
  "error sending request",
  "error reading response",
  "the request body",
  "the HTTP client",
  "invalid HTTP",
  "a HEAD request",
  "Could not reach the update server",
];
// An upload's own prefix before the transport's words.
const UPLOAD_PREFIX = "Upload fehlgeschlagen: ";

const bare = (text: string) => (text.startsWith(UPLOAD_PREFIX) ? text.slice(UPLOAD_PREFIX.length) : text);

export const isTransportFailureText = (text: string) => {
  const own = bare(text);
  return TRANSPORT_PREFIXES.some((prefix) => own.startsWith(prefix));
};

export type TransportCause =
  | "proxy-sign-in"
  | "proxy-refused"
  | "proxy-settings-unread"
  | "proxy-unusable"
  | "certificate"
  | "unreadable-answer"
  | "too-large"
  | "no-answer"
  | "no-connection";

// The proxy answered the tunnel request with a status (curl's wording before and since 7.74).
const PROXY_STATUS = /CONNECT tunnel failed, response (\d{3})|Received HTTP code (\d{3}) from proxy after CONNECT/;
const PROXY_OTHER = /Could not resolve proxy|Proxy CONNECT aborted|proxy handshake/i;
// The system's proxy settings themselves: not read (a PAC server that does not answer), or
// naming only a proxy the program cannot use; the request then goes nowhere.
const PROXY_SETTINGS_UNREAD = /the system's proxy settings could not be read/;
const PROXY_UNUSABLE = /the system's proxy settings name no proxy this program can use/;
// The updater's own engine names the cause in fixed English words before its (translated) detail.
const UPDATE_SERVER = /^Could not reach the update server \(([^)]*)\)/;
const UPDATE_SERVER_CAUSES: Record<string, TransportCause> = {
  "the proxy asks for a sign-in": "proxy-sign-in",
  "the proxy refused the connection": "proxy-refused",
  "the certificate was not accepted": "certificate",
  "no answer in time": "no-answer",
};
// The service's certificate was not accepted (curl's words with OpenSSL; the updater names it
// itself): most often a proxy or security program that opens the connection to inspect it.
const CERTIFICATE =
  /SSL certificate problem|certificate subject name|SSL peer certificate|certificate verify failed|pinned public key|the certificate was not accepted/i;
// An answer came but could not be read: not JSON, nested too deep, or larger than any answer.
const UNREADABLE_ANSWER = /^error reading response: unreadable answer/;
const TOO_LARGE = /^error reading response: the body is larger than/;
// The Workspace API's own words for a 2xx body that is not JSON.
const WORKSPACE_UNREADABLE = "Workspace API lieferte keine gültigen Daten.";
const NO_ANSWER = /timed out|Timeout was reached|Empty reply from server|closed before the service answered|^error reading response|Recv failure|Connection reset/i;

export function transportCause(text: string): TransportCause | null {
  if (text === WORKSPACE_UNREADABLE) return "unreadable-answer";
  if (!isTransportFailureText(text)) return null;
  const updater = UPDATE_SERVER.exec(text);
  if (updater) return UPDATE_SERVER_CAUSES[updater[1]] ?? "no-connection";
  if (PROXY_SETTINGS_UNREAD.test(text)) return "proxy-settings-unread";
  if (PROXY_UNUSABLE.test(text)) return "proxy-unusable";
  const proxy = PROXY_STATUS.exec(text);
  if (proxy) return (proxy[1] ?? proxy[2]) === "407" ? "proxy-sign-in" : "proxy-refused";
  if (PROXY_OTHER.test(text)) return "proxy-refused";
  const own = bare(text);
  if (CERTIFICATE.test(own)) return "certificate";
  if (UNREADABLE_ANSWER.test(own)) return "unreadable-answer";
  if (TOO_LARGE.test(own)) return "too-large";
  if (NO_ANSWER.test(own)) return "no-answer";
  return "no-connection";
}

// The sentence the window shows for a transport failure, or null for any other text.
export function transportFailureSentence(text: string, t: LocaleContextValue["t"]): string | null {
  switch (transportCause(text)) {
    case "proxy-sign-in":
      return t(
        "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen.",
        "The proxy asks for a sign-in. Please check the proxy credentials in the system settings.",
        "El proxy solicita un inicio de sesión. Comprueba las credenciales del proxy en la configuración del sistema.",
      );
    case "proxy-refused":
      return t(
        "Der Proxy hat die Verbindung abgelehnt. Bitte die Proxy-Einstellungen prüfen.",
        "The proxy refused the connection. Please check the proxy settings.",
        "El proxy rechazó la conexión. Comprueba la configuración del proxy.",
      );
    case "proxy-settings-unread":
      return t(
        "Die Proxy-Einstellungen des Systems ließen sich nicht lesen. Bitte die Proxy-Einstellungen prüfen.",
        "The system's proxy settings could not be read. Please check the proxy settings.",
        "No se pudo leer la configuración de proxy del sistema. Comprueba la configuración del proxy.",
      );
    case "proxy-unusable":
      return t(
        "Die Proxy-Einstellungen des Systems nennen einen Proxy, den Tavelo nicht verwenden kann. Bitte die Proxy-Einstellungen prüfen.",
        "The system's proxy settings name a proxy Tavelo cannot use. Please check the proxy settings.",
        "La configuración de proxy del sistema indica un proxy que Tavelo no puede usar. Comprueba la configuración del proxy.",
      );
    case "certificate":
      return t(
        "Das Zertifikat des Tavelo-Dienstes wurde nicht akzeptiert. Ein Proxy oder Sicherheitsprogramm, das Verbindungen prüft, kann die Ursache sein.",
        "The Tavelo service's certificate was not accepted. A proxy or security program that inspects connections may be the cause.",
        "No se aceptó el certificado del servicio de Tavelo. Puede deberse a un proxy o programa de seguridad que inspecciona las conexiones.",
      );
    case "unreadable-answer":
      return t(
        "Der Tavelo-Dienst hat eine Antwort geschickt, die nicht gelesen werden kann. Bitte später erneut versuchen.",
        "The Tavelo service sent an answer that cannot be read. Please try again later.",
        "El servicio de Tavelo envió una respuesta que no se puede leer. Inténtalo de nuevo más tarde.",
      );
    case "too-large":
      return t(
        "Die Antwort des Tavelo-Dienstes ist zu groß und wurde nicht gelesen. Bitte später erneut versuchen.",
        "The Tavelo service's answer is too large and was not read. Please try again later.",
        "La respuesta del servicio de Tavelo es demasiado grande y no se leyó. Inténtalo de nuevo más tarde.",
      );
    case "no-answer":
      return t(
        "Der Tavelo-Dienst hat nicht geantwortet. Bitte später erneut versuchen.",
        "The Tavelo service did not answer. Please try again later.",
        "El servicio de Tavelo no respondió. Inténtalo de nuevo más tarde.",
      );
    case "no-connection":
      return t(
        "Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen.",
        "No connection to the Tavelo service. Please check the internet connection.",
        "Sin conexión con el servicio de Tavelo. Comprueba la conexión a Internet.",
      );
    default:
      return null;
  }
}

// What an error line shows of any failure: the transport's cause in words, else its own text.
export function readableFailure(failure: unknown, t: LocaleContextValue["t"]): string {
  const text = errorText(failure);
  return transportFailureSentence(text, t) ?? text;
}

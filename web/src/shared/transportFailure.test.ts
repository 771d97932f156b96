import { describe, expect, it } from "vitest";

import { readableFailure, transportFailureSentence } from "./transportFailure";

const german = (de: string) => de;
const english = (_de: string, en: string) => en;
const spanish = (_de: string, _en: string, es: string) => es;

const NO_CONNECTION = "No connection to the Tavelo service. Please check the internet connection.";
const PROXY_SIGN_IN = "The proxy asks for a sign-in. Please check the proxy credentials in the system settings.";
const PROXY_REFUSED = "The proxy refused the connection. Please check the proxy settings.";
const NO_ANSWER = "The Tavelo service did not answer. Please try again later.";
const PROXY_SETTINGS_UNREAD = "The system's proxy settings could not be read. Please check the proxy settings.";
const PROXY_UNUSABLE = "The system's proxy settings name a proxy Tavelo cannot use. Please check the proxy settings.";
const CERTIFICATE =
  "The Tavelo service's certificate was not accepted. A proxy or security program that inspects connections may be the cause.";
const UNREADABLE = "The Tavelo service sent an answer that cannot be read. Please try again later.";
const TOO_LARGE = "The Tavelo service's answer is too large and was not read. Please try again later.";

describe("the sentence shown for a transport failure", () => {
  it.each([
    ["error sending request: CONNECT tunnel failed, response 407", PROXY_SIGN_IN],
    ["error sending request: Received HTTP code 407 from proxy after CONNECT", PROXY_SIGN_IN],
    ["error sending request: CONNECT tunnel failed, response 403", PROXY_REFUSED],
    ["error sending request: Could not resolve proxy: proxy.example", PROXY_REFUSED],
    ["error sending request: Failed to connect to 127.0.0.1 port 8890 after 0 ms: Couldn't connect to server", NO_CONNECTION],
    ["error sending request: Failed to connect to api.tavelo.app port 443 after 3 ms: Couldn't connect to server", NO_CONNECTION],
    ["error sending request: Could not resolve host: api.tavelo.app", NO_CONNECTION],
    ["error sending request: Operation timed out after 30001 milliseconds with 0 bytes received", NO_ANSWER],
    ["error sending request: Connection timed out after 30000 milliseconds", NO_ANSWER],
    ["error sending request: Empty reply from server", NO_ANSWER],
    [
      "error sending request: the connection closed before the service answered, and the request is not sent again because the service may have received it",
      NO_ANSWER,
    ],
    ["error reading response: Recv failure: Connection reset by peer", NO_ANSWER],
    ["error sending request: the system's proxy settings could not be read: no answer within 5 seconds", PROXY_SETTINGS_UNREAD],
    [
      "error sending request: the system's proxy settings could not be read within the request's 30000 milliseconds",
      PROXY_SETTINGS_UNREAD,
    ],
    [
      "error sending request: the system's proxy settings name no proxy this program can use (socks4://10.0.0.1:1080)",
      PROXY_UNUSABLE,
    ],
    ["Upload fehlgeschlagen: error sending request: CONNECT tunnel failed, response 407", PROXY_SIGN_IN],
    ["the HTTP client could not be configured", NO_CONNECTION],
    ["Could not reach the update server (the proxy asks for a sign-in): Proxy-Authentifizierung erforderlich", PROXY_SIGN_IN],
    ["Could not reach the update server (the proxy refused the connection): Proxy connection refused", PROXY_REFUSED],
    ["Could not reach the update server (no answer in time): Operation canceled", NO_ANSWER],
    ["Could not reach the update server (no connection): Verbindung verweigert", NO_CONNECTION],
    // curl's words (OpenSSL) for a certificate the program does not accept: behind a proxy
    // that inspects TLS with a CA of its own, on a captive portal, with an expired certificate.
    ["error sending request: SSL certificate problem: unable to get local issuer certificate", CERTIFICATE],
    ["error sending request: SSL certificate problem: self-signed certificate in certificate chain", CERTIFICATE],
    ["error sending request: SSL certificate problem: self signed certificate", CERTIFICATE],
    ["error sending request: SSL certificate problem: certificate has expired", CERTIFICATE],
    ["error sending request: SSL: no alternative certificate subject name matches target host name 'api.tavelo.app'", CERTIFICATE],
    ["error sending request: SSL: certificate subject name 'proxy.local' does not match target host name 'api.tavelo.app'", CERTIFICATE],
    ["error sending request: SSL peer certificate or SSH remote key was not OK", CERTIFICATE],
    ["Upload fehlgeschlagen: error sending request: SSL certificate problem: unable to get local issuer certificate", CERTIFICATE],
    [
      "Could not reach the update server (the certificate was not accepted): SSL-Handshake fehlgeschlagen: Das Zertifikat des Ausstellers konnte nicht gefunden werden",
      CERTIFICATE,
    ],
    ["error reading response: unreadable answer: it nests deeper than 128 levels", UNREADABLE],
    [
      "error reading response: unreadable answer: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'",
      UNREADABLE,
    ],
    ["Workspace API lieferte keine gültigen Daten.", UNREADABLE],
    ["error reading response: the body is larger than 32 MiB, more than any answer of the service", TOO_LARGE],
  ])("%s", (raw, sentence) => {
    expect(transportFailureSentence(raw, english)).toBe(sentence);
  });

  it.each([
    "Die Tavelo-Sitzung ist abgelaufen.",
    "Tavelo API antwortete mit Status 503.",
    "[workspace-http-status:403] [forbidden] Kein Zugriff",
    "Upload antwortete mit Status 407.",
    "Channel not found: error sending request",
    "The update server answered HTTP 503.",
  ])("leaves the service's own text alone: %s", (raw) => {
    expect(transportFailureSentence(raw, english)).toBeNull();
    expect(readableFailure(new Error(raw), english)).toBe(raw);
  });

  it("speaks the interface's language", () => {
    const raw = "error sending request: CONNECT tunnel failed, response 407";
    expect(readableFailure(raw, german)).toBe(
      "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen.",
    );
    expect(readableFailure(new Error(raw), spanish)).toBe(
      "El proxy solicita un inicio de sesión. Comprueba las credenciales del proxy en la configuración del sistema.",
    );
    const certificate = "error sending request: SSL certificate problem: unable to get local issuer certificate";
    expect(readableFailure(certificate, german)).toBe(
      "Das Zertifikat des Tavelo-Dienstes wurde nicht akzeptiert. Ein Proxy oder Sicherheitsprogramm, das Verbindungen prüft, kann die Ursache sein.",
    );
    expect(readableFailure("error reading response: unreadable answer: it nests deeper than 128 levels", spanish)).toBe(
      "El servicio de Tavelo envió una respuesta que no se puede leer. Inténtalo de nuevo más tarde.",
    );
  });
});

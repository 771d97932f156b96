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
  });
});

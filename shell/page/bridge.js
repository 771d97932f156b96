// Page-side bridge of Tavelo Desktop. Injected by the shell at document creation into the
// main world of the main frame only, wrapped together with qwebchannel.js in one function
// scope, so the only global it leaves is the namespace object window.__TAVELO__:
//   invoke(command, args) -> Promise: resolves with the command's JSON result, rejects with
//                            its one error string;
//   listen(event, handler) -> function that removes the handler; handler(payload);
//   announce(text)         -> screen readers speak the text (Qt carries no live region);
//   serviceTime()          -> the service's time now as its answers said it, in ms since the
//                             epoch, or null before the shell heard one.
// The shell offers the transport only to pages of its own origin.
'use strict';
if (!window.__TAVELO__ && typeof qt === 'object' && qt && qt.webChannelTransport) {
  const listeners = new Map();
  const queued = [];
  let native = null;
  // This document's own name: the shell answers a call only into the document that made it.
  const documentName = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('-');

  // The service's time as the newest reply told it, kept on the page's monotonic clock, which a
  // step of the wall clock does not move.
  let serviceReading = null;
  const serviceTime = () =>
    serviceReading === null ? null : serviceReading.time + (performance.now() - serviceReading.at);

  // The call's own response carries the reply, as the JSON text [ok, body] or
  // [ok, body, service time].
  const settle = (call, text) => {
    let reply;
    try {
      reply = JSON.parse(text);
    } catch (error) {
      reply = null;
    }
    if (Array.isArray(reply) && reply.length === 3 && Number.isFinite(reply[2])) {
      serviceReading = { time: reply[2], at: performance.now() };
    }
    if (!Array.isArray(reply) || reply.length < 2 || reply.length > 3) call.reject('Invalid reply for ' + call.command);
    else if (reply[0] === true) call.resolve(reply[1]);
    else call.reject(reply[1]);
  };
  const send = (call) =>
    native.invoke(call.command, call.args, documentName, (text) => settle(call, text));

  new QWebChannel(qt.webChannelTransport, (channel) => {
    native = channel.objects.tavelo_bridge;
    native.event.connect((name, payload) => {
      const handlers = listeners.get(name);
      if (!handlers) return;
      let value = null;
      try {
        value = JSON.parse(payload);
      } catch (error) {
        return;
      }
      for (const handler of [...handlers]) {
        try {
          handler(value);
        } catch (error) {
          setTimeout(() => { throw error; });
        }
      }
    });
    for (const call of queued.splice(0)) send(call);
    watchLanguage();
  });

  // The interface's language is the document element's lang: the shell's own dialogs speak it
  // and the engine starts in it the next time.
  const watchLanguage = () => {
    const root = document.documentElement;
    if (!root) {
      document.addEventListener('DOMContentLoaded', watchLanguage, { once: true });
      return;
    }
    let reported = null;
    const report = () => {
      if (root.lang === reported) return;
      reported = root.lang;
      native.interface_language(reported);
    };
    report();
    new MutationObserver(report).observe(root, { attributes: true, attributeFilter: ['lang'] });
  };

  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      let text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (error) {
        reject(String(error));
        return;
      }
      const call = { command: String(command), args: text, resolve, reject };
      if (native) send(call);
      else queued.push(call);
    });

  // Spoken now or never: a text that comes before the channel is up is dropped.
  const announce = (text) => {
    if (native) native.announce(String(text));
  };

  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(handler);
    return () => {
      const handlers = listeners.get(name);
      if (handlers) handlers.delete(handler);
    };
  };

  // The opener's page script: a primary-button click on a _blank anchor, or one with Ctrl or
  // Shift held, opens http, https, mailto and tel links in the default application.
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const anchor = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!anchor) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch (error) {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  }, true);

  Object.defineProperty(window, '__TAVELO__', {
    value: Object.freeze({ invoke, listen, announce, serviceTime }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
}

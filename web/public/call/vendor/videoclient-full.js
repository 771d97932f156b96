// Stand-in for the video-call runtime, served at the runtime's fixed path. It exposes the
// global `VideoClient` that calls and meetings construct; until the media side of calls exists,
// joining is refused with a plain text and no media is captured or sent.
(function (global) {
  "use strict";

  var JOIN_REFUSED = "Video calls are not available in this build yet.";

  function VideoClient(options) {
    if (!(this instanceof VideoClient)) {
      throw new TypeError("VideoClient must be constructed with new");
    }
    this.options = options || {};
    this.peers = [];
    this.listeners = {};
  }

  VideoClient.prototype.callSupported = function () {
    return false;
  };

  VideoClient.prototype.joinCall = function () {
    return Promise.reject(new Error(JOIN_REFUSED));
  };

  VideoClient.prototype.on = function (event, listener) {
    (this.listeners[event] = this.listeners[event] || []).push(listener);
    return this;
  };

  VideoClient.prototype.off = function (event, listener) {
    var list = this.listeners[event] || [];
    this.listeners[event] = list.filter(function (entry) {
      return entry !== listener;
    });
    return this;
  };

  VideoClient.prototype.dispose = function () {
    this.listeners = {};
    this.peers = [];
    return Promise.resolve();
  };

  VideoClient.joinRefusedText = JOIN_REFUSED;
  global.VideoClient = VideoClient;
})(typeof window !== "undefined" ? window : globalThis);

// Call diagnostics page script. The shell evaluates it after every finished load of the main
// window; it records only while the native side reports an active recording, and it sends
// nothing anywhere but the two local diagnostics commands.
(async () => {
  if (window.__taveloCallDiagnosticsInstalled) return;
  const bridge = window.__TAVELO__;
  const invoke = bridge && typeof bridge.invoke === 'function' ? bridge.invoke : null;
  if (!invoke) return;
  let enabled = false;
  try {
    enabled = (await invoke('desktop_call_diagnostics_enabled')) === true;
  } catch (error) {
    enabled = false;
  }
  if (!enabled) return;
  window.__taveloCallDiagnosticsInstalled = true;

  // Never pruned: closed connections and ended tracks stay for the page's life.
  const peers = new Set();
  const tracks = new Set();

  const PreviousPeerConnection = window.RTCPeerConnection;
  const peerConnectionProxy = new Proxy(PreviousPeerConnection, {
    construct(target, args, newTarget) {
      const connection = Reflect.construct(target, args, newTarget);
      peers.add(connection);
      connection.addEventListener('track', (event) => {
        if (event.track) tracks.add(event.track);
      });
      return connection;
    },
  });
  window.RTCPeerConnection = peerConnectionProxy;

  const mediaDevices = navigator.mediaDevices;
  const previousGetUserMedia = mediaDevices.getUserMedia;
  const getUserMediaWrapper = async function (constraints) {
    const stream = await previousGetUserMedia.call(mediaDevices, constraints);
    for (const track of stream.getTracks()) tracks.add(track);
    return stream;
  };
  mediaDevices.getUserMedia = getUserMediaWrapper;

  let sequence = 0;
  let pending = false;
  let lastOfferHash = '';
  let timer = null;

  const stop = () => {
    clearInterval(timer);
    if (window.RTCPeerConnection === peerConnectionProxy) {
      window.RTCPeerConnection = PreviousPeerConnection;
    }
    if (mediaDevices.getUserMedia === getUserMediaWrapper) {
      mediaDevices.getUserMedia = previousGetUserMedia;
    }
  };

  const toHex = (buffer) =>
    Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

  const tick = async () => {
    const root = document.querySelector('[data-tavelo-call-offer]');
    const offer = root ? root.getAttribute('data-tavelo-call-offer') : null;
    let visible = false;
    if (root) {
      const rect = root.getBoundingClientRect();
      visible = rect.width > 0 && rect.height > 0 && getComputedStyle(root).visibility !== 'hidden';
    }
    if (typeof offer === 'string' && offer !== '') {
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(offer));
      lastOfferHash = toHex(digest);
    }

    sequence += 1;
    const connectionState = root
      ? root.querySelector('[data-testid="one-to-one-call-connection-state"]')
      : null;
    const sample = {
      sequence,
      offerHash: lastOfferHash,
      incomingUi: visible && root.classList.contains('incoming-call-prompt'),
      mediaConnected:
        connectionState !== null && (connectionState.textContent || '').trim() === 'connected',
      liveTracks: 0,
      openPeers: 0,
      statsErrors: 0,
      audioSentBytes: 0,
      audioReceivedBytes: 0,
      videoSentFrames: 0,
      videoReceivedFrames: 0,
      remoteWidth: 0,
      remoteHeight: 0,
    };
    // A statistic that is absent or not a non-negative safe integer counts as an error.
    const add = (field, value) => {
      if (Number.isSafeInteger(value) && value >= 0) {
        sample[field] += value;
      } else {
        sample.statsErrors += 1;
      }
    };

    for (const connection of peers) {
      const closed = connection.connectionState === 'closed';
      if (!closed) sample.openPeers += 1;
      for (const sender of connection.getSenders()) {
        if (sender.track) tracks.add(sender.track);
      }
      for (const receiver of connection.getReceivers()) {
        if (receiver.track) tracks.add(receiver.track);
      }
      if (closed) continue;
      let report;
      try {
        report = await connection.getStats();
      } catch (error) {
        sample.statsErrors += 1;
        continue;
      }
      report.forEach((entry) => {
        if (entry.isRemote) return;
        const kind = entry.kind ? entry.kind : entry.mediaType;
        if (entry.type === 'outbound-rtp' && kind === 'audio') {
          add('audioSentBytes', entry.bytesSent);
        } else if (entry.type === 'inbound-rtp' && kind === 'audio') {
          add('audioReceivedBytes', entry.bytesReceived);
        } else if (entry.type === 'outbound-rtp' && kind === 'video') {
          add('videoSentFrames', entry.framesEncoded);
        } else if (entry.type === 'inbound-rtp' && kind === 'video') {
          add('videoReceivedFrames', entry.framesDecoded);
        }
      });
    }

    for (const track of tracks) {
      if (track.readyState === 'live') sample.liveTracks += 1;
    }
    const videos = root ? root.querySelectorAll('video') : [];
    for (const video of videos) {
      if ((video.getAttribute('data-testid') || '').includes('remote')) {
        sample.remoteWidth = video.videoWidth;
        sample.remoteHeight = video.videoHeight;
      }
    }

    await invoke('desktop_call_diagnostics_sample', { value: sample });
    if (sequence >= 450) stop();
  };

  timer = setInterval(() => {
    // A tick that comes while the previous one still waits is dropped, not queued.
    if (pending) return;
    pending = true;
    tick()
      .catch(() => stop())
      .finally(() => {
        pending = false;
      });
  }, 2000);
})().catch(() => {});

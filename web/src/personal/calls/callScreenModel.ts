import type { CallView } from "./callController";
import { isLiveCallState, isRingingCallState, isTerminalCallState } from "./callRecords";
import type { CallRuntimeConfig } from "./callRecords";

export interface CallScreenModel {
  connectionLabel: string;
  // The hidden state text the call diagnostics read: "connected" only while media flows.
  connectionState: string;
  live: boolean;
  showRing: boolean;
  showAccept: boolean;
  showStartMedia: boolean;
  endEnabled: boolean;
  // Each of the own-media buttons.
  microphoneEnabled: boolean;
  cameraEnabled: boolean;
}

function label(view: CallView): string {
  if (view.error) return "Verbindungsproblem";
  if (view.mediaConnected && view.mediaReconnecting) return "Verbindung wird wiederhergestellt";
  if (view.mediaConnected) return "Verbunden";
  if (isTerminalCallState(view.state)) return "Anruf beendet";
  if (view.state === "ringing") return "Warte auf Gegenstelle";
  if (isLiveCallState(view.state)) return "Bereit";
  return "Anruf wird vorbereitet";
}

// What the call screen shows and offers for a view of the call.
export function callScreenModel(view: CallView, config: CallRuntimeConfig): CallScreenModel {
  const { state, mediaConnected } = view;
  const terminal = isTerminalCallState(state);
  const live = mediaConnected && !view.mediaReconnecting;
  return {
    connectionLabel: label(view),
    connectionState: live ? "connected" : mediaConnected ? "reconnecting" : state || "preparing",
    live,
    showRing: config.callControl.isInitiator && state === "created",
    showAccept: !config.callControl.isInitiator && isRingingCallState(state),
    showStartMedia:
      !mediaConnected && !terminal && (config.role.toLowerCase() === "producer" || state === "ringing" || isLiveCallState(state)),
    endEnabled: !terminal && (view.record !== null || view.sdkLoaded),
    microphoneEnabled: mediaConnected && config.capabilities.audio,
    cameraEnabled: mediaConnected && config.capabilities.video,
  };
}

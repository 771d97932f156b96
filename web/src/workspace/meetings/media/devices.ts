export interface MediaDeviceChoice {
  deviceId: string;
  label: string;
}

export interface DeviceLists {
  microphones: MediaDeviceChoice[];
  cameras: MediaDeviceChoice[];
  speakers: MediaDeviceChoice[];
}

export interface ChosenDevices {
  microphone: string | null;
  camera: string | null;
  speaker: string | null;
}

export const NO_DEVICES: DeviceLists = { microphones: [], cameras: [], speakers: [] };

// Whether media elements can choose their audio output here.
export function speakerSelectionSupported(): boolean {
  return typeof HTMLMediaElement !== "undefined" && typeof (HTMLMediaElement.prototype as { setSinkId?: unknown }).setSinkId === "function";
}

function choices(devices: readonly MediaDeviceInfo[], kind: MediaDeviceKind, word: string): MediaDeviceChoice[] {
  return devices
    .filter((device) => device.kind === kind)
    .map((device, index) => ({ deviceId: device.deviceId, label: device.label || `${word} ${index + 1}` }));
}

// A chosen device stays while it is listed; otherwise the first of its kind is taken.
const keepOrFirst = (chosen: string | null, list: MediaDeviceChoice[]) =>
  chosen !== null && list.some((device) => device.deviceId === chosen) ? chosen : (list[0]?.deviceId ?? null);

export function applyDevices(
  devices: readonly MediaDeviceInfo[],
  chosen: ChosenDevices,
  speakers: boolean,
): { lists: DeviceLists; chosen: ChosenDevices } {
  const lists: DeviceLists = {
    microphones: choices(devices, "audioinput", "Mikrofon"),
    cameras: choices(devices, "videoinput", "Kamera"),
    speakers: speakers ? choices(devices, "audiooutput", "Lautsprecher") : [],
  };
  return {
    lists,
    chosen: {
      microphone: keepOrFirst(chosen.microphone, lists.microphones),
      camera: keepOrFirst(chosen.camera, lists.cameras),
      speaker: speakers ? keepOrFirst(chosen.speaker, lists.speakers) : null,
    },
  };
}

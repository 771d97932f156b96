import { useLocale } from "../../../shared/locale";
import type { LocalMediaState } from "../media/localMedia";
import type { MediaDeviceChoice } from "../media/devices";

export interface DeviceSelectorsProps {
  media: LocalMediaState;
  disabled: boolean;
  onMicrophone: (deviceId: string) => void;
  onCamera: (deviceId: string) => void;
  onSpeaker: (deviceId: string) => void;
}

function Selector(props: {
  label: string;
  devices: MediaDeviceChoice[];
  value: string | null;
  disabled: boolean;
  onChange: (id: string) => void;
}) {
  return (
    <label className="meeting-device">
      <span>{props.label}</span>
      <select
        aria-label={props.label}
        value={props.value ?? ""}
        disabled={props.disabled || props.devices.length === 0}
        onChange={(event) => props.onChange(event.target.value)}
      >
        {props.devices.map((device) => (
          <option key={device.deviceId} value={device.deviceId}>
            {device.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function DeviceSelectors({ media, disabled, onMicrophone, onCamera, onSpeaker }: DeviceSelectorsProps) {
  const { t } = useLocale();
  return (
    <div className="meeting-devices">
      <Selector
        label={t("Mikrofon auswählen", "Select microphone", "Seleccionar micrófono")}
        devices={media.devices.microphones}
        value={media.chosen.microphone}
        disabled={disabled}
        onChange={onMicrophone}
      />
      <Selector
        label={t("Kamera auswählen", "Select camera", "Seleccionar cámara")}
        devices={media.devices.cameras}
        value={media.chosen.camera}
        disabled={disabled}
        onChange={onCamera}
      />
      {media.speakerSelectable ? (
        <Selector
          label={t("Lautsprecher auswählen", "Select speaker", "Seleccionar altavoz")}
          devices={media.devices.speakers}
          value={media.chosen.speaker}
          disabled={disabled}
          onChange={onSpeaker}
        />
      ) : (
        <p className="meeting-devices__system">
          {t("Audioausgabe über das Systemgerät", "Audio output through the system device", "Salida de audio por el dispositivo del sistema")}
        </p>
      )}
    </div>
  );
}

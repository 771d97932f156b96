// Line icons of the channels screen: 24-unit paths drawn in the current text colour.
import { LineIcon } from "../../shared/ui/LineIcon";

const PATHS = {
  shared: "M8 12a3 3 0 1 0 0-6 3 3 0 0 0 0 6zm8 7a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM10.6 10.5l2.8 3.5",
  person: "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zm-7 8a7 7 0 0 1 14 0",
  microphone: "M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3zM6 11a6 6 0 0 0 12 0m-6 6v4",
  check: "M5 12l4 4 10-10",
  plus: "M12 5v14M5 12h14",
  close: "M6 6l12 12M18 6 6 18",
  info: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zm0-10v6m0-9v.5",
};

export type ChannelIconName = keyof typeof PATHS;

export function ChannelIcon({ name }: { name: ChannelIconName }) {
  return <LineIcon d={PATHS[name]} />;
}

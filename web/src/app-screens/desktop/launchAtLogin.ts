import { invokeCommand } from "../../shared/bridge";
import { readStored, writeStored } from "../../shared/storage";

export const AUTOSTART_KEY = "tavelo.desktop.autostart.v1";

const NOT_ENABLED = "Der Autostart wurde vom Betriebssystem nicht aktiviert.";
const NOT_DISABLED = "Der Autostart wurde vom Betriebssystem nicht deaktiviert.";

// One change at a time: the root's first run, the account page's read and the switch share the
// facility, and the key must reflect the last operation that succeeded.
let queue: Promise<unknown> = Promise.resolve();

function enqueue<T>(run: () => Promise<T>): Promise<T> {
  const result = queue.then(run, run);
  queue = result.catch(() => undefined);
  return result;
}

async function facilityEnabled(): Promise<boolean> {
  return (await invokeCommand<boolean>("plugin:autostart|is_enabled")) === true;
}

function store(enabled: boolean) {
  writeStored(AUTOSTART_KEY, enabled ? "enabled" : "disabled");
}

// Switches launch at login on at the first run; afterwards the operating system's state wins.
export function initLaunchAtLogin(native: boolean): Promise<boolean> {
  if (!native) return Promise.resolve(false);
  return enqueue(async () => {
    const stored = readStored(AUTOSTART_KEY);
    const enabled = await facilityEnabled();
    if (stored !== null) {
      store(enabled);
      return enabled;
    }
    if (!enabled) {
      await invokeCommand("plugin:autostart|enable");
      // Without a key the next start tries again.
      if (!(await facilityEnabled())) throw new Error(NOT_ENABLED);
    }
    store(true);
    return true;
  });
}

export function setLaunchAtLogin(enabled: boolean, native: boolean): Promise<boolean> {
  return enqueue(async () => {
    if (native) {
      await invokeCommand(enabled ? "plugin:autostart|enable" : "plugin:autostart|disable");
      if ((await facilityEnabled()) !== enabled) throw new Error(enabled ? NOT_ENABLED : NOT_DISABLED);
    }
    store(enabled);
    return enabled;
  });
}

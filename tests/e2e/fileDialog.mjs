// Answers the program's open-file dialog as a user would: types the path into the focused
// dialog and presses Enter, with synthetic key presses from the X server (xdotool). Qt shows
// its own widget dialog here, as no platform theme is installed or chosen.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { until } from '../support/harness.mjs';

const run = promisify(execFile);

async function visibleWindows(pid) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '']);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// Runs `open`, which makes the program show its dialog, and picks `path` in that dialog.
export async function pickInFileDialog(program, open, path) {
  const pid = program.proc.pid;
  const before = new Set(await visibleWindows(pid));
  await open();
  const dialog = await until('the file dialog', async () =>
    (await visibleWindows(pid)).find((id) => !before.has(id)) ?? null, 15000);
  await run('xdotool', ['windowfocus', '--sync', dialog]);
  await run('xdotool', ['type', '--delay', '20', path]);
  // The name field's completer may take the first Enter; the dialog accepts at the next one.
  await until('the dialog to close', async () => {
    if (!(await visibleWindows(pid)).includes(dialog)) return true;
    await run('xdotool', ['key', 'Return']);
    await new Promise((resolve) => setTimeout(resolve, 500));
    return !(await visibleWindows(pid)).includes(dialog);
  }, 10000);
}

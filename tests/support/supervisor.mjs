// Keeps a server process running the way a deployment's service manager does: when it ends
// without being asked to, it is started again by the same `launch` (same configuration, same
// ports) after a pause that doubles from `firstDelayMs` up to `maxDelayMs`. A run that stayed
// up for `steadyMs` starts the pauses over; a failed start counts as a short run.
//
// `launch()` resolves to {child, exited} once the process serves (exited resolves with
// {code, signal} when it ends) and rejects, with the process gone, when it does not.
// `onEnd` is told when the process ended unasked, before the pause. `wait` and `now` are for tests.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function supervise({
  name, launch, onRestart = () => {}, onEnd = () => {}, log = (line) => console.error(line),
  firstDelayMs = 250, maxDelayMs = 5000, steadyMs = 10_000, wait = sleep, now = Date.now,
}) {
  let current = await launch();
  let stopping = false;
  let delay = firstDelayMs;
  let wake;
  const stopped = new Promise((resolve) => { wake = resolve; });

  const watch = async () => {
    for (;;) {
      const startedAt = now();
      const ended = await current.exited;
      if (stopping) return;
      onEnd(ended);
      if (now() - startedAt >= steadyMs) delay = firstDelayMs;
      log(`${name} ended (${ended.signal ?? `status ${ended.code}`}); starting it again in ${delay} ms`);
      for (;;) {
        await Promise.race([wait(delay), stopped]);
        delay = Math.min(delay * 2, maxDelayMs);
        if (stopping) return;
        try {
          current = await launch();
          break;
        } catch (error) {
          if (stopping) return;
          log(`${name} did not start again: ${error.message}; next try in ${delay} ms`);
        }
      }
      if (stopping) {
        await end(current);
        return;
      }
      log(`${name} runs again (pid ${current.child.pid})`);
      onRestart(current);
    }
  };
  const watching = watch();

  async function end(run) {
    const { child } = run;
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await run.exited;
    clearTimeout(timer);
  }

  return {
    get pid() { return current.child.pid; },
    // Stops supervising and ends the process; a start under way is ended once it is up.
    async stop() {
      stopping = true;
      wake();
      await end(current);
      await watching;
    },
  };
}

// The {child, exited} pair `launch` resolves to, for a spawned child.
export function running(child) {
  return { child, exited: new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal }))) };
}

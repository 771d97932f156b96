// Whether an open realtime connection still answers. A socket cut silently (the machine slept,
// a NAT or access point forgot it, the server timed the client out) shows no close, no error
// and no frame, so the connection asks: a ping every half minute must be answered within ten
// seconds. When the page's timers stood still (a sleep or a frozen program) or the shell
// reports a wake or a network change, one ping goes at once with a shorter bound.
export const LIVENESS_TICK_MS = 5_000;
export const PING_INTERVAL_MS = 30_000;
export const PING_ANSWER_MS = 10_000;
export const PROBE_ANSWER_MS = 4_000;
// A tick this much later than due means the timers did not run meanwhile (a frozen program).
// A suspend stops the monotonic clock with the timers, but not the wall clock: a wall clock
// that moved this much more than the monotonic one since the last tick tells of one, and one
// that moved this much less of a step back, which may hide one (a clock put right on waking).
// Intervals themselves are measured on the monotonic clock, which no step moves.
export const TIMER_GAP_MS = 10_000;

const monotonic = () => performance.now();

export interface Liveness {
  // Asks at once, with the short bound.
  probe(): void;
  // Takes an answer (a result or an error: either is the server speaking); false when the id
  // is none of ours.
  answered(id: string | undefined): boolean;
  stop(): void;
}

// `sendPing` sends a ping under the given id; `dead` is called once when an answer is overdue
// or a ping cannot be sent.
export function watchLiveness(sendPing: (id: string) => Promise<unknown>, dead: () => void): Liveness {
  let stopped = false;
  let serial = 0;
  let lastTick = monotonic();
  let lastWall = Date.now();
  let lastAnswer = lastTick;
  let deadline: ReturnType<typeof setTimeout> | undefined;
  const outstanding = new Set<string>();

  function declareDead() {
    if (stopped) return;
    stop();
    dead();
  }

  function ping(within: number) {
    if (stopped) return;
    serial += 1;
    const id = `alive-${serial}`;
    outstanding.add(id);
    clearTimeout(deadline);
    deadline = setTimeout(declareDead, within);
    sendPing(id).catch(declareDead);
  }

  const ticker = setInterval(() => {
    const now = monotonic();
    const wall = Date.now();
    const elapsed = now - lastTick;
    const wallDrift = wall - lastWall - elapsed;
    lastTick = now;
    lastWall = wall;
    if (elapsed - LIVENESS_TICK_MS > TIMER_GAP_MS || Math.abs(wallDrift) > TIMER_GAP_MS) ping(PROBE_ANSWER_MS);
    else if (outstanding.size === 0 && now - lastAnswer >= PING_INTERVAL_MS) ping(PING_ANSWER_MS);
  }, LIVENESS_TICK_MS);

  function stop() {
    stopped = true;
    clearInterval(ticker);
    clearTimeout(deadline);
    outstanding.clear();
  }

  return {
    probe: () => ping(PROBE_ANSWER_MS),
    answered(id) {
      if (stopped || id === undefined || !outstanding.has(id)) return false;
      outstanding.clear();
      clearTimeout(deadline);
      deadline = undefined;
      lastAnswer = monotonic();
      return true;
    },
    stop,
  };
}

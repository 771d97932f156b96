// Test double of the shell's script interface: each command answers from a table, and a
// handler that throws a text rejects the call with that one text, as the shell does.
import type { CommandArgs } from "../bridge";

export type CommandHandler = (args: CommandArgs) => unknown;

export interface FakeNativeBridge {
  calls: { command: string; args: CommandArgs }[];
  handlers: Record<string, CommandHandler>;
  callsOf(command: string): CommandArgs[];
}

export function installFakeBridge(handlers: Record<string, CommandHandler>): FakeNativeBridge {
  const fake: FakeNativeBridge = {
    calls: [],
    handlers,
    callsOf: (command) => fake.calls.filter((call) => call.command === command).map((call) => call.args),
  };
  window.__TAVELO__ = {
    invoke: async <T>(command: string, args: CommandArgs = {}) => {
      fake.calls.push({ command, args });
      const handler = fake.handlers[command];
      if (!handler) throw `Command ${command} not found`;
      return (await handler(args)) as T;
    },
    listen: () => () => {},
  };
  return fake;
}

export function removeFakeBridge() {
  delete window.__TAVELO__;
}

// Routes `tavelo_api_request` by "METHOD /path" to answers or handlers.
export function apiRoutes(routes: Record<string, CommandHandler>): CommandHandler {
  return (args) => {
    const request = args.request as { method: string; path: string; body?: unknown };
    const route = routes[`${request.method} ${request.path}`];
    if (!route) throw `Tavelo API antwortete mit Status 404.`;
    return route(request.body === undefined ? {} : (request.body as CommandArgs));
  };
}

// A promise whose settlement the test controls.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

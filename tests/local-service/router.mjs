// The route table of the local service: routes are [method, pattern, handler] rows, where a
// pattern segment ":name" matches one path segment (URL-decoded into ctx.params.name).

export class HttpError extends Error {
  constructor(status, detail) {
    super(detail);
    this.status = status;
  }
}

export const json = (status, value, headers = {}) => ({
  status,
  headers: { 'Content-Type': 'application/json', 'Cache-Control': 'no-store', ...headers },
  body: value === undefined ? '' : JSON.stringify(value),
});
export const html = (status, text) => ({
  status,
  headers: { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' },
  body: text,
});
export const redirect = (location) => ({ status: 302, headers: { Location: location }, body: '' });

function compile(pattern) {
  const parts = pattern.split('/');
  return (path) => {
    const given = path.split('/');
    if (given.length !== parts.length) return null;
    const params = {};
    for (let i = 0; i < parts.length; i += 1) {
      if (parts[i].startsWith(':')) {
        if (given[i] === '') return null;
        try {
          params[parts[i].slice(1)] = decodeURIComponent(given[i]);
        } catch {
          return null;
        }
      } else if (parts[i] !== given[i]) {
        return null;
      }
    }
    return params;
  };
}

export class Router {
  constructor() {
    this.routes = [];
  }

  // Adds rows from a route module; later modules may add routes under new paths.
  add(rows) {
    for (const [method, pattern, handler] of rows) {
      this.routes.push({ method, match: compile(pattern), handler });
    }
    return this;
  }

  // The handler and params for a request, or a 404/405 reason.
  find(method, path) {
    let pathKnown = false;
    for (const route of this.routes) {
      const params = route.match(path);
      if (!params) continue;
      pathKnown = true;
      if (route.method === method) return { handler: route.handler, params };
    }
    return { status: pathKnown ? 405 : 404 };
  }
}

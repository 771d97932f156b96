// The update feed: the local service offers no update, which the feed says with no content.
export default [
  ['GET', '/tavelo-desktop/updates/:target/:arch/latest.json', () => ({ status: 204, headers: { 'Cache-Control': 'no-store' }, body: '' })],
];

// The one file part of a multipart upload, as the local routes read it.

// The bytes and content type of the first file part of `body`, or null.
export function filePart(body, contentType) {
  const boundary = /boundary=(?:"([^"]+)"|([^;\s]+))/.exec(String(contentType ?? ''))?.slice(1).find(Boolean);
  if (!boundary) return null;
  const opening = body.indexOf(`--${boundary}`);
  const start = opening < 0 ? -1 : body.indexOf('\r\n\r\n', opening);
  const end = start < 0 ? -1 : body.indexOf(`\r\n--${boundary}`, start + 4);
  if (end < 0) return null;
  const head = body.subarray(opening, start).toString('latin1');
  return { bytes: body.subarray(start + 4, end), contentType: /Content-Type:\s*([^\r\n]+)/i.exec(head)?.[1].trim() ?? '' };
}

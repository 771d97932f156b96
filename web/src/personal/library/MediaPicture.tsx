// An item's picture. An item without an address shows an empty frame instead: an image with an
// empty source would make the page request itself.
export function MediaPicture({ url }: { url: string }) {
  return url ? <img src={url} alt="" /> : <span className="media-picture media-picture--missing" aria-hidden="true" />;
}

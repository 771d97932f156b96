// Cuts a text to at most `limit` UTF-16 units without leaving half of a surrogate pair (an
// emoji cut in two would show as a broken character and be refused by the service).
export function cutToLimit(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const cut = text.slice(0, limit);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

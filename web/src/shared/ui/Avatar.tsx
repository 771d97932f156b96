export type AvatarSize = "small" | "medium" | "large";

export interface AvatarProps {
  name: string;
  src?: string;
  size?: AvatarSize;
  presence?: string;
}

export function Avatar({ name, src, size = "medium", presence }: AvatarProps) {
  return (
    <span className={`avatar avatar--${size}`} aria-label={name}>
      {src ? <img src={src} alt="" /> : firstCharacter(name)}
      {presence !== undefined ? (
        <span
          className={`presence presence--${presence}`}
          role="img"
          aria-label={presence === "online" ? "Online" : "Offline"}
        />
      ) : null}
    </span>
  );
}

// The first character as the user reads it, not half of a surrogate pair.
function firstCharacter(name: string): string {
  return Array.from(name)[0] ?? "";
}

import { useLocale } from "../../shared/locale";

// The unread badge of a listed channel or conversation: nothing at 0, "?" while unknown.
export function UnreadBadge({ count, className }: { count: number | null | undefined; className: string }) {
  const { t } = useLocale();
  if (count === 0) return null;
  if (count == null) {
    const label = t("Lesestand nicht verfügbar", "Read state unavailable", "Estado de lectura no disponible");
    return (
      <span className={`${className} ${className}--unknown`} aria-label={label} title={label}>
        ?
      </span>
    );
  }
  return (
    <span className={className} aria-label={`${count}${t(" ungelesen", " unread", " sin leer")}`}>
      {count}
    </span>
  );
}

import { useLocale } from "../../shared/locale";
import { BrandMark } from "../../shared/ui/icons";

// What a plain browser shows: the interface works only inside the desktop program.
export function DesktopOnlyView() {
  const { t } = useLocale();
  return (
    <main className="desktop-only-view">
      <BrandMark className="brand-mark desktop-only-view__mark" />
      <h1>Tavelo Desktop</h1>
      <p>
        {t(
          "Diese Oberfläche ist ausschließlich in der signierten Desktop-App verfügbar.",
          "This interface is available only in the signed desktop app.",
          "Esta interfaz solo está disponible en la aplicación de escritorio firmada.",
        )}
      </p>
    </main>
  );
}

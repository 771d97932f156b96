import { useLocale } from "../../shared/locale";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { keychainFailureSentence } from "../../shared/session/keychainFailure";

// The bar above the content while the keychain refuses the signed-in session.
export function KeychainNotice() {
  const { t } = useLocale();
  const { keychainFailure } = useDesktopAuth();
  if (!keychainFailure) return null;
  return (
    <div className="session-keychain-notice" role="status">
      {keychainFailureSentence(keychainFailure, true, t) ?? keychainFailure}
    </div>
  );
}
